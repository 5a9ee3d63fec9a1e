#include "X11HotkeyService.h"

#include "WindowParking.h"
#include "X11Keyboard.h"
#include "Xcb.h"
#include "xkb/VkKeysyms.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr quint16 lockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                    XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers a combination is made of; the lock keys and the group are not.
constexpr quint16 comboMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr uint8_t BadAccess = 10;
// How long the keys typed after the hotkey wait for the window's focus.
constexpr int HoldDeadlineMs = 500;

quint16 toXModifiers(quint32 modifiers)
{
    quint16 x = 0;
    if (modifiers & HotkeyService::ModShift)
        x |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotkeyService::ModControl)
        x |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotkeyService::ModAlt)
        x |= XCB_MOD_MASK_1;
    if (modifiers & HotkeyService::ModWin)
        x |= XCB_MOD_MASK_4; // Super
    return x;
}

} // namespace

X11HotkeyService::X11HotkeyService(X11Keyboard &keyboard, QObject *parent)
    : HotkeyService(parent), m_keyboard(keyboard)
{
    connect(&m_keyboard, &X11Keyboard::rootKeyPressed, this, &X11HotkeyService::onKeyPressed);
    connect(&m_keyboard, &X11Keyboard::keymapChanged, this, &X11HotkeyService::regrabAll);
    connect(&m_keyboard, &X11Keyboard::groupChanged, this, &X11HotkeyService::regrabAll);
    // A window manager may leave the focus on nothing when our window goes
    // (JWM): the hotkey would be dead until the root has it. Only then, while
    // Qt still counts the focus as ours: where the focus was another
    // program's, it is the window manager's business.
    connect(&m_keyboard, &X11Keyboard::focusLost, this, [this] {
        if (QGuiApplication::focusWindow())
            keepKeyboardFocused();
    });
    m_holdDeadline.setSingleShot(true);
    m_holdDeadline.setInterval(HoldDeadlineMs);
    connect(&m_holdDeadline, &QTimer::timeout, this, &X11HotkeyService::releaseKeyboard);
    // Qt's idea of the focus lags behind the server's (a focus that leaves
    // and comes back within a moment is never told): the server is asked.
    m_holdCheck.setInterval(2);
    connect(&m_holdCheck, &QTimer::timeout, this, &X11HotkeyService::releaseWhenFocused);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        if (window)
            releaseWhenFocused();
        else
            keepKeyboardFocused();
    });
}

X11HotkeyService::~X11HotkeyService()
{
    releaseKeyboard();
    const QList<int> ids = m_grabs.keys();
    for (int id : ids)
        unregisterHotKey(id);
}

bool X11HotkeyService::isAvailable() const
{
    return m_keyboard.isValid();
}

int X11HotkeyService::addAtom(const QString &name)
{
    if (!isAvailable())
        return 0;
    return int(m_keyboard.internAtom(name.toUtf8().constData()));
}

void X11HotkeyService::deleteAtom(int)
{
    // X atoms live as long as the server; there is nothing to release.
}

// A captured key keeps its own keycode. Otherwise the result depends on the group locked at the
// time of the call, so regrabAll can compare it with the stored keycode to see whether the key
// moved. Gives 0 when no key has the keysym.
quint8 X11HotkeyService::keycodeFor(const Grab &g) const
{
    if (g.nativeKey != 0)
        return g.nativeKey;
    const quint32 keysym = virtualKeyToKeysym(int(g.virtualKey));
    if (const quint8 keycode = m_keyboard.keycodeForKeysymInGroup(keysym, m_keyboard.lockedGroup()))
        return keycode;
    return m_keyboard.keycodeForKeysym(keysym);
}

