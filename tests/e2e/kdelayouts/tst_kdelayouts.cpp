#include "Exec.h"
#include "FakePlatform.h"
#include "PrivateBus.h"
#include "kde/KdeKeyboardLayouts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// In milliseconds. It is an upper limit for waits and polls, which end as soon as the condition
// holds.
constexpr int timeout = 10000;

// The service's answer comes in the background.
bool listed(const KdeKeyboardLayouts &layouts)
{
    return QTest::qWaitFor([&] { return layouts.isAvailable(); }, timeout);
}

// A session bus with KDE's keyboard service holding `codes`.
struct Plasma
{
    // The tests declare their Plasma before the backend that uses this connection, so the backend
    // is destroyed first.
    PrivateBus bus;

    bool start(const QStringList &codes)
    {
        return bus.start() && bus.startProgram(QStringLiteral(TAVOLIN_FAKEKDEKEYBOARD), codes,
                                               QStringLiteral("org.kde.keyboard"));
    }
    // Returned without a named variable, so C++17 builds it directly in the caller's; a
    // QDBusInterface is a QObject and cannot be copied or moved.
    QDBusInterface layouts() const
    {
        return QDBusInterface(QStringLiteral("org.kde.keyboard"), QStringLiteral("/Layouts"),
                              QStringLiteral("org.kde.KeyboardLayouts"), bus.connection());
    }
    // Asks the service itself, not the backend, so that the two can be compared. A failed call
    // also reads as 0, the index of the first layout.
    uint current() const
    {
        QDBusInterface l = layouts();
        return QDBusReply<uint>(l.call(QStringLiteral("getLayout"))).value();
    }
    // What the user's layout switch key does in Plasma.
    void switchToNext() const
    {
        QDBusInterface l = layouts();
        l.call(QStringLiteral("switchToNextLayout"));
    }
    void setList(const QStringList &codes) const
    {
        // A separate object and interface, apart from the layout calls the backend is tested with.
        // The call blocks until the service has answered.
        QDBusInterface control(QStringLiteral("org.kde.keyboard"), QStringLiteral("/control"),
                               QStringLiteral("org.tavolin.test.FakeKeyboard"), bus.connection());
        control.call(QStringLiteral("SetLayouts"), codes);
    }
};

// The window over the backend, with the service holding us, ru, de and
// "Type on selected language" on.
struct KdeWindow
{
    Plasma plasma;
    QTemporaryDir config;
    FakePlatform fake;
    std::unique_ptr<KdeKeyboardLayouts> layouts;
    std::unique_ptr<TMainForm> form;

    bool start()
    {
        if (!plasma.start({QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("de")}))
            return false;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        layouts = std::make_unique<KdeKeyboardLayouts>(plasma.bus.connection());
        if (!listed(*layouts))
            return false;
        const Platform platform{fake.shell,    fake.dialogs, fake.tray,    fake.hotkeys,  *layouts,
                                fake.keyNames, fake.clock,   fake.parking, fake.showFrame};
        form = std::make_unique<TMainForm>(platform);
        form->SwitchKeybLayout->setChecked(true);
        return true;
    }
    // Shown active, with the focus in another field than the code's.
    bool showActive()
    {
        form->PageControl1->setCurrentWidget(form->TabSheet1);
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            return false;
        form->AdditParamsEdit->setFocus();
        return QTest::qWaitFor([&] { return form->AdditParamsEdit->hasFocus(); });
    }
};

// A handle has to equal the entry's place in the list. One that does not adds an extra string, so
// RUS at place 1 with handle 5 gives "RUS", "(handle 5)" and the comparison fails.
QStringList texts(const QList<KeyboardLayouts::Entry> &entries)
{
    QStringList out;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        out.append(entries.at(i).text);
        if (entries.at(i).handle != quint32(i))
            out.append(QStringLiteral("(handle %1)").arg(entries.at(i).handle));
    }
    return out;
}

} // namespace

