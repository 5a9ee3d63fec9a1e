// On a real X server: the window stays reachable on a desktop without a tray,
// the program's boxes stay with the window that opened them, and a lock
// folder that cannot be used is said as such.
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using namespace E2E;
using namespace Qt::Literals::StringLiterals;

namespace {

// The windows the window manager lists as its clients (the taskbar's list).
QList<Window> managedWindows(XDisplay &x)
{
    const QByteArray list = x.property(x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    QList<Window> windows;
    for (qsizetype i = 0; i + 4 <= list.size(); i += 4)
        windows.append(*reinterpret_cast<const quint32 *>(list.constData() + i));
    return windows;
}

// In the taskbar: a client of the window manager that the taskbar is not told
// to skip. A window parked out of sight stays a client, with the skip.
bool inTaskbar(XDisplay &x, Window w)
{
    return managedWindows(x).contains(w) &&
           !x.info(w).netWmState.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s);
}

// The main window of the pid whatever its map state; 0 when there is none.
Window mainWindow(XDisplay &x, qint64 pid)
{
    for (Window w : x.findWindows({u"Tavolin"_s, QString(), pid, false})) {
        const WindowInfo info = x.info(w);
        if (!info.overrideRedirect && info.transientFor == 0)
            return w;
    }
    return 0;
}

// The child of the root that holds `w` (its frame under a window manager).
Window topOf(XDisplay &x, Window w)
{
    for (;;) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(x.connection(), xcb_query_tree(x.connection(), w), nullptr);
        if (!tree)
            return 0;
        const Window parent = tree->parent;
        std::free(tree);
        if (parent == x.root() || parent == 0)
            return w;
        w = parent;
    }
}

// Whether `upper` is stacked above `lower` (their frames among the root's children).
bool stackedAbove(XDisplay &x, Window upper, Window lower)
{
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(x.connection(), xcb_query_tree(x.connection(), x.root()), nullptr);
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    const Window a = topOf(x, upper);
    const Window b = topOf(x, lower);
    int ia = -1, ib = -1;
    for (int i = 0; i < count; ++i) { // bottom to top
        if (children[i] == a)
            ia = i;
        if (children[i] == b)
            ib = i;
    }
    std::free(tree);
    return ia >= 0 && ib >= 0 && ia > ib;
}

// The tray icon once the tray host shows it: the small window of ours with
// _XEMBED_INFO that is not the main window (every Qt window carries it).
Window shownTrayIcon(XDisplay &x, qint64 pid, int timeoutMs = 10000)
{
    Window icon = 0;
    x.waitUntil(
        [&] {
            icon = 0;
            for (Window w : x.findWindows({QString(), u"tavolin"_s, pid, true})) {
                const WindowInfo info = x.info(w);
                if (info.name != u"Tavolin"_s && info.geometry.width() <= 64 &&
                    info.geometry.height() <= 64 && info.mapState == MapState::Viewable)
                    icon = w;
            }
            return icon != 0;
        },
        timeoutMs);
    return icon;
}

// Another client takes Ctrl+Alt+Q first, with and without the locks: the
// program's grab of it is refused.
bool holdCtrlAltQ(XDisplay &x)
{
    const KeyCode q = x.keycodeFor(u"q"_s);
    for (int locks : std::initializer_list<int>{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2}) {
        xcb_generic_error_t *error = xcb_request_check(
            x.connection(),
            xcb_grab_key_checked(x.connection(), 1, x.root(),
                                 quint16(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | locks), q,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            std::free(error);
            return false;
        }
    }
    return true;
}

QString said(TavolinProcess &p)
{
    return u" (stderr: "_s + QString::fromLocal8Bit(p.standardError()) + u')';
}

// Shown at start, no countdown, no layout switching.
const QByteArray kShown = "[DovraneCommonSettings]\n"
                          "LoadMinimized=0\n"
                          "SwitchKeybLayout=0\n"
                          "WaitForTime=0\n";

// The hotkey Ctrl+Alt+Q, "Open on hotkey" on.
const QByteArray kCtrlAltQ = "AllowHotKey=1\nHotKey=Ctrl+Alt+Q\n";

const QStringList kTrayerArgs{u"--edge"_s,      u"top"_s,     u"--align"_s,  u"right"_s,
                              u"--widthtype"_s, u"request"_s, u"--height"_s, u"24"_s};

// JWM's own tray would take the icons over once trayer is gone: its panel
// here has a taskbar and no tray.
const char kJwmWithoutTray[] = R"(<?xml version="1.0"?>
<JWM>
    <Tray x="0" y="-1" height="25" autohide="off">
        <Pager/>
        <TaskList maxwidth="256"/>
    </Tray>
    <Desktops width="4" height="1"/>
    <Key mask="A" key="Tab">nextstacked</Key>
</JWM>
)";