HotkeyService::Result X11HotkeyService::grab(Grab &g)
{
    g.keycode = keycodeFor(g);
    if (g.keycode == 0)
        return Result::NoKey;
    xcb_connection_t *c = m_keyboard.connection();
    xcb_void_cookie_t cookies[std::size(lockVariants)];
    for (size_t i = 0; i < std::size(lockVariants); ++i)
        cookies[i] =
            xcb_grab_key_checked(c, 1, m_keyboard.rootWindow(), g.xModifiers | lockVariants[i],
                                 g.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    bool refused = false;
    bool granted[std::size(lockVariants)] = {};
    for (size_t i = 0; i < std::size(lockVariants); ++i) {
        xcb_generic_error_t *error = xcb_request_check(c, cookies[i]);
        granted[i] = error == nullptr;
        refused = refused || error != nullptr;
        std::free(error);
    }
    if (!refused)
        return Result::Registered;
    // All or nothing: a half-made grab would fire with CapsLock only, say.
    for (size_t i = 0; i < std::size(lockVariants); ++i) {
        if (granted[i])
            xcb_ungrab_key(c, g.keycode, m_keyboard.rootWindow(), g.xModifiers | lockVariants[i]);
    }
    xcb_flush(c);
    return Result::Refused;
}

void X11HotkeyService::ungrab(const Grab &g)
{
    if (g.keycode == 0)
        return;
    for (quint16 variant : lockVariants)
        xcb_ungrab_key(m_keyboard.connection(), g.keycode, m_keyboard.rootWindow(),
                       g.xModifiers | variant);
    xcb_flush(m_keyboard.connection());
}

HotkeyService::Result X11HotkeyService::registerHotKey(int id, quint32 modifiers,
                                                       quint32 virtualKey)
{
    if (!isAvailable())
        return Result::Unavailable;
    if (virtualKey == 0 || virtualKey > 0xFF)
        return Result::NoKey;
    return add(id, Grab{virtualKey, toXModifiers(modifiers), 0, 0});
}

HotkeyService::Result X11HotkeyService::registerCapturedHotKey(int id, quint32 modifiers,
                                                               quint32 virtualKey,
                                                               quint32 nativeKey)
{
    if (!isAvailable())
        return Result::Unavailable;
    if (virtualKey == 0 || virtualKey > 0xFF)
        return Result::NoKey;
    // X keycodes are 8 to 255; anything else was not an X key.
    const quint8 keycode = nativeKey >= 8 && nativeKey <= 0xFF ? quint8(nativeKey) : 0;
    return add(id, Grab{virtualKey, toXModifiers(modifiers), keycode, 0});
}

// Appends, so one id can hold several combinations, which unregisterHotKey releases together. A
// grab that failed is not kept, so regrabAll does not try it again.
HotkeyService::Result X11HotkeyService::add(int id, Grab g)
{
    const Result result = grab(g);
    if (result == Result::Registered)
        m_grabs[id].append(g);
    return result;
}

void X11HotkeyService::unregisterHotKey(int id)
{
    const QList<Grab> grabs = m_grabs.take(id);
    for (const Grab &g : grabs)
        ungrab(g);
}

void X11HotkeyService::regrabAll()
{
    // The same virtual key may sit on another key in the new keymap or group.
    // A grab that another client holds there is lost, and said to be; one
    // that comes back is said too.
    QList<std::pair<int, Result>> news;
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
        for (Grab &g : it.value()) {
            if (keycodeFor(g) == g.keycode)
                continue;
            const bool had = g.keycode != 0;
            ungrab(g);
            const Result result = grab(g);
            if (result != Result::Registered)
                g.keycode = 0;
            if (had != (result == Result::Registered))
                news.append({it.key(), result});
        }
    }
    for (const auto &[id, result] : news)
        Q_EMIT registrationFinished(id, result);
}

