// A panel wedged on the session bus: its StatusNotifier watcher owns its name
// and answers nothing. The program asks it without waiting: the hotkey opens
// the window, Enter launches, and a window with no hotkey is kept reachable in
// the taskbar (an icon could not be shown without waiting for the watcher).
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QtTest>

using namespace E2E;
using namespace Qt::Literals::StringLiterals;

class TestStalledBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aWedgedTrayServiceDelaysNothing_data()
    {
        QTest::addColumn<bool>("hotkey");
        QTest::newRow("hotkey") << true;
        QTest::newRow("no hotkey") << false;
    }

    void aWedgedTrayServiceDelaysNothing()
    {
        QFETCH(bool, hotkey);
        XSession session(XSession::Desktop);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        QVERIFY(session.startBackground(QStringLiteral(TAVOLIN_FAKESNIWATCHER), {u"--stalled"_s}));
        {
            QDBusConnection bus =
                QDBusConnection::connectToBus(session.busAddress(), u"stalled-bus-test"_s);
            QTRY_VERIFY_WITH_TIMEOUT(
                bus.interface()->isServiceRegistered(u"org.kde.StatusNotifierWatcher"_s), 10000);
        }
        QDBusConnection::disconnectFromBus(u"stalled-bus-test"_s);

        TavolinProcess tavolin(session);
        QVERIFY(tavolin.recordLaunchesIn(session.home() + u"/records"_s));
        QVERIFY(tavolin.writeIni(TavolinProcess::settings(
            QByteArray("HotKey=Ctrl+Alt+Q\nAllowHotKey=") + (hotkey ? "1" : "0") + "\n",
            TavolinProcess::recorderItem("abc", "\"stalled\""))));
        QVERIFY(tavolin.start());

        Window window = 0;
        if (hotkey) {
            // Hidden; the hotkey brings it with the focus.
            QVERIFY(x.waitUntil(
                [&] {
                    if (!x.tapKey(u"q"_s, {u"Control_L"_s, u"Alt_L"_s}))
                        return false;
                    window = tavolin.waitForMainWindow(200);
                    return window != 0 && x.mapState(window) == MapState::Viewable;
                },
                10000));
        } else {
            // Nothing else would bring it back: it waits in the taskbar.
            QVERIFY2(x.waitUntil(
                         [&] {
                             for (Window w :
                                  x.findWindows({u"Tavolin"_s, QString(), tavolin.pid(), false}))
                                 if (x.wmState(w) == 3)
                                     window = w;
                             return window != 0;
                         },
                         10000),
                     tavolin.standardError().constData());
            QVERIFY(session.focusWindow(window));
            QVERIFY(x.waitForViewable(window));
        }
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
        QVERIFY(session.typeText(window, u"abc"_s));
        QVERIFY(session.key(window, {u"Return"_s}));
        QList<Record> found;
        QVERIFY2(x.waitUntil(
                     [&] {
                         found = Recorder::read(session.home() + u"/records"_s);
                         return !found.isEmpty();
                     },
                     10000),
                 tavolin.standardError().constData());
        QCOMPARE(found.first().arguments, QStringList{u"stalled"_s});
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), std::optional<int>(0));
    }
};

QTEST_GUILESS_MAIN(TestStalledBus)
#include "tst_stalled_bus.moc"