// A session under "openbox", "jwm" (without a tray of its own, its
// configuration written into `folder`) or "xfwm4".
XSession::Options underWindowManager(const QString &name, const QString &folder)
{
    XSession::Options options;
    options.windowManager = true;
    if (name == u"jwm") {
        const QString config = folder + u"/jwmrc"_s;
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write(kJwmWithoutTray);
        options.windowManagerCommand = {u"jwm"_s, u"-f"_s, config};
    } else if (name == u"xfwm4") {
        options.windowManagerCommand = {u"xfwm4"_s, u"--compositor=off"_s};
    }
    return options;
}

// A tray host of the test's own, which it can stop.
QProcess *startTrayer(XSession &session)
{
    QProcess *trayer = session.startBackground(u"trayer"_s, kTrayerArgs);
    if (trayer && !session.x().waitUntil([&] { return session.x().trayManager() != 0; }, 10000))
        return nullptr;
    return trayer;
}

// The host crashes: gone at once, without a word.
bool killTrayer(XSession &session, QProcess *trayer)
{
    trayer->kill();
    trayer->waitForFinished(5000);
    return session.x().waitUntil([&] { return session.x().trayManager() == 0; }, 5000);
}

} // namespace

class TestReach : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutATrayTheWindowWaitsInTheTaskbar();
    void aHotkeyThatDoesNotWorkLeavesTheIcon_data();
    void aHotkeyThatDoesNotWorkLeavesTheIcon();
    void theTrayHostLeavingLeavesTheWindowReachable_data();
    void theTrayHostLeavingLeavesTheWindowReachable();
    void aBoxGoesAndComesBackWithItsWindow();
    void theShellsErrorBoxOpensOverTheWindow();
    void anUnusableLockFolderIsSaidAsSuch();
};

// The default hidden start on a desktop with no tray and no hotkey: the
// window is minimized to the taskbar, where the user finds it. A tray host
// that starts takes it to the tray; one that goes gives it back to the
// taskbar.
void TestReach::withoutATrayTheWindowWaitsInTheTaskbar()
{
    XSession session(XSession::WindowManager);
    QVERIFY2(session.isReady(), qPrintable(session.errorString()));
    XDisplay &x = session.x();
    QCOMPARE(x.trayManager(), Window(0));
    TavolinProcess tavolin(session);
    QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                             "AllowHotKey=0\n"
                             "SwitchKeybLayout=0\n"
                             "WaitForTime=0\n"));
    QVERIFY(tavolin.start());

    Window window = 0;
    const bool iconic = x.waitUntil(
        [&] {
            window = mainWindow(x, tavolin.pid());
            // The window manager sets WM_STATE and _NET_WM_STATE one after the other.
            return window && x.wmState(window) == 3 && managedWindows(x).contains(window) &&
                   x.info(window).netWmState.contains(u"_NET_WM_STATE_HIDDEN"_s);
        },
        10000);
    QVERIFY2(iconic,
             qPrintable(u"window %1, WM_STATE %2, _NET_WM_STATE %3"_s.arg(window)
                            .arg(window ? x.wmState(window) : -1)
                            .arg(window ? x.info(window).netWmState.join(u' ') : QString()) +
                        said(tavolin)));
    QVERIFY(tavolin.isRunning());

    // A tray host starts: the window goes to the tray, out of the taskbar,
    // with its icon.
    QProcess *trayer = startTrayer(session);
    QVERIFY(trayer);
    Window icon = shownTrayIcon(x, tavolin.pid());
    QVERIFY2(icon != 0, qPrintable(said(tavolin)));
    QVERIFY2(x.waitUntil([&] { return !inTaskbar(x, window); }, 5000), qPrintable(said(tavolin)));
    QVERIFY(x.mapState(window) != MapState::Viewable);

    // The tray host goes (the panel crashes): the window comes back to the
    // taskbar at once, iconic, where the user finds it.
    QVERIFY(killTrayer(session, trayer));
    QVERIFY2(x.waitUntil([&] { return inTaskbar(x, window) && x.wmState(window) == 3; }, 5000),
             qPrintable(u"WM_STATE %1"_s.arg(x.wmState(window)) + said(tavolin)));

    // And back to the tray when a host returns.
    trayer = startTrayer(session);
    QVERIFY(trayer);
    icon = shownTrayIcon(x, tavolin.pid());
    QVERIFY2(icon != 0, qPrintable(said(tavolin)));
    QVERIFY2(x.waitUntil([&] { return !inTaskbar(x, window); }, 5000), qPrintable(said(tavolin)));
    QVERIFY(tavolin.isRunning());

    // And the first click on the icon brings it back, not iconic, with the
    // focus (the window manager has kept it since the Esc).
    QVERIFY(session.click(icon, 1));
    QVERIFY2(x.waitForViewable(window), qPrintable(said(tavolin)));
    QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
    tavolin.sendTerm();
    QCOMPARE(tavolin.waitForExit(), std::optional<int>(0));
}