class TestKdeLayouts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theSessionsLayoutsAreListedByLanguage_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("us ru de") << QStringList{QStringLiteral("us"), QStringLiteral("ru"),
                                                 QStringLiteral("de")}
                                  << QStringList{QStringLiteral("ENU"), QStringLiteral("RUS"),
                                                 QStringLiteral("DEU")};
        QTest::newRow("two of one language, and one the table lacks")
            << QStringList{QStringLiteral("gb"), QStringLiteral("fr"), QStringLiteral("gb"),
                           QStringLiteral("epo")}
            << QStringList{QStringLiteral("ENG"), QStringLiteral("FRA"), QStringLiteral("ENG"),
                           QStringLiteral("EPO")};
    }
    void theSessionsLayoutsAreListedByLanguage()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, entries);
        Plasma plasma;
        QVERIFY(plasma.start(codes));
        KdeKeyboardLayouts layouts(plasma.bus.connection());
        QVERIFY(listed(layouts));
        QCOMPARE(texts(layouts.installedLayouts()), entries);
    }

    void switchingAndFollowing()
    {
        Plasma plasma;
        QVERIFY(plasma.start({QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("de")}));
        KdeKeyboardLayouts layouts(plasma.bus.connection());
        QVERIFY(listed(layouts));
        QCOMPARE(layouts.currentLayout(), 0u);
        QSignalSpy changed(&layouts, &KeyboardLayouts::layoutChanged);

        QVERIFY(layouts.activate(2));
        QCOMPARE(plasma.current(), 2u);
        QVERIFY(changed.wait(timeout));
        QCOMPARE(changed.takeFirst(), (QList<QVariant>{0u, 2u}));

        // The user switches in the session: the change is told, from where to where.
        plasma.switchToNext();
        QVERIFY(changed.wait(timeout));
        QCOMPARE(changed.takeFirst(), (QList<QVariant>{2u, 0u}));
        QCOMPARE(layouts.currentLayout(), 0u);

        // A layout the session does not have is refused.
        QVERIFY(!layouts.activate(3));
        QCOMPARE(plasma.current(), 0u);
    }

    // Only the service's own signals count: the same signal from another
    // client of the bus changes nothing.
    void anotherClientsSignalIsNotTheServices()
    {
        Plasma plasma;
        QVERIFY(plasma.start({QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("de")}));
        KdeKeyboardLayouts layouts(plasma.bus.connection());
        QVERIFY(listed(layouts));
        QSignalSpy changed(&layouts, &KeyboardLayouts::layoutChanged);
        {
            QDBusConnection other =
                QDBusConnection::connectToBus(plasma.bus.address(), QStringLiteral("other"));
            QDBusMessage signal = QDBusMessage::createSignal(
                QStringLiteral("/Layouts"), QStringLiteral("org.kde.KeyboardLayouts"),
                QStringLiteral("layoutChanged"));
            signal << 2u;
            QVERIFY(other.send(signal));
            // Answered after the bus has passed the signal on.
            QVERIFY(other.interface()->isServiceRegistered(QStringLiteral("org.kde.keyboard")));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
        plasma.switchToNext();
        QVERIFY(changed.wait(timeout));
        QCOMPARE(changed.first(), (QList<QVariant>{0u, 1u}));
        QCOMPARE(layouts.currentLayout(), 1u);
    }

    void aChangedListIsReadAnew()
    {
        Plasma plasma;
        QVERIFY(plasma.start({QStringLiteral("us"), QStringLiteral("ru")}));
        KdeKeyboardLayouts layouts(plasma.bus.connection());
        QVERIFY(listed(layouts));
        QCOMPARE(texts(layouts.installedLayouts()),
                 (QStringList{QStringLiteral("ENU"), QStringLiteral("RUS")}));
        const QString english = layouts.nameOf(0);
        QVERIFY(!english.isEmpty());
        QSignalSpy listChanged(&layouts, &KeyboardLayouts::layoutListChanged);
        plasma.setList({QStringLiteral("de"), QStringLiteral("ua"), QStringLiteral("us")});
        QVERIFY(listChanged.wait(timeout));
        QCOMPARE(
            texts(layouts.installedLayouts()),
            (QStringList{QStringLiteral("DEU"), QStringLiteral("UKR"), QStringLiteral("ENU")}));
        // The layout keeps its name in its new place.
        QCOMPARE(layouts.handleOf(english), std::optional<quint32>(2));
    }

    // After the session's list changes order, "RUS" still switches to
    // Russian, and a refresh keeps it chosen.
    void theChosenLayoutFollowsAChangedList()
    {
        KdeWindow w;
        QVERIFY(w.start());
        w.form->loadLayoutSetting(QStringLiteral("RUS"));
        QVERIFY(w.showActive());
        TMainForm &form = *w.form;
        const Plasma &plasma = w.plasma;

        QSignalSpy listChanged(w.layouts.get(), &KeyboardLayouts::layoutListChanged);
        plasma.setList({QStringLiteral("de"), QStringLiteral("us"), QStringLiteral("ru")});
        QVERIFY(listChanged.wait(timeout));
        form.Combination->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(plasma.current(), 2u, timeout);
        QTest::mouseClick(form.btnReFreshLayoutsLst, Qt::LeftButton);
        QCOMPARE(form.lstLayoutsList->currentRow(), 2);
        QCOMPARE(form.lstLayoutsList->currentItem()->text(), QStringLiteral("RUS"));
        QVERIFY(form.lstLayoutsList->currentItem()->isSelected());
        QVERIFY(w.fake.dialogs.messages.isEmpty());
    }

    // GNOME and others have no such service: nothing to list, nothing done.
    void withoutTheServiceNothingIsThere()
    {
        PrivateBus bus;
        QVERIFY(bus.start());
        KdeKeyboardLayouts layouts(bus.connection());
        QSignalSpy listChanged(&layouts, &KeyboardLayouts::layoutListChanged);
        // The bus's answer that nobody owns the name has come by then.
        QVERIFY(!listChanged.wait(500));
        QVERIFY(!layouts.isAvailable());
        QVERIFY(layouts.installedLayouts().isEmpty());
        QCOMPARE(layouts.currentLayout(), 0u);
        QVERIFY(!layouts.activate(0));
    }

    // A session whose service starts after us, stops, and starts again: the
    // list is there while it is, and told each time.
    void aServiceThatComesAndGoesIsFollowed()
    {
        PrivateBus bus;
        QVERIFY(bus.start());
        KdeKeyboardLayouts layouts(bus.connection());
        QSignalSpy listChanged(&layouts, &KeyboardLayouts::layoutListChanged);
        QProcess *service = bus.startProgram(QStringLiteral(TAVOLIN_FAKEKDEKEYBOARD),
                                             {QStringLiteral("us"), QStringLiteral("ru")},
                                             QStringLiteral("org.kde.keyboard"));
        QVERIFY(service);
        QVERIFY(listChanged.wait(timeout));
        QVERIFY(layouts.isAvailable());
        QCOMPARE(texts(layouts.installedLayouts()),
                 (QStringList{QStringLiteral("ENU"), QStringLiteral("RUS")}));

        bus.stopProgram(service);
        QVERIFY(listChanged.wait(timeout));
        QVERIFY(!layouts.isAvailable());
        QVERIFY(layouts.installedLayouts().isEmpty());
        QVERIFY(!layouts.activate(0));

        QVERIFY(bus.startProgram(QStringLiteral(TAVOLIN_FAKEKDEKEYBOARD), {QStringLiteral("de")},
                                 QStringLiteral("org.kde.keyboard")));
        QVERIFY(listChanged.wait(timeout));
        QCOMPARE(texts(layouts.installedLayouts()), (QStringList{QStringLiteral("DEU")}));
    }

    // The window made before the service has told its list: the stored
    // choice is taken when the list comes, and the code field switches to it.
    void aListThatComesAfterTheWindowIsTaken()
    {
        Plasma plasma;
        QVERIFY(plasma.start({QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("de")}));
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        FakePlatform fake;
        KdeKeyboardLayouts layouts(plasma.bus.connection());
        const Platform platform{fake.shell,    fake.dialogs, fake.tray,    fake.hotkeys,  layouts,
                                fake.keyNames, fake.clock,   fake.parking, fake.showFrame};
        TMainForm form(platform);
        form.SwitchKeybLayout->setChecked(true);
        QVERIFY(!layouts.isAvailable()); // not told yet
        form.loadLayoutSetting(QStringLiteral("RUS"));
        QVERIFY(listed(layouts));
        QCOMPARE(form.lstLayoutsList->count(), 3);
        QCOMPARE(form.lstLayoutsList->currentItem()->text(), QStringLiteral("RUS"));
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Combination->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(plasma.current(), 1u, timeout);
        QVERIFY(fake.dialogs.messages.isEmpty());
    }

    // The window over the backend: the focus in the code field switches the
    // session to the chosen layout and holds it there against the user's
    // switch key; elsewhere the key works.
    void theCodeFieldHoldsTheChosenLayout()
    {
        KdeWindow w;
        QVERIFY(w.start());
        TMainForm &form = *w.form;
        const Plasma &plasma = w.plasma;
        KdeKeyboardLayouts &layouts = *w.layouts;
        FakePlatform &fake = w.fake;
        form.btnReFreshLayoutsLstClick();
        QCOMPARE(form.lstLayoutsList->count(), 3);
        QCOMPARE(form.lstLayoutsList->item(1)->text(), QStringLiteral("RUS"));
        form.lstLayoutsList->setCurrentRow(1);
        QVERIFY(w.showActive());

        form.Combination->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(plasma.current(), 1u, timeout);
        // The user's switch is undone while the code field has the focus.
        plasma.switchToNext();
        QTRY_COMPARE_WITH_TIMEOUT(plasma.current(), 1u, timeout);
        QSignalSpy changed(&layouts, &KeyboardLayouts::layoutChanged);
        plasma.switchToNext();
        QVERIFY(changed.wait(timeout)); // to DEU, then back
        QTRY_COMPARE_WITH_TIMEOUT(plasma.current(), 1u, timeout);
        QVERIFY(fake.dialogs.messages.isEmpty());

        // In another field the switch stays.
        form.AdditParamsEdit->setFocus();
        QTRY_VERIFY(form.AdditParamsEdit->hasFocus());
        const uint before = plasma.current();
        QSignalSpy moved(&layouts, &KeyboardLayouts::layoutChanged);
        plasma.switchToNext();
        // The window sees the change before the spy does: a lock-back would be
        // made by the time the wait returns.
        QVERIFY(moved.wait(timeout));
        QCOMPARE(plasma.current(), (before + 1) % 3);
    }
};

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this has to come first.
    // With offscreen the form needs no display server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestKdeLayouts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kdelayouts.moc"
