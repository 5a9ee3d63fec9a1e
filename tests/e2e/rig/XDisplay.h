#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace E2E {

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of the machine.
qint64 monotonicNs();

using Window = std::uint32_t;
using KeyCode = std::uint8_t;

// How a top-level window is recognised. Empty texts and a zero pid match anything.
struct WindowMatch
{
    QString name;        // WM_NAME (or _NET_WM_NAME), compared exactly
    QString wmClass;     // either part of WM_CLASS, compared ignoring letter case
    qint64 pid = 0;      // _NET_WM_PID
    bool xembed = false; // the window must carry _XEMBED_INFO (a tray icon)
};

enum class MapState { Gone, Unmapped, Unviewable, Viewable };

struct WindowInfo
{
    MapState mapState = MapState::Gone;
    QRect geometry; // in root coordinates
    QString name;
    QStringList wmClass; // instance, class
    qint64 pid = 0;
    QStringList netWmState; // atom names, e.g. _NET_WM_STATE_ABOVE
    Window transientFor = 0;
    bool overrideRedirect = false;
};

// One connection of the test to the X server of an XSession. Waits are driven by X
// events (creation, mapping, property changes), never by sleeping polls of xdotool.
class XDisplay
{
public:
    explicit XDisplay(const QString &display);
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool isConnected() const;
    xcb_connection_t *connection() const { return m_conn; }
    Window root() const { return m_root; }

    // Every window of the tree (below root) that matches, in stacking order.
    QList<Window> findWindows(const WindowMatch &match);
    Window findWindow(const WindowMatch &match);
    // Waits until a matching window exists (mapped or not); 0 on timeout.
    Window waitForWindow(const WindowMatch &match, int timeoutMs = 10000);
    // Waits until a matching window is viewable; 0 on timeout.
    Window waitForViewableWindow(const WindowMatch &match, int timeoutMs = 10000);
    bool waitForViewable(Window window, int timeoutMs = 10000);
    // Waits until the window is no longer viewable (unmapped or destroyed).
    bool waitForNotViewable(Window window, int timeoutMs = 10000);
    bool waitForGone(Window window, int timeoutMs = 10000);

    WindowInfo info(Window window);
    MapState mapState(Window window);

    Window activeWindow(); // _NET_ACTIVE_WINDOW of root (0 when none)
    Window inputFocus();   // GetInputFocus
    // The top-level window (child of root, or the client inside a frame) holding `w`.
    bool isSameOrAncestor(Window ancestor, Window w);

    // Tray icons: small windows with the given WM_CLASS part and an _XEMBED_INFO
    // property that are not the main window.
    Window findTrayIcon(const QString &wmClass, qint64 pid = 0);
    Window waitForTrayIcon(const QString &wmClass, qint64 pid = 0, int timeoutMs = 10000);
    // The window that owns _NET_SYSTEM_TRAY_S0 (the tray host), 0 when none.
    Window trayManager();

    // Maps a plain top-level window of another client (a stand-in for another
    // program) and answers it once viewable; 0 on failure.
    Window createOtherWindow();
    // The window manager's check window (_NET_SUPPORTING_WM_CHECK), 0 when none.
    Window windowManagerCheck();

    // X bells (XKB bell notifications) seen since the connection was opened.
    int bellCount();
    bool waitForBell(int countBefore, int timeoutMs = 5000);
    void ringBell(); // a core bell of our own, e.g. to check the watch itself

    // Keys through XTest, so a locked layout group stays as the keys leave it.
    // The key that gives the keysym (0 when the keymap lacks it); *shifted tells whether
    // it is the key's shifted level.
    KeyCode keycodeFor(const QString &keysymName, bool *shifted = nullptr);
    bool fakeKey(KeyCode code, bool press);
    // Presses the modifiers (keysym names, e.g. "Control_L"), taps the key, releases.
    // A keysym on a shifted level ("dollar", "A") gets Shift_L added.
    bool tapKey(const QString &keysymName, const QStringList &modifiers = {});
    // The combination (`modifiers` held around `key`), then a tap of each of
    // `keys`, sent in one go with no round trip between them: a quick typist,
    // a macro key. False when the keymap lacks one of the keys.
    bool burst(const QStringList &modifiers, const QString &key, const QStringList &keys);
    // XKB layout group of the core keyboard.
    int currentGroup();
    bool lockGroup(int group);

    // A picture of a window as it is shown on the screen (from root).
    QImage grab(Window window);

    QString atomName(std::uint32_t atom);
    std::uint32_t atom(const char *name);
    QByteArray property(Window window, const char *name, std::uint32_t type = 0);
    // A CARDINAL property's first value (_NET_WM_DESKTOP, _NET_CURRENT_DESKTOP);
    // all ones when there is none.
    std::uint32_t cardinal(Window window, const char *name);
    // WM_STATE as the window manager set it: 1 normal, 3 iconic, 0 none (withdrawn).
    int wmState(Window window);

    // When the window became viewable as far as this connection saw it: the latest
    // MapNotify of the window and of its ancestors, in monotonicNs() at the moment the
    // event was read; 0 when no MapNotify of it was seen. Counts every MapNotify seen.
    qint64 viewableSinceNs(Window window);
    int mapNotifyCount() const { return m_mapNotifies; }

    // Reads and handles pending X events, waiting at most timeoutMs for the first one.
    // Keeps the Qt event loop of the test running meanwhile (QProcess output etc.).
    void processEvents(int timeoutMs);
    // Runs processEvents until pred() is true or the time is over.
    bool waitUntil(const std::function<bool()> &pred, int timeoutMs);

private:
    void watch(Window window);
    void collect(Window window, const WindowMatch &match, QList<Window> &out);
    bool matches(Window window, const WindowMatch &match);
    void handle(void *event);

    xcb_connection_t *m_conn = nullptr;
    Window m_root = 0;
    int m_bells = 0;
    int m_mapNotifies = 0;
    QHash<Window, qint64> m_mapTimes;
    std::uint8_t m_xkbEvent = 0;
};

} // namespace E2E