// A tray is there, "Show icon in system tray" is off, and the hotkey does not
// work (another client holds it, or "Open on hotkey" is off): hidden at the
// start, the window keeps its icon, which brings it back.
void TestReach::aHotkeyThatDoesNotWorkLeavesTheIcon_data()
{
    QTest::addColumn<bool>("heldElsewhere");
    QTest::addColumn<QByteArray>("allowHotKey");
    QTest::newRow("held by another client") << true << QByteArray("1");
    QTest::newRow("Open on hotkey off") << false << QByteArray("0");
}

void TestReach::aHotkeyThatDoesNotWorkLeavesTheIcon()
{
    QFETCH(bool, heldElsewhere);
    QFETCH(QByteArray, allowHotKey);
    XSession session(XSession::WindowManager);
    QVERIFY2(session.isReady(), qPrintable(session.errorString()));
    XDisplay &x = session.x();
    QVERIFY(startTrayer(session));
    if (heldElsewhere)
        QVERIFY(holdCtrlAltQ(x));
    TavolinProcess tavolin(session);
    QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                             "ShowIconInSysTraySwitch=0\n"
                             "AllowHotKey=" +
                             allowHotKey +
                             "\n"
                             "HotKey=Ctrl+Alt+Q\n"
                             "SwitchKeybLayout=0\n"
                             "WaitForTime=0\n"));
    QVERIFY(tavolin.start());
    const Window icon = shownTrayIcon(x, tavolin.pid());
    QVERIFY2(icon != 0, qPrintable(u"no way back"_s + said(tavolin)));
    QVERIFY(session.click(icon, 1));
    const Window window = tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(said(tavolin)));
    QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
    tavolin.sendTerm();
    QCOMPARE(tavolin.waitForExit(), std::optional<int>(0));
}

// The tray host goes while the window is shown, behind a box of its own,
// hidden in the tray (withdrawn), parked by a window manager that keeps a
// hidden window (JWM, Xfwm4), or minimized to the taskbar while an item is
// being edited. Each time the window ends reachable: a shown one stays, and
// the next hide goes to the taskbar; a hidden one with a working hotkey
// comes back on the hotkey; one without comes to the taskbar at once, from
// where the taskbar's activation brings it back with the focus.
void TestReach::theTrayHostLeavingLeavesTheWindowReachable_data()
{
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<QString>("hotkey"); // "none", "works", "held" (by another client)
    QTest::addColumn<QString>("where");
    QTest::newRow("shown") << u"openbox"_s << u"none"_s << u"shown"_s;
    QTest::newRow("behind a box") << u"openbox"_s << u"none"_s << u"box"_s;
    QTest::newRow("hidden") << u"openbox"_s << u"none"_s << u"hidden"_s;
    QTest::newRow("parked, JWM") << u"jwm"_s << u"works"_s << u"parked"_s;
    QTest::newRow("parked, Xfwm4") << u"xfwm4"_s << u"works"_s << u"parked"_s;
    // The hotkey does not work: the icon is the way back, and the window
    // parks with it all the same.
    QTest::newRow("parked, JWM, hotkey held elsewhere") << u"jwm"_s << u"held"_s << u"parked"_s;
    QTest::newRow("parked, Xfwm4, hotkey held elsewhere") << u"xfwm4"_s << u"held"_s << u"parked"_s;
    QTest::newRow("minimized while editing") << u"openbox"_s << u"none"_s << u"editing"_s;
    QTest::newRow("minimized while editing, JWM") << u"jwm"_s << u"works"_s << u"editing"_s;
    QTest::newRow("minimized while editing, Xfwm4") << u"xfwm4"_s << u"works"_s << u"editing"_s;
}