void X11HotkeyService::onKeyPressed(quint8 keycode, quint16 state)
{
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        for (const Grab &g : it.value()) {
            if (g.keycode == keycode && (state & comboMask) == g.xModifiers) {
                holdKeyboard();
                summonAtPress();
                Q_EMIT activated(it.key());
                // Nothing was opened: the keys go where they were going.
                if (!m_holdFor)
                    releaseKeyboard();
                else
                    releaseWhenFocused();
                return;
            }
        }
    }
    // A press of no hotkey of ours must never leave the keyboard frozen.
    xcb_allow_events(m_keyboard.connection(), XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(m_keyboard.connection());
}

void X11HotkeyService::holdKeyboard()
{
    // The keyboard stays frozen from the press on: what is typed now waits
    // in the server, in order, for the window that the hotkey opens.
    xcb_connection_t *c = m_keyboard.connection();
    const xcb_timestamp_t time = m_keyboard.lastKeyPressTime();
    xcb_grab_keyboard(c, 1, m_keyboard.rootWindow(), time ? time : XCB_CURRENT_TIME,
                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    xcb_flush(c);
    m_holding = true;
    m_holdFor = nullptr;
    m_holdDeadline.start();
    m_holdCheck.start();
}

void X11HotkeyService::releaseKeyboard()
{
    m_holdDeadline.stop();
    m_holdCheck.stop();
    m_holdFor = nullptr;
    if (!m_holding)
        return;
    m_holding = false;
    // The keys held meanwhile go to the window that has the focus now.
    xcb_connection_t *c = m_keyboard.connection();
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_allow_events(c, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(c);
}

void X11HotkeyService::keepKeyboardFocused()
{
    // A window manager may leave the focus on nothing once our window has
    // gone (JWM, when no other window is there to take it): the keys then
    // reach no one, not even the hotkey's grab on the root. Told by the
    // server that the focus went to nothing, or by Qt a while after our
    // window lost it, the root takes the focus then.
    if (m_grabs.isEmpty() || !isAvailable())
        return;
    xcb_connection_t *c = m_keyboard.connection();
    const Reply focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (focus && focus->focus == XCB_NONE) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

void X11HotkeyService::releaseWhenFocused()
{
    if (!m_holding || !m_holdFor)
        return;
    const QWidget *top = m_holdFor->window();
    if (!top->isVisible() || !top->internalWinId())
        return;
    xcb_connection_t *c = m_keyboard.connection();
    const Reply focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (focus && focus->focus == xcb_window_t(top->internalWinId()))
        releaseKeyboard();
}

void X11HotkeyService::setSummonWindow(QWidget *window)
{
    m_summon = window && window->isWindow() ? window : nullptr;
}

void X11HotkeyService::summonAtPress()
{
    // Once: the next press finds the window shown, or armed again.
    QWidget *window = std::exchange(m_summon, nullptr);
    if (!window || !window->internalWinId() || !m_parking || !m_parking->unpark(window))
        return;
    sendActivation(xcb_window_t(window->internalWinId()));
    xcb_flush(m_keyboard.connection());
}

void X11HotkeyService::sendActivation(quint32 window)
{
    xcb_connection_t *c = m_keyboard.connection();
    const xcb_timestamp_t time = m_keyboard.lastKeyPressTime();
    if (m_keyboard.windowManagerRunning()) {
        // Source 2, a pager, which window managers obey.
        sendToWindowManager(c, m_keyboard.rootWindow(), window,
                            m_keyboard.internAtom("_NET_ACTIVE_WINDOW"), {2, time, 0, 0, 0});
    } else {
        // A window not yet viewable answers BadMatch; there is nothing to do then.
        std::free(
            xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, window,
                                                             time ? time : XCB_CURRENT_TIME)));
    }
}

void X11HotkeyService::activateWindow(QWidget *window)
{
    if (!window)
        return;
    if (m_holding)
        m_holdFor = window;
    HotkeyService::activateWindow(window);
    if (!isAvailable())
        return;
    // Qt activates with the time of the last event it handled itself, which
    // is older than the hotkey press: give the press's own time.
    sendActivation(xcb_window_t(window->window()->winId()));
    xcb_flush(m_keyboard.connection());
}
