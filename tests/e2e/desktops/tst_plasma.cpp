// The real program in KDE Plasma 5.27 on Wayland (KWin, kded5, plasmashell,
// and the real xdg-desktop-portal with KDE's backend): the hotkey of the
// Options page is bound through the portal (KWin's kglobalaccel has it), the
// key typed on the seat summons the window focused, Apply with another
// combination binds that one, the tray's icon brings it too, and System
// Settings never opens. The layouts
// are the real org.kde.keyboard's, from kxkbrc.
#include "DesktopTest.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>

using namespace E2E;

namespace {

// The names of every shortcut kglobalaccel holds, of every component.
QStringList globalShortcuts(const QDBusConnection &bus)
{
    QStringList names;
    QDBusInterface accel(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                         QStringLiteral("org.kde.KGlobalAccel"), bus);
    const QDBusReply<QList<QDBusObjectPath>> components =
        accel.call(QStringLiteral("allComponents"));
    for (const QDBusObjectPath &component : components.value()) {
        QDBusInterface c(QStringLiteral("org.kde.kglobalaccel"), component.path(),
                         QStringLiteral("org.kde.kglobalaccel.Component"), bus);
        names += QDBusReply<QStringList>(c.call(QStringLiteral("shortcutNames"))).value();
    }
    return names;
}

bool holdsShortcut(const QDBusConnection &bus, const QString &name)
{
    return globalShortcuts(bus).contains(name);
}

// A System Settings started in this desktop (its HOME), by anyone.
bool systemSettingsRuns(const QString &home)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("systemsettings"))
            continue;
        QFile environ(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
        if (environ.open(QIODevice::ReadOnly) &&
            environ.readAll().split('\0').contains("HOME=" + home.toUtf8()))
            return true;
    }
    return false;
}

uint currentLayout(const QDBusConnection &bus)
{
    QDBusInterface layouts(QStringLiteral("org.kde.keyboard"), QStringLiteral("/Layouts"),
                           QStringLiteral("org.kde.KeyboardLayouts"), bus);
    return QDBusReply<uint>(layouts.call(QStringLiteral("getLayout"))).value();
}

} // namespace

class TestPlasma : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hotkeyIsBoundThroughThePortalAndRebound()
    {
        DesktopSession session({DesktopSession::Desktop::Plasma, {}});
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QDBusConnection bus = session.bus();
        DesktopProgram program(session);
        // A hidden start: only the hotkey (or the tray) can bring it.
        QVERIFY(program.start("LoadMinimized=1\nAllowHotKey=1\nHotKey=Ctrl+Alt+Q\n"
                              "ShowIconInSysTray=1\n",
                              "\"on Plasma\" x"));
        QVERIFY2(waitForName(session), program.diagnostics().constData());
        // Bound at the start, in the session's own options: KWin holds it.
        QVERIFY2(session.waitUntil(
                     [&] { return holdsShortcut(bus, QStringLiteral("open-window:CTRL+ALT+q")); },
                     30000),
                 qPrintable(globalShortcuts(bus).join(u' ') + QLatin1Char('\n') +
                            QString::fromUtf8(program.diagnostics())));
        QVERIFY(session.windowOf(program.tavolin.pid()).isEmpty());

        // The key brings it focused.
        QVERIFY(session.key(QStringLiteral("q"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());
        QVERIFY(session.typeText(QStringLiteral("ab")));
        QVERIFY(session.key(QStringLiteral("Return")));
        QCOMPARE(program.waitForRecords(1).size(), 1);
        QCOMPARE(Recorder::read(program.records).first().arguments,
                 (QStringList{QStringLiteral("on Plasma"), QStringLiteral("x")}));

        // Put away in the panel's tray; a click on the icon brings it back.
        QVERIFY(program.waitForAway());
        QString item;
        QVERIFY2(session.waitUntil([&] {
            item = trayItemOf(session, program.tavolin.pid());
            return !item.isEmpty();
        }),
                 qPrintable(trayItems(session).join(u' ')));
        QVERIFY(clickTrayItem(session, item).ok());
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());

        // The Options page, along the tab order to the hotkey field, another
        // combination, and Apply beside it.
        QVERIFY(session.key(QStringLiteral("Tab"), {QStringLiteral("ctrl")}));
        for (int i = 0; i < 16; ++i)
            QVERIFY(session.key(QStringLiteral("Tab")));
        QVERIFY(session.key(QStringLiteral("e"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        QVERIFY(session.key(QStringLiteral("Tab")));
        QVERIFY(session.key(QStringLiteral("space")));
        QVERIFY2(session.waitUntil(
                     [&] { return holdsShortcut(bus, QStringLiteral("open-window:CTRL+ALT+e")); },
                     30000),
                 qPrintable(globalShortcuts(bus).join(u' ')));
        // No box came up: the desktop bound it.
        QVERIFY(program.mainWindowFocused());
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY2(program.waitForAway(), program.diagnostics().constData());
        QVERIFY(session.key(QStringLiteral("e"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());

        // At no time did the desktop open its settings.
        QVERIFY(!systemSettingsRuns(session.home()));
        const QJsonArray windows = session.windows();
        for (const QJsonValue &w : windows)
            QVERIFY2(!w.toObject()
                          .value(QLatin1String("resourceClass"))
                          .toString()
                          .contains(QLatin1String("systemsettings")),
                     qPrintable(w.toObject().value(QLatin1String("title")).toString()));
        program.tavolin.sendTerm();
        QCOMPARE(program.tavolin.waitForExit(), 0);
    }

    void codeFieldTypesInTheChosenLayoutOfKdesKeyboard()
    {
        DesktopSession session({DesktopSession::Desktop::KWin, QStringLiteral("us,ru")});
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QDBusConnection bus = session.bus();
        QVERIFY(session.waitUntil([&] {
            return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.keyboard")).value();
        }));
        QCOMPARE(currentLayout(bus), 0u);
        DesktopProgram program(session);
        QVERIFY(program.start("LoadMinimized=0\nSwitchKeybLayout=1\nSelKeybLayout=rus\n", "x"));
        // Shown with the focus in the code field: the chosen layout is on.
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());
        QVERIFY2(session.waitUntil([&] { return currentLayout(bus) == 1u; }),
                 program.diagnostics().constData());
        // The stored layout was found in the list: no error box came up.
        QCOMPARE(session.windows().size(), 1);
        // The user's switch is undone while the code field has the focus.
        QDBusInterface layouts(QStringLiteral("org.kde.keyboard"), QStringLiteral("/Layouts"),
                               QStringLiteral("org.kde.KeyboardLayouts"), bus);
        layouts.call(QStringLiteral("switchToNextLayout"));
        QVERIFY(session.waitUntil([&] { return currentLayout(bus) == 1u; }));
        // Put away, the session gets back the layout it had.
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY2(program.waitForAway(), program.diagnostics().constData());
        QVERIFY2(session.waitUntil([&] { return currentLayout(bus) == 0u; }),
                 program.diagnostics().constData());
        program.tavolin.sendTerm();
        QCOMPARE(program.tavolin.waitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPlasma)
#include "tst_plasma.moc"
