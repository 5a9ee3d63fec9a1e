// The real program on a Wayland desktop whose hotkey service is the
// GlobalShortcuts portal: the real portal frontend with a test backend of the
// desktop's side on the session's bus, and a headless sway for the window
// (its IPC socket withheld, so that the portal is the program's only way).
#include "TavolinProcess.h"
#include "WaylandSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QtTest>

using namespace E2E;

namespace {

const QString backendName = QStringLiteral("org.freedesktop.impl.portal.desktop.tavolintest");

bool isFocusedView(const QJsonObject &view)
{
    return !view.isEmpty() && view.value(QLatin1String("focused")).toBool() &&
           view.value(QLatin1String("visible")).toBool();
}

} // namespace

class TestPortalApp : public QObject
{
    Q_OBJECT

    static bool hasOwner(const QDBusConnection &bus, const QString &name)
    {
        return bus.interface()->isServiceRegistered(name).value();
    }
    static QStringList bound(const QDBusConnection &bus)
    {
        QDBusInterface control(backendName, QStringLiteral("/control"),
                               QStringLiteral("org.tavolin.test.FakeDesktop"), bus);
        return QDBusReply<QStringList>(control.call(QStringLiteral("Bound"))).value();
    }
    static uint press(const QDBusConnection &bus, const QString &trigger)
    {
        QDBusInterface control(backendName, QStringLiteral("/control"),
                               QStringLiteral("org.tavolin.test.FakeDesktop"), bus);
        return QDBusReply<uint>(control.call(QStringLiteral("Press"), trigger)).value();
    }

    // The desktop's side: its backend, found by the frontend through a portal file.
    static bool startPortal(WaylandSession &session, const QDBusConnection &bus)
    {
        const QString portals = session.home() + QStringLiteral("/portals");
        if (!QDir().mkpath(portals))
            return false;
        QFile file(portals + QStringLiteral("/tavolintest.portal"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("[portal]\n"
                   "DBusName=org.freedesktop.impl.portal.desktop.tavolintest\n"
                   "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
                   "UseIn=tavolintest\n");
        file.close();
        QProcessEnvironment desktop = session.env();
        desktop.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
        desktop.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("tavolintest"));
        session.startBackground(QStringLiteral(TAVOLIN_FAKEPORTAL), {}, desktop);
        if (!session.waitUntil([&] { return hasOwner(bus, backendName); }))
            return false;
        session.startBackground(QStringLiteral("/usr/libexec/xdg-desktop-portal"),
                                {QStringLiteral("--replace")}, desktop);
        return session.waitUntil(
            [&] { return hasOwner(bus, QStringLiteral("org.freedesktop.portal.Desktop")); });
    }
    // The program with the session's environment but sway's IPC socket:
    // the portal is its only way to a hotkey.
    static void withoutSwayIpc(TavolinProcess &tavolin)
    {
        QProcessEnvironment env = tavolin.environment();
        env.remove(QStringLiteral("SWAYSOCK"));
        tavolin.setEnvironment(env);
    }

private Q_SLOTS:
    void thePortalsShortcutOpensTheWindow()
    {
        WaylandSession session;
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QDBusConnection bus =
            QDBusConnection::connectToBus(session.busAddress(), QStringLiteral("portal-app"));
        QVERIFY(bus.isConnected());

        QVERIFY(startPortal(session, bus));

        TavolinProcess tavolin(session);
        withoutSwayIpc(tavolin);
        // The default start is hidden.
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "AllowHotKey=1\n"
                                 "HotKey=Ctrl+Alt+Q\n"
                                 "SwitchKeybLayout=0\n"
                                 "ExitOnESC=1\n"));
        QVERIFY(tavolin.start());
        // The combination of the settings file reaches the desktop at the start.
        QTRY_COMPARE_WITH_TIMEOUT(bound(bus), QStringList{QStringLiteral("CTRL+ALT+q")}, 15000);
        QVERIFY(session.viewOf(tavolin.pid()).isEmpty());

        // The user presses it: the desktop tells the portal, the window comes.
        QCOMPARE(press(bus, QStringLiteral("CTRL+ALT+q")), 1u);
        QVERIFY2(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }),
                 tavolin.standardError().constData());
        // Ready for a code: Esc in the code field hides it again.
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY(session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); }));
        QCOMPARE(press(bus, QStringLiteral("CTRL+ALT+q")), 1u);
        QVERIFY(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }));

        // At the end the desktop lets go of the combination.
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(bound(bus), QStringList(), 10000);
    }

    void applyAsksTheDesktopAndSaysItsRefusal_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("the desktop binds it") << false;
        QTest::newRow("the desktop refuses it") << true;
    }
    void applyAsksTheDesktopAndSaysItsRefusal()
    {
        QFETCH(bool, refused);
        WaylandSession session;
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QDBusConnection bus = QDBusConnection::connectToBus(
            session.busAddress(), QStringLiteral("portal-apply-%1").arg(refused));
        QVERIFY(startPortal(session, bus));
        TavolinProcess tavolin(session);
        withoutSwayIpc(tavolin);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\nLoadMinimized=0\n"
                                 "AllowHotKey=1\nHotKey=Ctrl+Alt+Q\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }),
                 tavolin.standardError().constData());
        QTRY_COMPARE_WITH_TIMEOUT(bound(bus), QStringList{QStringLiteral("CTRL+ALT+q")}, 10000);
        if (refused) {
            QDBusInterface control(backendName, QStringLiteral("/control"),
                                   QStringLiteral("org.tavolin.test.FakeDesktop"), bus);
            control.call(QStringLiteral("Refuse"), 1u, false); // the user said no
        }
        // The Options page, then along the tab order to the hotkey field, a
        // new combination, and "Apply" beside it.
        QVERIFY(session.key(QStringLiteral("Tab"), {QStringLiteral("ctrl")}));
        for (int i = 0; i < 16; ++i)
            QVERIFY(session.key(QStringLiteral("Tab")));
        QVERIFY(session.key(QStringLiteral("e"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        QVERIFY(session.key(QStringLiteral("Tab")));
        QVERIFY(session.key(QStringLiteral("space")));

        if (refused) {
            // Said once the desktop has answered, in a box of its own; nothing
            // stays bound, the old combination having been let go.
            QVERIFY2(session.waitUntil([&] { return session.views().size() == 2; }),
                     tavolin.standardError().constData());
            QTRY_COMPARE_WITH_TIMEOUT(bound(bus), QStringList(), 10000);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(bound(bus), QStringList{QStringLiteral("CTRL+ALT+e")}, 10000);
        QCOMPARE(press(bus, QStringLiteral("CTRL+ALT+q")), 0u);
        QCOMPARE(session.views().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPortalApp)
#include "tst_portal_app.moc"