void TestReach::theTrayHostLeavingLeavesTheWindowReachable()
{
    QFETCH(QString, windowManager);
    QFETCH(QString, hotkey);
    QFETCH(QString, where);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    XSession session(underWindowManager(windowManager, folder.path()));
    QVERIFY2(session.isReady(), qPrintable(session.errorString()));
    XDisplay &x = session.x();
    QProcess *trayer = startTrayer(session);
    QVERIFY(trayer);
    if (hotkey == u"held")
        QVERIFY(holdCtrlAltQ(x));
    TavolinProcess tavolin(session);
    QByteArray ini = kShown + (hotkey == u"none" ? QByteArray("AllowHotKey=0\n") : kCtrlAltQ);
    if (where == u"editing")
        ini += TavolinProcess::recorderItem("ab", "one");
    QVERIFY(tavolin.writeIni(ini));
    QVERIFY(tavolin.start());
    const Window window = tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(said(tavolin)));
    QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
    const auto states = [&]() -> QString {
        return u"WM_STATE %1, _NET_WM_STATE %2, map state %3"_s.arg(x.wmState(window))
                   .arg(x.info(window).netWmState.join(u' '))
                   .arg(int(x.mapState(window))) +
               said(tavolin);
    };
    // Iconic in the taskbar, and the taskbar's activation brings it back with
    // the focus.
    const auto backFromTheTaskbar = [&] {
        if (!x.waitUntil([&] { return inTaskbar(x, window) && x.wmState(window) == 3; }, 5000))
            return false;
        return session.xdotool({u"windowactivate"_s, QString::number(window)}).ok() &&
               x.waitForViewable(window) &&
               x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000);
    };

    Window box = 0;
    if (where == u"box") {
        QVERIFY(session.key(window, {u"alt+a"_s}));
        box = tavolin.waitForWindow(u"Not all filled"_s);
        QVERIFY2(box, qPrintable(said(tavolin)));
    } else if (where == u"hidden" || where == u"parked") {
        QVERIFY(session.key(window, {u"Escape"_s}));
        QVERIFY(shownTrayIcon(x, tavolin.pid()) != 0);
        QVERIFY(x.waitUntil([&] { return !inTaskbar(x, window); }, 5000));
        if (where == u"parked") {
            // Kept by the window manager, iconic, out of the taskbar.
            QVERIFY2(x.waitUntil([&] { return x.wmState(window) == 3; }, 5000),
                     qPrintable(states()));
            QVERIFY(managedWindows(x).contains(window));
        }
        // The panel crashes some time later, when the hide is long over.
        x.waitUntil([] { return false; }, 1000);
    } else if (where == u"editing") {
        // The list's first row taken into the editor ("&Change"), and the
        // window minimized by the user: it waits in the taskbar.
        QVERIFY(session.key(window, {u"Tab"_s, u"Tab"_s, u"Tab"_s, u"space"_s, u"alt+c"_s}));
        // A "]" in the code is refused at "&Update", which only the editing
        // offers: the box says that the editing has begun ("&Change" clicks
        // a moment after its key).
        Window refusal = 0;
        for (int attempt = 0; attempt < 10 && !refusal; ++attempt) {
            QVERIFY(x.tapKey(u"bracketright"_s));
            QVERIFY(x.tapKey(u"u"_s, {u"Alt_L"_s}));
            refusal = tavolin.waitForOwnedWindow(0, 500);
        }
        QVERIFY2(refusal, qPrintable(u"the item is not being edited"_s + said(tavolin)));
        QVERIFY(session.key(refusal, {u"Return"_s}));
        QVERIFY(x.waitUntil([&] { return x.mapState(refusal) != MapState::Viewable; }, 5000));
        QVERIFY(session.xdotool({u"windowminimize"_s, QString::number(window)}).ok());
        QVERIFY2(x.waitUntil([&] { return inTaskbar(x, window) && x.wmState(window) == 3; }, 5000),
                 qPrintable(states()));
        QVERIFY(x.mapState(window) != MapState::Viewable);
        x.waitUntil([] { return false; }, 500);
    }

    QVERIFY(killTrayer(session, trayer));
    if (where == u"hidden" || (where == u"parked" && hotkey == u"held")) {
        // No other way back: to the taskbar at once.
        QVERIFY2(backFromTheTaskbar(), qPrintable(states()));
        QVERIFY(tavolin.isRunning());
        return;
    }
    if (where == u"parked") {
        // The hotkey works: the window stays out of sight, and out of the
        // taskbar, until it is pressed.
        x.waitUntil([] { return false; }, 300);
        QVERIFY2(x.mapState(window) != MapState::Viewable && !inTaskbar(x, window),
                 qPrintable(states()));
        QVERIFY(x.tapKey(u"q"_s, {u"Control_L"_s, u"Alt_L"_s}));
        QVERIFY2(x.waitForViewable(window), qPrintable(states()));
        QVERIFY2(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000),
                 qPrintable(states()));
        QCOMPARE(x.wmState(window), 1);
        QVERIFY(tavolin.isRunning());
        return;
    }
    if (where == u"editing") {
        // Still in the taskbar; back from there, still editing: the code
        // typed anew goes into the item, which "&Update" stores.
        x.waitUntil([] { return false; }, 300);
        QVERIFY2(backFromTheTaskbar(), qPrintable(states()));
        QVERIFY(x.tapKey(u"a"_s, {u"Control_L"_s}));
        for (const QString &key : {u"a"_s, u"b"_s, u"x"_s})
            QVERIFY(x.tapKey(key));
        QVERIFY(x.tapKey(u"u"_s, {u"Alt_L"_s}));
        QVERIFY(x.tapKey(u"x"_s, {u"Alt_L"_s})); // "E&xit" saves and ends
        QCOMPARE(tavolin.waitForExit(), std::optional<int>(0));
        const QByteArray saved = tavolin.readIni();
        QVERIFY2(saved.contains("[abx]") && !saved.contains("[ab]"), saved.constData());
        return;
    }
    // Shown, it stays as it was.
    x.waitUntil([] { return false; }, 300);
    QCOMPARE(x.mapState(window), MapState::Viewable);
    if (box) {
        QCOMPARE(x.mapState(box), MapState::Viewable);
        QVERIFY(session.key(box, {u"Return"_s}));
        QVERIFY(x.waitUntil([&] { return x.mapState(box) != MapState::Viewable; }, 5000));
    }
    // Left with Esc, it waits in the taskbar: nothing else would bring it back.
    QVERIFY(session.key(window, {u"Escape"_s}));
    QVERIFY2(backFromTheTaskbar(), qPrintable(states()));
    QVERIFY(tavolin.isRunning());
}

