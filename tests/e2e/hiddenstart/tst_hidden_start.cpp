// A hidden start on a real desktop (Xvfb, openbox, a tray host) makes the main
// window ahead, so that the first hotkey press only has to map it, and yet
// puts nothing on the screen: the window is never mapped, the window manager
// never takes it in, it never has the focus. The first press, with another
// program's window focused, then shows it centred, with the focus in it.
#include "TavolinProcess.h"
#include "XSession.h"

#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <signal.h>

using namespace E2E;
using namespace Qt::Literals::StringLiterals;

namespace {

// The main window of the pid whatever its map state; 0 when there is none.
Window mainWindow(XDisplay &x, qint64 pid)
{
    for (Window w : x.findWindows({u"Tavolin"_s, QString(), pid, false})) {
        if (!x.info(w).overrideRedirect)
            return w;
    }
    return 0;
}

Window parentOf(XDisplay &x, Window w)
{
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(x.connection(), xcb_query_tree(x.connection(), w), nullptr);
    const Window parent = tree ? tree->parent : 0;
    std::free(tree);
    return parent;
}

// The windows the window manager lists as its clients (the taskbar's list).
QList<Window> managedWindows(XDisplay &x)
{
    const QByteArray list = x.property(x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    QList<Window> windows;
    for (qsizetype i = 0; i + 4 <= list.size(); i += 4)
        windows.append(*reinterpret_cast<const quint32 *>(list.constData() + i));
    return windows;
}

// Starts the program hidden: its window made ahead, 0 when there is none.
Window startHidden(TavolinProcess &tavolin, XDisplay &x, const QByteArray &options)
{
    if (!tavolin.startHidden(TavolinProcess::settings(options)))
        return 0;
    Window window = 0;
    x.waitUntil([&] { return (window = mainWindow(x, tavolin.pid())) != 0; }, 5000);
    return window;
}

} // namespace

class TestHiddenStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowMadeAheadStaysOffTheScreen_data();
    void windowMadeAheadStaysOffTheScreen();
    void shownContentComesBeforeTheProgramPaints_data();
    void shownContentComesBeforeTheProgramPaints();
};

void TestHiddenStart::windowMadeAheadStaysOffTheScreen_data()
{
    // Both ways of a hidden start: through the minimize with "Minimize on
    // exit" on, and straight to hidden with it off.
    QTest::addColumn<QByteArray>("minimizeOnExit");
    QTest::newRow("minimize on exit") << "1"_ba;
    QTest::newRow("no minimize on exit") << "0"_ba;
}

void TestHiddenStart::windowMadeAheadStaysOffTheScreen()
{
    QFETCH(QByteArray, minimizeOnExit);
    XSession session(XSession::Desktop);
    QVERIFY2(session.isReady(), qPrintable(session.errorString()));
    XDisplay &x = session.x();
    TavolinProcess tavolin(session);
    QVERIFY2(tavolin.startHidden(TavolinProcess::settings(
                 "AllowHotKey=1\nHotKey=Ctrl+Alt+Q\nFormLeft=5\nFormTop=6\nMinimizeOnExit=" +
                 minimizeOnExit + "\n")),
             tavolin.standardError().constData());
    // The icon may come up a moment before the window made ahead is named.
    Window window = 0;
    x.waitUntil([&] { return (window = mainWindow(x, tavolin.pid())) != 0; }, 5000);
    QVERIFY2(window != 0, "the hidden start made no window ahead");

    // Whatever comes after the start has its time to arrive.
    x.waitUntil([] { return false; }, 500);
    QCOMPARE(x.mapState(window), MapState::Unmapped);
    QCOMPARE(x.viewableSinceNs(window), qint64(0));
    // Never taken in by the window manager: not framed, no state, not listed.
    QCOMPARE(parentOf(x, window), x.root());
    QVERIFY(x.property(window, "WM_STATE").isEmpty());
    QVERIFY(!managedWindows(x).contains(window));
    QVERIFY(!x.isSameOrAncestor(window, x.inputFocus()));
    QVERIFY(tavolin.isRunning());

    const Window other = x.createOtherWindow();
    QVERIFY(other != 0);
    QVERIFY(session.focusWindow(other));
    QVERIFY(x.isSameOrAncestor(other, x.inputFocus()));

    // The first press shows that very window, focused and centred by its outer size.
    QVERIFY(session.xdotool({u"key"_s, u"ctrl+alt+q"_s}).ok());
    QVERIFY2(tavolin.waitForMainWindow() == window, tavolin.standardError().constData());
    QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
    QByteArray extents;
    QVERIFY(x.waitUntil(
        [&] {
            extents = x.property(window, "_NET_FRAME_EXTENTS");
            return extents.size() == 16;
        },
        10000));
    const auto *e = reinterpret_cast<const quint32 *>(extents.constData()); // l, r, t, b
    QRect outer;
    const auto centred = [&] {
        outer = x.info(window).geometry.adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
        return outer.left() == (1280 - outer.width()) / 2 &&
               outer.top() == (1024 - outer.height()) / 2;
    };
    QVERIFY2(x.waitUntil(centred, 10000),
             qPrintable(u"outer frame at %1,%2 size %3x%4"_s.arg(outer.left())
                            .arg(outer.top())
                            .arg(outer.width())
                            .arg(outer.height())));
}

