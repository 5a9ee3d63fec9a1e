// The window over KDE's keyboard layouts while the keyboard service owns its
// name and never answers (a desktop that hangs): the hotkey's Apply, the
// hotkey, the tray click and a typed code work at once, and the event loop is never held for
// the length of an unanswered call.
#include "HotKeyCaptureEdit.h"
#include "PrivateBus.h"
#include "WindowSteps.h"
#include "kde/KdeKeyboardLayouts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Owns org.kde.keyboard on its own connection and takes every call to
// /Layouts without a reply; it notes the methods it was called with.
class SilentKeyboardService final : public QDBusVirtualObject
{
public:
    explicit SilentKeyboardService(const QString &address)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("silent-keyboard")))
    {}
    ~SilentKeyboardService() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-keyboard"));
    }

    bool start()
    {
        return m_connection.registerVirtualObject(QStringLiteral("/Layouts"), this) &&
               m_connection.registerService(QStringLiteral("org.kde.keyboard"));
    }
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(message.member());
        return true; // taken, and never answered
    }

private:
    QDBusConnection m_connection;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// The longest time the event loop went without turning, from now on.
class LoopWatch
{
public:
    LoopWatch()
    {
        m_since.start();
        QObject::connect(&m_tick, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_tick.start(0);
    }
    qint64 longestMs()
    {
        QTest::qWait(1); // the stretch up to now counts too
        return m_longest;
    }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

} // namespace

class TestKdeStalledWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingWaitsForTheKeyboardService()
    {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        PrivateBus bus;
        QVERIFY(bus.start());
        SilentKeyboardService service(bus.address());
        QVERIFY(service.start());
        QVERIFY(bus.waitForName(QStringLiteral("org.kde.keyboard")));

        LoopWatch watch;
        KdeKeyboardLayouts layouts(bus.connection());
        FakePlatform fake;
        const Platform platform{fake.shell,    fake.dialogs, fake.tray,    fake.hotkeys,  layouts,
                                fake.keyNames, fake.clock,   fake.parking, fake.showFrame};
        TMainForm form(platform);
        WindowSteps::addItemAb(form);
        // A layout chosen for the code field: its focus asks for the switch.
        form.SwitchKeybLayout->setChecked(true);
        form.loadLayoutSetting(QStringLiteral("RUS"));

        // Apply.
        form.AllowHotKeySwitch->setChecked(true);
        QTest::keyClick(form.HotKeyEdit, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
        form.ApplyNewHotKeyClick();
        QVERIFY(!fake.hotkeys.calls.isEmpty());
        QCOMPARE(fake.hotkeys.calls.last().what, QStringLiteral("register"));
        QVERIFY(fake.dialogs.messages.isEmpty());

        // The tray icon brings the window, and a code runs.
        QVERIFY_STEP(WindowSteps::trayClickRunsAb(form, fake));

        // Hidden, the window comes back on the hotkey. (The offscreen
        // platform keeps its window focused across the hide and so tells the
        // widgets of no new activation: the focus is not looked at here.)
        form.hideApplication();
        QVERIFY(!form.isVisible());
        fake.hotkeys.press(fake.hotkeys.calls.last().id);
        QVERIFY(form.isVisible());

        // The service was asked; nothing of its silence was said or waited
        // for: the list is simply not known yet. A call that waited would
        // hold the loop for its whole timeout.
        QTRY_VERIFY(service.calls().contains(QStringLiteral("getLayoutsList")));
        QVERIFY(!layouts.isAvailable());
        QVERIFY(layouts.installedLayouts().isEmpty());
        QVERIFY(!layouts.activate(0));
        QVERIFY(fake.dialogs.messages.isEmpty());
        QVERIFY2(watch.longestMs() < 500, qPrintable(QString::number(watch.longestMs())));
    }
};

QTEST_MAIN(TestKdeStalledWindow)
#include "tst_kdestalledwindow.moc"
