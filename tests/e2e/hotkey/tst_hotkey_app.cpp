// The open hotkey in the real program on a private desktop: a hidden start
// comes up on the combination with the focus in the code field, and a
// combination another client holds is reported at "Apply".
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

using namespace E2E;

namespace {

// True when this connection got the passive grab (nobody else holds it).
bool grabKey(XDisplay &x, const char *keysym, quint16 modifiers)
{
    xcb_generic_error_t *e = xcb_request_check(
        x.connection(), xcb_grab_key_checked(x.connection(), 1, x.root(), modifiers,
                                             x.keycodeFor(QString::fromLatin1(keysym)),
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(e);
    return e == nullptr;
}

// True when another client holds the grab. A probe that gets it lets it go at
// once, so that it never takes the combination from the program under test.
bool heldByAnotherClient(XDisplay &x, const char *keysym, quint16 modifiers)
{
    if (!grabKey(x, keysym, modifiers))
        return true;
    xcb_ungrab_key(x.connection(), x.keycodeFor(QString::fromLatin1(keysym)), x.root(), modifiers);
    std::free(
        xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr));
    return false;
}

// The same by key code, for a key that the program is not about to grab:
// a probe would take it from the program.
bool keyHeldByAnotherClient(XDisplay &x, KeyCode key, quint16 modifiers)
{
    xcb_generic_error_t *e = xcb_request_check(
        x.connection(), xcb_grab_key_checked(x.connection(), 1, x.root(), modifiers, key,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(e);
    if (e)
        return true;
    xcb_ungrab_key(x.connection(), key, x.root(), modifiers);
    std::free(
        xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr));
    return false;
}

// Ctrl+Alt and a key by its code, through XTest: the group stays as it is.
bool pressCtrlAlt(XDisplay &x, KeyCode key)
{
    const KeyCode control = x.keycodeFor(QStringLiteral("Control_L"));
    const KeyCode alt = x.keycodeFor(QStringLiteral("Alt_L"));
    return control && alt && x.fakeKey(control, true) && x.fakeKey(alt, true) &&
           x.fakeKey(key, true) && x.fakeKey(key, false) && x.fakeKey(alt, false) &&
           x.fakeKey(control, false);
}

QList<Window> windowsTitledTavolin(XDisplay &x, qint64 pid);

// Presses Ctrl+Alt+key until the main window shows: the program grabs the key
// again only once it has heard of the new group or keymap. 0 when it never shows.
Window openWithCtrlAlt(XDisplay &x, const TavolinProcess &tavolin, KeyCode key)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!pressCtrlAlt(x, key))
            return 0;
        Window shown = 0;
        x.waitUntil(
            [&] {
                const QList<Window> windows = windowsTitledTavolin(x, tavolin.pid());
                shown = windows.isEmpty() ? 0 : windows.first();
                return shown != 0;
            },
            250);
        if (shown)
            return shown;
    }
    return 0;
}

// WM_HINTS say the window takes the focus (no input field: it does).
bool takesFocus(XDisplay &x, Window w)
{
    const QByteArray hints = x.property(w, "WM_HINTS");
    if (hints.size() < 8)
        return true;
    quint32 flags = 0, input = 0;
    std::memcpy(&flags, hints.constData(), 4);
    std::memcpy(&input, hints.constData() + 4, 4);
    return !(flags & 1) || input != 0;
}

// The rows of a test under a window manager of each way of hiding: one that
// the window is withdrawn from, and two that keep it parked.
void hidingWindowManagers()
{
    QTest::addColumn<QStringList>("windowManager");
    QTest::newRow("openbox, withdrawn")
        << QStringList{QStringLiteral("openbox"), QStringLiteral("--sm-disable")};
    QTest::newRow("JWM, parked") << QStringList{QStringLiteral("jwm")};
    QTest::newRow("Xfwm4, parked")
        << QStringList{QStringLiteral("xfwm4"), QStringLiteral("--compositor=off")};
}

// A desktop with a tray host under the window manager that `command` starts.
XSession::Options desktopUnder(const QStringList &command)
{
    XSession::Options options;
    options.windowManager = true;
    options.windowManagerCommand = command;
    options.trayHost = true;
    return options;
}

// The options of a hidden start whose hotkey is Ctrl+Alt+Q.
const QByteArray kCtrlAltQ = "AllowHotKey=1\nHotKey=Ctrl+Alt+Q\n";

