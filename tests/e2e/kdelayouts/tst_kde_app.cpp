// The real program on a Wayland desktop whose layouts are KDE's: a stand-in
// of Plasma's keyboard service on the session's bus, and a headless sway for
// the window (its IPC socket withheld, so that KDE's service is the program's
// only way to the layouts).
#include "TavolinProcess.h"
#include "WaylandSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonObject>
#include <QtTest>

using namespace E2E;

namespace {

bool isFocusedView(const QJsonObject &view)
{
    return !view.isEmpty() && view.value(QLatin1String("focused")).toBool() &&
           view.value(QLatin1String("visible")).toBool();
}

} // namespace

class TestKdeApp : public QObject
{
    Q_OBJECT

    static bool hasOwner(const QDBusConnection &bus, const QString &name)
    {
        return bus.interface()->isServiceRegistered(name).value();
    }
    static QDBusMessage callLayouts(const QDBusConnection &bus, const QString &method)
    {
        QDBusInterface layouts(QStringLiteral("org.kde.keyboard"), QStringLiteral("/Layouts"),
                               QStringLiteral("org.kde.KeyboardLayouts"), bus);
        return layouts.call(method);
    }
    static uint current(const QDBusConnection &bus)
    {
        return QDBusReply<uint>(callLayouts(bus, QStringLiteral("getLayout"))).value();
    }

private Q_SLOTS:
    void theCodeFieldTypesInTheChosenLayout()
    {
        WaylandSession session;
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QDBusConnection bus =
            QDBusConnection::connectToBus(session.busAddress(), QStringLiteral("kde-app"));
        QVERIFY(bus.isConnected());
        session.startBackground(QStringLiteral(TAVOLIN_FAKEKDEKEYBOARD),
                                {QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("de")},
                                session.env());
        QTRY_VERIFY_WITH_TIMEOUT(hasOwner(bus, QStringLiteral("org.kde.keyboard")), 10000);
        // A panel with a tray, as Plasma has: the window hides into it (with
        // neither a tray nor a hotkey it would stay reachable instead).
        session.startBackground(QStringLiteral(TAVOLIN_FAKESNIWATCHER), {}, session.env());
        QTRY_VERIFY_WITH_TIMEOUT(hasOwner(bus, QStringLiteral("org.kde.StatusNotifierWatcher")),
                                 10000);

        TavolinProcess tavolin(session);
        QProcessEnvironment env = tavolin.environment();
        env.remove(QStringLiteral("SWAYSOCK"));
        tavolin.setEnvironment(env);
        // The default start is hidden.
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "AllowHotKey=1\n"
                                 "SwitchKeybLayout=1\n"
                                 "SelKeybLayout=rus\n"));
        QVERIFY(tavolin.start());
        QTRY_VERIFY_WITH_TIMEOUT(hasOwner(bus, QStringLiteral("org.tavolin.Tavolin")), 15000);
        QCOMPARE(current(bus), 0u);
        // The stored layout was found: no error box came up at the start.
        QVERIFY(session.viewOf(tavolin.pid()).isEmpty());

        // Opened (through its bus call), the code field has the focus and the
        // session types in the chosen layout.
        const RunResult open =
            session.run(QStringLiteral("gdbus"),
                        {QStringLiteral("call"), QStringLiteral("--session"),
                         QStringLiteral("--dest"), QStringLiteral("org.tavolin.Tavolin"),
                         QStringLiteral("--object-path"), QStringLiteral("/org/tavolin/Tavolin"),
                         QStringLiteral("--method"), QStringLiteral("org.tavolin.Tavolin.Open")});
        QVERIFY2(open.ok(), open.err.constData());
        QVERIFY2(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }),
                 tavolin.standardError().constData());
        QTRY_COMPARE_WITH_TIMEOUT(current(bus), 1u, 10000);

        // The user's switch key is undone while the code field has the focus.
        callLayouts(bus, QStringLiteral("switchToNextLayout"));
        QTRY_COMPARE_WITH_TIMEOUT(current(bus), 1u, 10000);
        // Hidden, the session gets back the layout it had before.
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY(session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); }));
        QTRY_COMPARE_WITH_TIMEOUT(current(bus), 0u, 10000);
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(TestKdeApp)
#include "tst_kde_app.moc"
