// Typing codes in the chosen layout in the real program, with the keyboard
// groups us, ru, de and Alt+Shift as the layout-switch keys. Keys go through
// XTest so that a group change sticks (xdotool's keys put the group back).
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QtTest>

#include <xcb/xcb.h>

using namespace E2E;

namespace {

constexpr int Us = 0, Ru = 1, De = 2;

// Gives a window the input focus the way a window manager does, without
// xdotool: its commands put the layout group back as they found it.
bool giveFocus(XDisplay &x, Window w)
{
    xcb_set_input_focus(x.connection(), XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    xcb_flush(x.connection());
    return x.waitUntil([&] { return x.isSameOrAncestor(w, x.inputFocus()); }, 5000);
}

} // namespace

class TestLayoutsApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codesAreTypedInTheChosenLayout()
    {
        XSession session(XSession::WindowManager, QStringLiteral("us,ru,de"));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        QVERIFY(session
                    .run(QStringLiteral("setxkbmap"),
                         {QStringLiteral("-layout"), QStringLiteral("us,ru,de"),
                          QStringLiteral("-option"), QStringLiteral("grp:alt_shift_toggle")})
                    .ok());
        const QString records = session.home() + QStringLiteral("/records");
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.recordLaunchesIn(records));
        // The same keys give "йй" in the Russian group and "qq" in the others.
        const QByteArray recorder = Recorder::path().toUtf8();
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "LoadMinimized=0\n"
                                 "SwitchKeybLayout=1\n"
                                 "SelKeybLayout=RUS\n"
                                 "WaitForTime=0\n"
                                 "CloseOnAppRun=0\n"
                                 "[йй]\nAppName=" +
                                 recorder + "\nAppParams=\"typed-in-ru\"\n" +
                                 "[qq]\nAppName=" + recorder + "\nAppParams=\"typed-in-latin\"\n"));

        // The user writes in German before the window comes.
        QVERIFY(x.lockGroup(De));
        QVERIFY(tavolin.start());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
        // The focus entering the code field switched to Russian.
        QVERIFY(x.waitUntil([&] { return x.currentGroup() == Ru; }, 5000));

        // The layout-switch keys change nothing while the code field has the focus.
        QVERIFY(x.tapKey(QStringLiteral("Shift_L"), {QStringLiteral("Alt_L")}));
        // The server switched at once; the program puts the group back as soon as
        // it hears of it (a person types no faster than that, XTest does).
        QVERIFY(x.waitUntil([&] { return x.currentGroup() == Ru; }, 5000));
        QVERIFY(x.tapKey(QStringLiteral("q")));
        QVERIFY(x.tapKey(QStringLiteral("q")));
        QVERIFY(x.tapKey(QStringLiteral("Return")));
        QList<Record> found;
        QVERIFY2(x.waitUntil(
                     [&] {
                         found = Recorder::read(records);
                         return !found.isEmpty();
                     },
                     10000),
                 tavolin.standardError().constData());
        QCOMPARE(found.first().arguments, QStringList{QStringLiteral("typed-in-ru")});
        QCOMPARE(x.currentGroup(), Ru);

        // In another field they work: Russian, then German, then English. The
        // keys follow the Tab at once, before the program has handled it.
        QVERIFY(x.tapKey(QStringLiteral("Tab"))); // to the parameters field
        QVERIFY(x.tapKey(QStringLiteral("Shift_L"), {QStringLiteral("Alt_L")}));
        QVERIFY2(x.waitUntil([&] { return x.currentGroup() == De; }, 5000),
                 qPrintable(QStringLiteral("group %1").arg(x.currentGroup())));
        QVERIFY(x.tapKey(QStringLiteral("Shift_L"), {QStringLiteral("Alt_L")}));
        QVERIFY2(x.waitUntil([&] { return x.currentGroup() == Us; }, 5000),
                 qPrintable(QStringLiteral("group %1").arg(x.currentGroup())));
        // Nothing undoes them afterwards.
        x.processEvents(200);
        QCOMPARE(x.currentGroup(), Us);
    }

    // The layout chosen for codes is the window's: another program keeps the
    // one it works in, and the window gets its own back each time it comes.
    // The chosen layout is a layout, not a group number: after setxkbmap
    // puts the groups in another order, "RUS" still gives Russian, and the
    // user's German comes back wherever it now stands.
    void theChosenLayoutStaysInTheWindow_data()
    {
        QTest::addColumn<QString>("groups"); // for setxkbmap after the load; empty: none
        QTest::addColumn<int>("us");
        QTest::addColumn<int>("ru");
        QTest::addColumn<int>("de");
        QTest::newRow("the groups as at the load") << QString() << Us << Ru << De;
        QTest::newRow("the groups in another order") << QStringLiteral("de,us,ru") << 1 << 2 << 0;
    }
    void theChosenLayoutStaysInTheWindow()
    {
        QFETCH(QString, groups);
        QFETCH(int, us);
        QFETCH(int, ru);
        QFETCH(int, de);
        XSession session(XSession::Desktop, QStringLiteral("us,ru,de"));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "AllowHotKey=1\n"
                                 "HotKey=Ctrl+Alt+Q\n"
                                 "SwitchKeybLayout=1\n"
                                 "SelKeybLayout=RUS\n"
                                 "ExitOnESC=1\n"
                                 "MinimizeOnExit=1\n"
                                 "WaitForTime=0\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(x.waitForTrayIcon(QStringLiteral("tavolin"), tavolin.pid()) != 0,
                 tavolin.standardError().constData());

        // The user writes German in another program.
        const Window other = x.createOtherWindow();
        QVERIFY(other != 0);
        QVERIFY(session.focusWindow(other));
        if (!groups.isEmpty())
            QVERIFY(
                session.run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), groups}).ok());
        QVERIFY(x.lockGroup(de));

        for (int round = 0; round < 2; ++round) {
            QVERIFY(x.tapKey(QStringLiteral("q"),
                             {QStringLiteral("Control_L"), QStringLiteral("Alt_L")}));
            const Window window = tavolin.waitForMainWindow();
            QVERIFY2(window != 0, tavolin.standardError().constData());
            QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
            QVERIFY2(
                x.waitUntil([&] { return x.currentGroup() == ru; }, 5000),
                qPrintable(QStringLiteral("round %1: group %2").arg(round).arg(x.currentGroup())));
            if (round == 0) {
                // Esc hides the window: German again, at once.
                QVERIFY(x.tapKey(QStringLiteral("Escape")));
                QVERIFY(x.waitForNotViewable(window));
            } else {
                // The user goes back to the other program by hand.
                QVERIFY(giveFocus(x, other));
            }
            QVERIFY2(
                x.waitUntil([&] { return x.currentGroup() == de; }, 5000),
                qPrintable(QStringLiteral("round %1: group %2").arg(round).arg(x.currentGroup())));
        }
        // What the other program switches to now is its own business.
        QVERIFY(x.lockGroup(us));
        x.processEvents(300);
        QCOMPARE(x.currentGroup(), us);
    }
};

QTEST_GUILESS_MAIN(TestLayoutsApp)
#include "tst_layouts_app.moc"