void TestHiddenStart::shownContentComesBeforeTheProgramPaints_data()
{
    // The frame kept at the hidden start, and the one kept at the hide after
    // a use (the code typed is cleared by the hide: the frame has it cleared).
    QTest::addColumn<bool>("usedFirst");
    QTest::newRow("first show") << false;
    QTest::newRow("after a use") << true;
}

// A hidden window brings its content to the screen the moment it is mapped,
// before the program has drawn anything: with the program stopped, a map of
// its window shows what the window showed when it was on the screen.
void TestHiddenStart::shownContentComesBeforeTheProgramPaints()
{
    QFETCH(bool, usedFirst);
    XSession session(XSession::Desktop);
    QVERIFY2(session.isReady(), qPrintable(session.errorString()));
    XDisplay &x = session.x();
    TavolinProcess tavolin(session);
    const QByteArray options = "AllowHotKey=1\nHotKey=Ctrl+Alt+Q\n"_ba;
    Window window = startHidden(tavolin, x, options);
    QVERIFY2(window != 0, "the hidden start made no window ahead");

    // What the window looks like on the screen, its code field empty.
    QVERIFY(session.xdotool({u"key"_s, u"ctrl+alt+q"_s}).ok());
    QVERIFY2(tavolin.waitForMainWindow() == window, tavolin.standardError().constData());
    QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
    x.waitUntil([] { return false; }, 300);
    const QImage shown = x.grab(window);
    QVERIFY(!shown.isNull());
    if (usedFirst) {
        QVERIFY(x.tapKey(u"a"_s));
        QVERIFY(x.tapKey(u"b"_s));
    }
    QVERIFY(x.tapKey(u"Escape"_s));
    QVERIFY(x.waitForNotViewable(window));
    if (!usedFirst) {
        // Started again from hidden, the window has not been shown yet.
        tavolin.sendTerm();
        tavolin.waitForExit();
        window = startHidden(tavolin, x, options);
        QVERIFY(window != 0);
    }
    // The loss of the focus reaches the program late, and clears the field.
    x.waitUntil([] { return false; }, 1000);

    QVERIFY(::kill(pid_t(tavolin.pid()), SIGSTOP) == 0);
    struct Resume
    {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid_t(tavolin.pid())};
    xcb_map_window(x.connection(), window);
    xcb_flush(x.connection());
    QVERIFY(x.waitForViewable(window));
    x.waitUntil([] { return false; }, 300);
    const QImage frame = x.grab(window);
    QCOMPARE(frame.size(), shown.size());
    // Only the focus marks may differ: the program that drew the frame had
    // no focus.
    qsizetype differ = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        for (int i = 0; i < frame.width(); ++i)
            differ += (a[i] & 0xffffff) != (b[i] & 0xffffff);
    }
    const qsizetype total = qsizetype(frame.width()) * frame.height();
    QVERIFY2(differ * 100 < total,
             qPrintable(u"%1 of %2 pixels differ from the window shown"_s.arg(differ).arg(total)));
}

QTEST_GUILESS_MAIN(TestHiddenStart)
#include "tst_hidden_start.moc"