// The program started hidden, with the hotkey Ctrl+Alt+Q, in a session of
// its own.
struct HiddenStart
{
    XSession session;
    TavolinProcess tavolin{session};

    explicit HiddenStart(const XSession::Options &options) : session(options) {}
    bool run()
    {
        return session.isReady() && tavolin.startHidden(TavolinProcess::settings(kCtrlAltQ));
    }
    QString why()
    {
        return session.isReady() ? QString::fromLocal8Bit(tavolin.standardError())
                                 : session.errorString();
    }
};

// Starts the program hidden with Ctrl+Alt+Q as its hotkey and one item, `code`,
// that starts the recorder with `param`, its launches noted in `records`; true
// once its tray icon is up.
bool startWithRecorderItem(TavolinProcess &tavolin, const QString &records, const QByteArray &code,
                           const QByteArray &param)
{
    // The default start is hidden; the code field types in the layout it finds.
    return tavolin.recordLaunchesIn(records) &&
           tavolin.startHidden(TavolinProcess::settings(
               kCtrlAltQ, TavolinProcess::recorderItem(code, "\"" + param + "\"")));
}

// Another program's window on a connection of its own, which notes the keys
// pressed in it.
class KeyCountingWindow
{
public:
    explicit KeyCountingWindow(const QString &display)
        : m_conn(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_conn))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        window = xcb_generate_id(m_conn);
        const quint32 mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, window, screen->root, 20, 20, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        const char name[] = "Other program";
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, sizeof name - 1, name);
        xcb_map_window(m_conn, window);
        xcb_flush(m_conn);
    }
    ~KeyCountingWindow() { xcb_disconnect(m_conn); }
    KeyCountingWindow(const KeyCountingWindow &) = delete;
    KeyCountingWindow &operator=(const KeyCountingWindow &) = delete;

    // How many of the presses that reached the window so far were of `keys`.
    int presses(const QList<KeyCode> &keys)
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                m_pressed.append(reinterpret_cast<xcb_key_press_event_t *>(event)->detail);
            std::free(event);
        }
        int count = 0;
        for (KeyCode key : m_pressed)
            count += keys.contains(key) ? 1 : 0;
        return count;
    }

    Window window = 0;

private:
    xcb_connection_t *m_conn;
    QList<KeyCode> m_pressed;
};

// Ctrl+Alt+Q, then a, b, c and Return, sent in one go with no wait between
// them: a quick typist, a macro key.
bool burst(XDisplay &x)
{
    return x.burst(
        {QStringLiteral("Control_L"), QStringLiteral("Alt_L")}, QStringLiteral("q"),
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("Return")});
}

QList<Window> windowsTitledTavolin(XDisplay &x, qint64 pid)
{
    QList<Window> shown;
    for (Window w : x.findWindows({QStringLiteral("Tavolin"), QString(), pid, false})) {
        if (x.mapState(w) == MapState::Viewable)
            shown.append(w);
    }
    return shown;
}

} // namespace

class TestHotkeyApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The hotkey and a code typed at once after it, with no pause: every key
    // reaches the code field, and the item starts, at the first summon after
    // a hidden start and after an Esc (which withdraws the window, or parks
    // it, as the window manager needs). The program that had the focus gets
    // none of the keys.
    void aBurstAfterTheHotkeyReachesTheCodeField_data() { hidingWindowManagers(); }
    void aBurstAfterTheHotkeyReachesTheCodeField()
    {
        QFETCH(QStringList, windowManager);
        XSession session(desktopUnder(windowManager));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        const QString records = session.home() + QStringLiteral("/records");
        TavolinProcess tavolin(session);
        QVERIFY2(startWithRecorderItem(tavolin, records, "abc", "burst"),
                 tavolin.standardError().constData());

        // The modifiers go down before the hotkey is one: they are the other
        // program's. The key of the hotkey and what follows are not.
        QList<KeyCode> typed;
        for (const char *name : {"q", "a", "b", "c", "Return"})
            typed << x.keycodeFor(QString::fromLatin1(name));
        KeyCountingWindow other(session.display());
        QVERIFY(other.window != 0);
        QVERIFY(x.waitForViewable(other.window));
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(session.focusWindow(other.window));
            QVERIFY(burst(x));
            QList<Record> found;
            const bool started = x.waitUntil(
                [&] {
                    found = Recorder::read(records);
                    return found.size() >= round;
                },
                10000);
            QVERIFY2(started,
                     qPrintable(QStringLiteral("round %1: %2 launches, %3 keys to the other "
                                               "program, focus in the window %4; %5")
                                    .arg(round)
                                    .arg(found.size())
                                    .arg(other.presses(typed))
                                    .arg(x.isSameOrAncestor(tavolin.waitForMainWindow(100),
                                                            x.inputFocus()))
                                    .arg(QString::fromLocal8Bit(tavolin.standardError()))));
            QCOMPARE(found.last().arguments, QStringList{QStringLiteral("burst")});
            QCOMPARE(other.presses(typed), 0);
            if (round == 1) {
                // The launch hid the window; shown again and left with Esc, the
                // next burst meets a window hidden by Esc.
                QVERIFY(x.waitUntil(
                    [&] { return windowsTitledTavolin(x, tavolin.pid()).isEmpty(); }, 5000));
                // JWM leaves the focus on nothing for a moment when the window
                // goes, and a key then reaches no grab at all; the program
                // gives the root the focus at once. The user's next press
                // comes after that.
                QVERIFY(x.waitUntil([&] { return x.inputFocus() != 0; }, 5000));
                QVERIFY(pressCtrlAlt(x, x.keycodeFor(QStringLiteral("q"))));
                const Window window = tavolin.waitForMainWindow();
                QVERIFY(window != 0);
                QVERIFY(
                    x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
                QVERIFY(x.tapKey(QStringLiteral("Escape")));
                QVERIFY(x.waitUntil(
                    [&] { return windowsTitledTavolin(x, tavolin.pid()).isEmpty(); }, 5000));
            }
        }
        QCOMPARE(other.presses(typed), 0);
    }

    // "Always on top" holds for the window the hotkey brings back after an
    // Esc as for the one it first showed, and a window not kept on top is
    // not put there: the window manager forgets a withdrawn window's states.
    void theHotkeyKeepsAlwaysOnTopAsSet_data()
    {
        QTest::addColumn<QStringList>("windowManager");
        QTest::addColumn<bool>("onTop");
        const QStringList openbox{QStringLiteral("openbox"), QStringLiteral("--sm-disable")};
        const QStringList jwm{QStringLiteral("jwm")};
        QTest::newRow("openbox, on top") << openbox << true;
        QTest::newRow("openbox, not on top") << openbox << false;
        QTest::newRow("IceWM, on top") << QStringList{QStringLiteral("icewm")} << true;
        QTest::newRow("JWM, on top") << jwm << true;
        QTest::newRow("JWM, not on top") << jwm << false;
    }
    void theHotkeyKeepsAlwaysOnTopAsSet()
    {
        QFETCH(QStringList, windowManager);
        QFETCH(bool, onTop);
        XSession session(desktopUnder(windowManager));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        TavolinProcess tavolin(session);
        QVERIFY2(tavolin.startHidden(TavolinProcess::settings(
                     kCtrlAltQ + (onTop ? "AlwaysOnTop=1\n" : "AlwaysOnTop=0\n"))),
                 tavolin.standardError().constData());
        const KeyCode q = x.keycodeFor(QStringLiteral("q"));
        const quint32 above = x.atom("_NET_WM_STATE_ABOVE");
        const auto isAbove = [&](Window w) {
            const QByteArray states = x.property(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
            for (qsizetype i = 0; i + 4 <= states.size(); i += 4) {
                quint32 state = 0;
                std::memcpy(&state, states.constData() + i, 4);
                if (state == above)
                    return true;
            }
            return false;
        };
        for (const char *show : {"first show", "after an Esc", "after a second Esc"}) {
            const Window window = openWithCtrlAlt(x, tavolin, q);
            QVERIFY2(window != 0, show);
            QVERIFY2(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000),
                     show);
            // The window manager sets the states it keeps as it manages the
            // window: a moment is left for it.
            x.waitUntil([&] { return isAbove(window) != onTop; }, 300);
            QVERIFY2(isAbove(window) == onTop, show);
            QVERIFY(x.tapKey(QStringLiteral("Escape")));
            QVERIFY(x.waitUntil([&] { return windowsTitledTavolin(x, tavolin.pid()).isEmpty(); },
                                5000));
            // Qt tells the application it is inactive a while after its window
            // lost the focus: a press before then may see the window go again.
            x.waitUntil([] { return false; }, 500);
        }
    }

    // Hidden on one desktop (parked or withdrawn), the window comes to the
    // desktop the user is on when the hotkey is pressed there, with the
    // focus; and again after that.
    void theHotkeyBringsTheWindowToTheCurrentDesktop_data() { hidingWindowManagers(); }
    void theHotkeyBringsTheWindowToTheCurrentDesktop()
    {
        QFETCH(QStringList, windowManager);
        HiddenStart start(desktopUnder(windowManager));
        QVERIFY2(start.run(), qPrintable(start.why()));
        XSession &session = start.session;
        XDisplay &x = session.x();
        TavolinProcess &tavolin = start.tavolin;
        const KeyCode q = x.keycodeFor(QStringLiteral("q"));
        const auto desktopOf = [&](Window w) { return x.cardinal(w, "_NET_WM_DESKTOP"); };
        const auto anyMainWindow = [&] {
            const QList<Window> all =
                x.findWindows({QStringLiteral("Tavolin"), QString(), tavolin.pid(), false});
            return all.isEmpty() ? Window(0) : all.first();
        };
        for (const int desktop : {0, 1, 2}) {
            QVERIFY(
                session.xdotool({QStringLiteral("set_desktop"), QString::number(desktop)}).ok());
            QVERIFY(x.waitUntil(
                [&] { return x.cardinal(x.root(), "_NET_CURRENT_DESKTOP") == quint32(desktop); },
                5000));
            // A window manager finishes a switch of desktops a moment after it
            // says it (Xfwm4 moves its windows then): a user's press comes
            // later.
            x.waitUntil([] { return false; }, 300);
            QVERIFY(pressCtrlAlt(x, q));
            Window window = 0;
            QVERIFY2(x.waitUntil(
                         [&] {
                             const QList<Window> shown = windowsTitledTavolin(x, tavolin.pid());
                             window = shown.isEmpty() ? 0 : shown.first();
                             return window != 0;
                         },
                         5000),
                     qPrintable(QStringLiteral("desktop %1, the window's WM_STATE %2, on "
                                               "desktop %3, map state %4")
                                    .arg(desktop)
                                    .arg(x.wmState(anyMainWindow()))
                                    .arg(desktopOf(anyMainWindow()))
                                    .arg(int(x.mapState(anyMainWindow())))));
            QCOMPARE(desktopOf(window), quint32(desktop));
            QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
            QVERIFY(x.tapKey(QStringLiteral("Escape")));
            QVERIFY(x.waitUntil([&] { return windowsTitledTavolin(x, tavolin.pid()).isEmpty(); },
                                5000));
        }
    }

    // The window manager is replaced while the window is parked with it
    // (JWM goes, IceWM comes): the window stays reachable, and under the new
    // one it hides as that one needs (withdrawn) and comes back on the hotkey.
    void aWindowManagerReplacedLeavesTheWindowReachable()
    {
        XSession::Options options;
        options.trayHost = true;
        XSession session(options);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        QProcess *jwm = session.startBackground(QStringLiteral("jwm"), {});
        QVERIFY(jwm);
        QVERIFY(x.waitUntil([&] { return x.windowManagerCheck() != 0; }, 10000));
        TavolinProcess tavolin(session);
        QVERIFY2(tavolin.startHidden(TavolinProcess::settings(kCtrlAltQ)),
                 tavolin.standardError().constData());
        const KeyCode q = x.keycodeFor(QStringLiteral("q"));
        const auto summon = [&] {
            Window shown = 0;
            x.waitUntil(
                [&] {
                    if (!pressCtrlAlt(x, q))
                        return false;
                    const QList<Window> windows = windowsTitledTavolin(x, tavolin.pid());
                    shown = windows.isEmpty() ? 0 : windows.first();
                    return shown != 0 &&
                           x.waitUntil([&] { return x.isSameOrAncestor(shown, x.inputFocus()); },
                                       1000);
                },
                10000);
            return shown;
        };
        Window window = summon();
        QVERIFY2(window, tavolin.standardError().constData());
        QVERIFY(x.tapKey(QStringLiteral("Escape")));
        QVERIFY(x.waitUntil([&] { return x.wmState(window) == 3; }, 5000)); // parked

        const Window oldCheck = x.windowManagerCheck();
        jwm->kill();
        jwm->waitForFinished(5000);
        QVERIFY(session.startBackground(QStringLiteral("icewm"), {}));
        QVERIFY(x.waitUntil(
            [&] { return x.windowManagerCheck() != 0 && x.windowManagerCheck() != oldCheck; },
            10000));
        x.waitUntil([] { return false; }, 500);

        window = summon();
        QVERIFY2(window, tavolin.standardError().constData());
        QVERIFY(x.tapKey(QStringLiteral("Escape")));
        // IceWM would offer an iconic window in its Alt+Tab: withdrawn there.
        QVERIFY(x.waitUntil([&] { return x.mapState(window) != MapState::Viewable; }, 5000));
        QVERIFY(x.waitUntil([&] { return x.wmState(window) == 0; }, 5000));
        QVERIFY2(summon(), tavolin.standardError().constData());
        QVERIFY(tavolin.isRunning());
    }

    void hotkeyBringsUpTheHiddenWindowReadyForACode()
    {
        XSession session(XSession::Desktop, QStringLiteral("us,ru,de"));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        const QString records = session.home() + QStringLiteral("/records");
        TavolinProcess tavolin(session);
        QVERIFY2(startWithRecorderItem(tavolin, records, "ab", "opened-by-hotkey"),
                 tavolin.standardError().constData());
        QVERIFY(windowsTitledTavolin(x, tavolin.pid()).isEmpty());

        const Window other = x.createOtherWindow();
        QVERIFY(other != 0);
        QVERIFY(session.focusWindow(other));
        QVERIFY(x.isSameOrAncestor(other, x.inputFocus()));

        QVERIFY(session.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+q")}).ok());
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
        QCOMPARE(found.first().arguments, QStringList{QStringLiteral("opened-by-hotkey")});
    }

    // Hidden with Esc, the window stays with a window manager that keeps it
    // out of reach, so that the hotkey brings it back without its being
    // managed anew: iconic, skipped by the taskbar and the pager, refusing
    // the focus. Under one whose switcher would offer it all the same, it is
    // withdrawn. Either way the window manager's Alt+Tab passes it by, and
    // the hotkey brings it back as an ordinary window with the focus. Twice,
    // so that a window that came back hides again as the first time.
    void aHiddenWindowIsOutOfReachUntilTheHotkey_data()
    {
        QTest::addColumn<QStringList>("windowManager");
        QTest::addColumn<bool>("parks");
        // Openbox animates the return of an iconic window (painted some 160 ms
        // late): the window is withdrawn there.
        QTest::newRow("openbox") << QStringList{QStringLiteral("openbox"),
                                                QStringLiteral("--sm-disable")}
                                 << false;
        QTest::newRow("JWM") << QStringList{QStringLiteral("jwm")} << true;
        QTest::newRow("Xfwm4") << QStringList{QStringLiteral("xfwm4"),
                                              QStringLiteral("--compositor=off")}
                               << true;
        QTest::newRow("IceWM") << QStringList{QStringLiteral("icewm")} << false;
    }
    void aHiddenWindowIsOutOfReachUntilTheHotkey()
    {
        QFETCH(QStringList, windowManager);
        QFETCH(bool, parks);
        HiddenStart start(desktopUnder(windowManager));
        QVERIFY2(start.run(), qPrintable(start.why()));
        XSession &session = start.session;
        XDisplay &x = session.x();
        TavolinProcess &tavolin = start.tavolin;
        const Window other = x.createOtherWindow();
        QVERIFY(other != 0);
        const QString skipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
        const QString skipPager = QStringLiteral("_NET_WM_STATE_SKIP_PAGER");

        Window window = 0;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(session.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+q")}).ok());
            window = tavolin.waitForMainWindow();
            QVERIFY2(window != 0, tavolin.standardError().constData());
            QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
            // Back on the screen, it is an ordinary window again.
            QCOMPARE(x.wmState(window), 1);
            QVERIFY(takesFocus(x, window));
            QVERIFY(!x.info(window).netWmState.contains(skipTaskbar));
            QVERIFY(!x.info(window).netWmState.contains(skipPager));

            QVERIFY(x.tapKey(QStringLiteral("Escape")));
            QVERIFY(x.waitForNotViewable(window));
            if (parks) {
                QVERIFY2(x.waitUntil(
                             [&] {
                                 const QStringList states = x.info(window).netWmState;
                                 return x.wmState(window) == 3 && states.contains(skipTaskbar) &&
                                        states.contains(skipPager);
                             },
                             5000),
                         qPrintable(x.info(window).netWmState.join(u' ')));
                QVERIFY(!takesFocus(x, window));
            } else {
                QVERIFY(x.waitUntil([&] { return x.wmState(window) == 0; }, 5000));
            }

            // The window manager's switcher passes it by.
            QVERIFY(session.focusWindow(other));
            QVERIFY(session.xdotool({QStringLiteral("key"), QStringLiteral("alt+Tab")}).ok());
            x.waitUntil([] { return false; }, 300);
            QCOMPARE(x.mapState(window), MapState::Unmapped);
            QVERIFY(!x.isSameOrAncestor(window, x.inputFocus()));
        }
        if (!parks)
            return;

        // Brought back by something else (a pager, a script): an ordinary
        // window again, that has the focus, and the icon goes as after a show.
        const Window icon = x.waitForTrayIcon(QStringLiteral("tavolin"), tavolin.pid());
        QVERIFY(icon != 0);
        QVERIFY(session.xdotool({QStringLiteral("windowactivate"), QString::number(window)}).ok());
        QVERIFY(x.waitForViewable(window));
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
        QVERIFY(x.waitUntil([&] { return takesFocus(x, window); }, 5000));
        QVERIFY(!x.info(window).netWmState.contains(skipTaskbar));
        QVERIFY(x.waitUntil([&] { return x.mapState(icon) != MapState::Viewable; }, 5000));
        QVERIFY(tavolin.isRunning());
    }

    // A combination read from the file is the key that the group in force
    // gives its letter, on two Latin layouts whose letters sit elsewhere. The
    // keys are named as the first group (us) names them.
    void aStoredHotkeyIsTheKeyTheGroupGivesIt_data()
    {
        QTest::addColumn<QString>("layouts");
        QTest::addColumn<QByteArray>("hotkey");
        QTest::addColumn<QString>("inUs");
        QTest::addColumn<QString>("inOther");
        QTest::newRow("us,de: Z") << QStringLiteral("us,de") << QByteArray("Ctrl+Alt+Z")
                                  << QStringLiteral("z") << QStringLiteral("y");
        QTest::newRow("us,fr: A") << QStringLiteral("us,fr") << QByteArray("Ctrl+Alt+A")
                                  << QStringLiteral("a") << QStringLiteral("q");
    }
    void aStoredHotkeyIsTheKeyTheGroupGivesIt()
    {
        QFETCH(QString, layouts);
        QFETCH(QByteArray, hotkey);
        QFETCH(QString, inUs);
        QFETCH(QString, inOther);
        XSession session(XSession::Desktop, layouts);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        const KeyCode usKey = x.keycodeFor(inUs);
        const KeyCode otherKey = x.keycodeFor(inOther);
        QVERIFY(usKey && otherKey && usKey != otherKey);
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "AllowHotKey=1\n"
                                 "HotKey=" +
                                 hotkey +
                                 "\n"
                                 "ExitOnESC=1\n"
                                 "MinimizeOnExit=1\n"
                                 "SwitchKeybLayout=0\n"
                                 "WaitForTime=0\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(x.waitForTrayIcon(QStringLiteral("tavolin"), tavolin.pid()) != 0,
                 tavolin.standardError().constData());
        const quint16 ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

        struct Step
        {
            const char *what;
            int group;
            KeyCode key, notKey;
        };
        const Step steps[] = {{"us", 0, usKey, otherKey},
                              {"the second group", 1, otherKey, usKey},
                              {"us again", 0, usKey, otherKey}};
        for (const Step &step : steps) {
            QVERIFY(x.lockGroup(step.group));
            const Window window = openWithCtrlAlt(x, tavolin, step.key);
            QVERIFY2(window != 0, step.what);
            // Grabbed again, so the key it had before is free.
            QVERIFY2(!keyHeldByAnotherClient(x, step.notKey, ctrlAlt), step.what);
            QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
            QVERIFY(x.tapKey(QStringLiteral("Escape")));
            QVERIFY(x.waitForNotViewable(window));
        }

        // A new keymap whose first group is the other layout.
        const QString other = layouts.section(QLatin1Char(','), 1);
        QVERIFY(session.run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), other}).ok());
        QVERIFY(x.lockGroup(0));
        const Window window = openWithCtrlAlt(x, tavolin, otherKey);
        QVERIFY(window != 0);
        QVERIFY(!keyHeldByAnotherClient(x, usKey, ctrlAlt));
    }

    // Captured in the field, the combination is the key pressed, with German
    // in force. The keys are named as the us group names them: German Z is
    // the us Y; German ß (which gives the us key's minus as its virtual key)
    // is not the key that gives German its minus.
    void aCapturedHotkeyIsTheKeyPressed_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("notPressed");
        QTest::newRow("German Z") << QStringLiteral("y") << QStringLiteral("z");
        QTest::newRow("German ß") << QStringLiteral("minus") << QStringLiteral("slash");
    }
    void aCapturedHotkeyIsTheKeyPressed()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, notPressed);
        XSession session(XSession::WindowManager, QStringLiteral("us,de"));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        const KeyCode key = x.keycodeFor(pressed);
        const KeyCode otherKey = x.keycodeFor(notPressed);
        QVERIFY(key && otherKey);
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "LoadMinimized=0\n"
                                 "AllowHotKey=1\n"
                                 "ExitOnESC=1\n"
                                 "MinimizeOnExit=1\n"
                                 "SwitchKeybLayout=0\n"
                                 "WaitForTime=0\n"));
        QVERIFY(tavolin.start());
        Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        // To the hotkey field: the Options page, then along the tab order.
        QVERIFY(session.key(window, {QStringLiteral("ctrl+Tab")}));
        QStringList tabs;
        for (int i = 0; i < 16; ++i)
            tabs.append(QStringLiteral("Tab"));
        QVERIFY(session.key(window, tabs));
        QVERIFY(x.lockGroup(1));
        QVERIFY(pressCtrlAlt(x, key));
        QVERIFY(x.tapKey(QStringLiteral("Tab"))); // to "Apply"
        QVERIFY(x.tapKey(QStringLiteral("space")));
        QVERIFY(x.tapKey(QStringLiteral("Escape")));
        QVERIFY(x.waitForNotViewable(window));
        // German was the window's: the session is back on us, and the
        // combination is still the key that was pressed.
        QVERIFY(x.waitUntil([&] { return x.currentGroup() == 0; }, 5000));

        window = openWithCtrlAlt(x, tavolin, key);
        QVERIFY2(window != 0, tavolin.standardError().constData());
        QVERIFY(!keyHeldByAnotherClient(x, otherKey, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    }

    void applyReportsACombinationHeldByAnotherClient_data()
    {
        QTest::addColumn<bool>("heldElsewhere");
        QTest::newRow("held by another client") << true;
        QTest::newRow("free") << false;
    }
    void applyReportsACombinationHeldByAnotherClient()
    {
        QFETCH(bool, heldElsewhere);
        XSession session(XSession::WindowManager);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        TavolinProcess tavolin(session);
        // The field shows the stored combination; nothing is registered at the start.
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "LoadMinimized=0\n"
                                 "AllowHotKey=0\n"
                                 "HotKey=Ctrl+Alt+W\n"
                                 "SwitchKeybLayout=0\n"
                                 "WaitForTime=0\n"));
        QVERIFY(tavolin.start());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        const quint16 ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        if (heldElsewhere)
            QVERIFY(grabKey(x, "w", ctrlAlt));

        // To "Apply" by keyboard: the Options page, then along the tab order
        // from its first control to the apply button beside the hotkey field.
        QVERIFY(session.key(window, {QStringLiteral("ctrl+Tab")}));
        QStringList tabs;
        for (int i = 0; i < 17; ++i)
            tabs.append(QStringLiteral("Tab"));
        QVERIFY(session.key(window, tabs));
        QVERIFY(session.key(window, {QStringLiteral("space")}));

        if (heldElsewhere) {
            QVERIFY2(x.waitUntil([&] { return windowsTitledTavolin(x, tavolin.pid()).size() == 2; },
                                 10000),
                     tavolin.standardError().constData());
            for (Window w : windowsTitledTavolin(x, tavolin.pid())) {
                if (w != window)
                    QCOMPARE(x.info(w).transientFor, window);
            }
        } else {
            // The combination is the program's now: nobody else can grab it.
            QVERIFY(x.waitUntil([&] { return heldByAnotherClient(x, "w", ctrlAlt); }, 10000));
            QCOMPARE(windowsTitledTavolin(x, tavolin.pid()), QList<Window>{window});
        }
    }
};

QTEST_GUILESS_MAIN(TestHotkeyApp)
#include "tst_hotkey_app.moc"
