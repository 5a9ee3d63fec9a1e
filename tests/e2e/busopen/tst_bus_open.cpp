// The running copy's session-bus Open, called as a desktop's shortcut would
// call it (gdbus): it opens the hidden window with the focus in the code
// field, as the tray menu's "Open Tavolin" does, whatever "Open on hotkey"
// says: the user bound the call on purpose.
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QtTest>

using namespace E2E;

namespace {

const QStringList openCall{
    QStringLiteral("call"),          QStringLiteral("--session"),
    QStringLiteral("--dest"),        QStringLiteral("org.tavolin.Tavolin"),
    QStringLiteral("--object-path"), QStringLiteral("/org/tavolin/Tavolin"),
    QStringLiteral("--method"),      QStringLiteral("org.tavolin.Tavolin.Open")};

// The name is owned once the program has published its interface.
bool waitForName(XSession &session, XDisplay &x)
{
    return x.waitUntil(
        [&] {
            const RunResult r = session.run(
                QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("org.tavolin.Tavolin")});
            return r.ok() && r.out.contains("true");
        },
        10000);
}

} // namespace

class TestBusOpen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openCallOpensWhateverOpenOnHotkeySays_data()
    {
        QTest::addColumn<bool>("openOnHotkey");
        QTest::newRow("Open on hotkey checked") << true;
        QTest::newRow("Open on hotkey unchecked") << false;
    }

    void openCallOpensWhateverOpenOnHotkeySays()
    {
        QFETCH(bool, openOnHotkey);
        XSession session(XSession::Desktop);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        const QString records = session.home() + QStringLiteral("/records");
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.recordLaunchesIn(records));
        // A hidden start; no hotkey is set, so only the bus can open it.
        QVERIFY2(tavolin.startHidden(TavolinProcess::settings(
                     QByteArray("AllowHotKey=") + (openOnHotkey ? "1" : "0") + "\n",
                     TavolinProcess::recorderItem("ab", "\"opened by bus\" x"))),
                 tavolin.standardError().constData());
        QVERIFY2(waitForName(session, x), tavolin.standardError().constData());

        const Window other = x.createOtherWindow();
        QVERIFY(other != 0);
        QVERIFY(session.focusWindow(other));

        const RunResult call = session.run(QStringLiteral("gdbus"), openCall);
        QVERIFY2(call.ok(), call.err.constData());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
        // Typed without giving any window the focus: the code field has it.
        QVERIFY(session.xdotool({QStringLiteral("type"), QStringLiteral("ab")}).ok());
        QVERIFY(session.xdotool({QStringLiteral("key"), QStringLiteral("Return")}).ok());
        QList<Record> found;
        QVERIFY(x.waitUntil(
            [&] {
                found = Recorder::read(records);
                return !found.isEmpty();
            },
            10000));
        QCOMPARE(found.first().arguments,
                 (QStringList{QStringLiteral("opened by bus"), QStringLiteral("x")}));
    }

    // The standard call of desktops and launchers opens it too (on X11 its
    // activation token has nothing to do); and when the session bus ends and
    // comes back, the name is taken again and the call opens it as before.
    void callOpensTheWindow_data()
    {
        QTest::addColumn<QStringList>("call");
        QTest::addColumn<bool>("busRestarted");
        const QStringList activate = QStringList(openCall.mid(0, 6))
                                     << QStringLiteral("--method")
                                     << QStringLiteral("org.freedesktop.Application.Activate")
                                     << QStringLiteral("{'activation-token': <'token-1'>}");
        QTest::newRow("org.freedesktop.Application.Activate") << activate << false;
        QTest::newRow("Open after the session bus restarted") << openCall << true;
    }
    void callOpensTheWindow()
    {
        QFETCH(QStringList, call);
        QFETCH(bool, busRestarted);
        XSession session(XSession::Desktop);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\nSwitchKeybLayout=0\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(waitForName(session, x), tavolin.standardError().constData());
        if (busRestarted) {
            QVERIFY(session.restartBus());
            const bool back = waitForName(session, x);
            QVERIFY2(back, tavolin.standardError().constData());
        }
        const RunResult called = session.run(QStringLiteral("gdbus"), call);
        QVERIFY2(called.ok(), called.err.constData());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
    }
};

QTEST_GUILESS_MAIN(TestBusOpen)
#include "tst_bus_open.moc"