// A message box open while the window goes to the tray goes with it, and
// comes back with it, above it and with the keyboard.
void TestReach::aBoxGoesAndComesBackWithItsWindow()
{
    XSession session(XSession::Desktop);
    QVERIFY2(session.isReady(), qPrintable(session.errorString()));
    XDisplay &x = session.x();
    TavolinProcess tavolin(session);
    QVERIFY(tavolin.writeIni(kShown + "AlwaysOnTop=1\n"));
    QVERIFY(tavolin.start());
    const Window window = tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(said(tavolin)));

    // "Add new" with empty fields: "Not all filled".
    QVERIFY(session.key(window, {u"alt+a"_s}));
    const Window box = tavolin.waitForWindow(u"Not all filled"_s);
    QVERIFY2(box, qPrintable(said(tavolin)));
    QCOMPARE(x.info(box).transientFor, window);
    QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(box, x.inputFocus()); }, 5000));
    QVERIFY(stackedAbove(x, box, window));

    // The user switches to another program: the window hides, and the box too.
    const Window other = x.createOtherWindow();
    QVERIFY(other);
    QVERIFY(session.focusWindow(other));
    QVERIFY2(x.waitForNotViewable(window), qPrintable(said(tavolin)));
    QVERIFY2(x.waitForNotViewable(box), "the box stayed on the screen without its window");

    // The icon brings both back, the box still open, on top, with the keyboard.
    const Window icon = shownTrayIcon(x, tavolin.pid());
    QVERIFY(icon);
    QVERIFY(session.click(icon, 1));
    QVERIFY2(x.waitForViewable(window), qPrintable(said(tavolin)));
    QVERIFY2(x.waitForViewable(box), "the box did not come back with its window");
    QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(box, x.inputFocus()); }, 5000));
    QVERIFY(stackedAbove(x, box, window));

    // Answered, it goes; the window stays.
    QVERIFY(session.key(box, {u"Return"_s}));
    QVERIFY(x.waitUntil([&] { return x.mapState(box) != MapState::Viewable; }, 5000));
    QCOMPARE(x.mapState(window), MapState::Viewable);
    QVERIFY(tavolin.isRunning());
}

