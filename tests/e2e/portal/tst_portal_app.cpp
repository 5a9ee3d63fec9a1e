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

private Q_SLOTS:
    void thePortalsShortcutOpensTheWindow()
    {
        WaylandSession session;
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QDBusConnection bus =
            QDBusConnection::connectToBus(session.busAddress(), QStringLiteral("portal-app"));
        QVERIFY(bus.isConnected());

        // The desktop's side: its backend, found by the frontend through a portal file.
        const QString portals = session.home() + QStringLiteral("/portals");
        QVERIFY(QDir().mkpath(portals));
        QFile file(portals + QStringLiteral("/tavolintest.portal"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[portal]\n"
                   "DBusName=org.freedesktop.impl.portal.desktop.tavolintest\n"
                   "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
                   "UseIn=tavolintest\n");
        file.close();
        QProcessEnvironment desktop = session.env();
        desktop.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
        desktop.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("tavolintest"));
        session.startBackground(QStringLiteral(TAVOLIN_FAKEPORTAL), {}, desktop);
        QTRY_VERIFY_WITH_TIMEOUT(hasOwner(bus, backendName), 10000);
        session.startBackground(QStringLiteral("/usr/libexec/xdg-desktop-portal"),
                                {QStringLiteral("--replace")}, desktop);
        QTRY_VERIFY_WITH_TIMEOUT(hasOwner(bus, QStringLiteral("org.freedesktop.portal.Desktop")),
                                 10000);

        TavolinProcess tavolin(session);
        QProcessEnvironment env = tavolin.environment();
        env.remove(QStringLiteral("SWAYSOCK"));
        tavolin.setEnvironment(env);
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
};

QTEST_GUILESS_MAIN(TestPortalApp)
#include "tst_portal_app.moc"