// A typed name that opens nothing: the shell layer's box opens over the
// window that stays on top of everything, and has the keyboard.
void TestReach::theShellsErrorBoxOpensOverTheWindow()
{
    XSession session(XSession::Desktop);
    QVERIFY2(session.isReady(), qPrintable(session.errorString()));
    XDisplay &x = session.x();
    TavolinProcess tavolin(session);
    QVERIFY(tavolin.writeIni(kShown + "AlwaysOnTop=1\n"));
    QVERIFY(tavolin.start());
    const Window window = tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(said(tavolin)));
    QVERIFY(x.info(window).netWmState.contains(u"_NET_WM_STATE_ABOVE"_s));

    QVERIFY(session.typeText(window, u"nosuchprogram-e2e"_s));
    QVERIFY(session.key(window, {u"Return"_s}));
    Window box = 0;
    QVERIFY2(
        x.waitUntil(
            [&] {
                for (Window w : x.findWindows({u"Tavolin"_s, QString(), tavolin.pid(), false})) {
                    if (w != window && x.mapState(w) == MapState::Viewable &&
                        !x.info(w).overrideRedirect)
                        box = w;
                }
                return box != 0;
            },
            10000),
        qPrintable(said(tavolin)));
    QCOMPARE(x.info(box).transientFor, window);
    QVERIFY2(stackedAbove(x, box, window), "the box opened behind the window");
    QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(box, x.inputFocus()); }, 5000));

    QVERIFY(session.key(box, {u"Return"_s}));
    QVERIFY(x.waitUntil([&] { return x.mapState(box) != MapState::Viewable; }, 5000));
    QVERIFY(tavolin.isRunning());
}

// No copy runs, but the lock folder (the fallback under the temp folder)
// is open to others: the program says what is wrong and ends with 1, and
// does not claim that another copy runs.
void TestReach::anUnusableLockFolderIsSaidAsSuch()
{
    XSession session(XSession::WindowManager);
    QVERIFY2(session.isReady(), qPrintable(session.errorString()));
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString folder = tmp.path() + u"/tavolin-"_s + QString::number(::getuid());
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    TavolinProcess tavolin(session);
    QProcessEnvironment env = tavolin.environment();
    env.remove(u"XDG_RUNTIME_DIR"_s);
    env.insert(u"TMPDIR"_s, tmp.path());
    tavolin.setEnvironment(env);
    QVERIFY(tavolin.start());

    const Window box = tavolin.waitForWindow(u"tavolin"_s);
    QVERIFY2(box, qPrintable(said(tavolin)));
    QVERIFY(session.key(box, {u"Return"_s}));
    QCOMPARE(tavolin.waitForExit(), std::optional<int>(1));
    const QString err = QString::fromLocal8Bit(tavolin.standardError());
    QVERIFY2(err.contains(folder), qPrintable(err));
    QVERIFY2(!err.contains(u"another instance"_s, Qt::CaseInsensitive), qPrintable(err));
    QCOMPARE(session.x().findWindows({u"Tavolin"_s, QString(), tavolin.pid(), false}).size(), 0);
}

QTEST_GUILESS_MAIN(TestReach)
#include "tst_reach_e2e.moc"
