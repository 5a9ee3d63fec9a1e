#include "X11WindowParking.h"

#include "X11Keyboard.h"
#include "Xcb.h"

#include <xcb/xcb.h>

#include <QStringList>

#include <cstring>

namespace {

// ICCCM: the WM_HINTS flag that says the input field is set, and the states
// of WM_CHANGE_STATE.
constexpr quint32 InputHint = 1;
constexpr quint32 IconicState = 3;
constexpr int HintsWords = 9;
// How long the window manager has to take a window off the screen or put it
// back before the parking stops waiting for it.
constexpr int DeadlineMs = 500;

// The 32-bit words of a property; empty when it is not there.
QList<quint32> words(const Reply<xcb_get_property_reply_t> &reply)
{
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.p));
    const int count = xcb_get_property_value_length(reply.p) / 4;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

} // namespace

X11WindowParking::X11WindowParking(X11Keyboard &keyboard) : m_keyboard(keyboard)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(DeadlineMs);
    QObject::connect(&m_deadline, &QTimer::timeout, [this] { onDeadline(); });
}

X11WindowParking::~X11WindowParking() = default;

X11WindowParking::Way X11WindowParking::wayOf(quint32 checkWindow)
{
    if (checkWindow == 0)
        return Way::None;
    if (checkWindow == m_checkedWindowManager)
        return m_windowManagerWay;
    xcb_connection_t *c = m_keyboard.connection();
    const auto nameCookie =
        xcb_get_property(c, 0, checkWindow, m_keyboard.internAtom("_NET_WM_NAME"),
                         m_keyboard.internAtom("UTF8_STRING"), 0, 256);
    const auto supportedCookie =
        xcb_get_property(c, 0, m_keyboard.rootWindow(), m_keyboard.internAtom("_NET_SUPPORTED"),
                         XCB_ATOM_ATOM, 0, 4096);
    const Reply name(xcb_get_property_reply(c, nameCookie, nullptr));
    const QList<quint32> supported =
        words(Reply(xcb_get_property_reply(c, supportedCookie, nullptr)));
    m_checkedWindowManager = checkWindow;
    m_windowManagerWay = Way::None;

    // Window managers seen to keep a parked window out of sight and out of
    // their task switchers, and to paint it sooner when it comes back than a
    // window mapped anew (bench/hotkey, first paint). Others may offer an
    // iconic window whatever its hints (IceWM's Alt+Tab does), not iconify it
    // at all (Mutter leaves a window that skips the taskbar on the screen), or
    // animate its return (Openbox paints it some 160 ms after the hotkey,
    // a window mapped anew in about 7 ms): there the window is withdrawn,
    // and under those seen to manage it anew as well as a new window, kept
    // shown for Qt, so that the summon is a bare map. The name is the one on
    // the window manager's check window.
    static const QStringList passItBy = {QStringLiteral("JWM"), QStringLiteral("Xfwm4")};
    static const QStringList withdrawThere = {QStringLiteral("Openbox"), QStringLiteral("IceWM")};
    if (!name || name->format != 8)
        return Way::None;
    const QString wmName =
        QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name.p)),
                          xcb_get_property_value_length(name.p));
    if (withdrawThere.contains(wmName.section(QLatin1Char(' '), 0, 0))) {
        m_windowManagerWay = Way::Withdrawn;
        return m_windowManagerWay;
    }
    if (!passItBy.contains(wmName))
        return Way::None;
    // It must say it keeps the window out of sight, and brings it back on
    // request.
    for (const char *atomName : {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                                 "_NET_WM_STATE_SKIP_PAGER", "_NET_ACTIVE_WINDOW"}) {
        const quint32 atom = m_keyboard.internAtom(atomName);
        if (!atom || !supported.contains(atom))
            return Way::None;
    }
    m_windowManagerWay = Way::Iconic;
    return m_windowManagerWay;
}

void X11WindowParking::changeState(bool add, const QList<quint32> &states)
{
    xcb_connection_t *c = m_keyboard.connection();
    const quint32 type = m_keyboard.internAtom("_NET_WM_STATE");
    // A message carries two states; the source is an application.
    for (qsizetype i = 0; i < states.size(); i += 2)
        sendToWindowManager(
            c, m_keyboard.rootWindow(), m_window, type,
            {add ? 1u : 0u, states.at(i), i + 1 < states.size() ? states.at(i + 1) : 0u, 1u, 0u});
}

bool X11WindowParking::park(QWidget *window)
{
    if (!window || !window->isWindow() || !window->isVisible() || window->isMinimized() ||
        !window->internalWinId())
        return false;
    if (m_phase != Phase::None && m_widget != window)
        return false; // one window at a time
    xcb_connection_t *c = m_keyboard.connection();
    const auto win = xcb_window_t(window->internalWinId());
    if (m_phase == Phase::Returning && m_window == win) {
        // Hidden again before it was back on the screen: what parking
        // changed is put back first, so that what is read now is its own.
        restore();
    }
    // Everything to read is asked at once, so the hide waits on the server
    // once (the window manager's name only when it is a new one).
    const quint32 protocols = m_keyboard.internAtom("WM_PROTOCOLS");
    const quint32 netWmState = m_keyboard.internAtom("_NET_WM_STATE");
    const auto checkCookie =
        xcb_get_property(c, 0, m_keyboard.rootWindow(),
                         m_keyboard.internAtom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
    const auto hintsCookie =
        xcb_get_property(c, 0, win, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, HintsWords);
    const auto protocolsCookie = xcb_get_property(c, 0, win, protocols, XCB_ATOM_ATOM, 0, 64);
    const auto statesCookie = xcb_get_property(c, 0, win, netWmState, XCB_ATOM_ATOM, 0, 64);
    const QList<quint32> check = words(Reply(xcb_get_property_reply(c, checkCookie, nullptr)));
    const QList<quint32> hints = words(Reply(xcb_get_property_reply(c, hintsCookie, nullptr)));
    const QList<quint32> oldProtocols =
        words(Reply(xcb_get_property_reply(c, protocolsCookie, nullptr)));
    const QList<quint32> states = words(Reply(xcb_get_property_reply(c, statesCookie, nullptr)));
    const Way way = wayOf(check.value(0));
    if (way == Way::None)
        return false;
    m_widget = window;
    m_window = win;
    m_way = way;
    if (way == Way::Withdrawn) {
        // Withdrawn as Qt would (ICCCM: the unmap, and a synthetic unmap for
        // the window manager), with Qt left to take it for shown: the
        // window manager forgets it, and the summon has only to map it.
        m_hints.clear();
        m_protocolsChanged = false;
        m_addedStates.clear();
        xcb_unmap_window(c, win);
        xcb_unmap_notify_event_t unmap;
        std::memset(&unmap, 0, sizeof unmap);
        unmap.response_type = XCB_UNMAP_NOTIFY;
        unmap.event = m_keyboard.rootWindow();
        unmap.window = win;
        xcb_send_event(c, 0, m_keyboard.rootWindow(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&unmap));
        xcb_flush(c);
        m_phase = Phase::Parking;
        m_deadline.start();
        return true;
    }

    // No focus: a window manager lists in its switcher only windows that
    // could take it.
    m_hints = hints.mid(0, HintsWords);
    quint32 parked[HintsWords] = {};
    for (qsizetype i = 0; i < m_hints.size(); ++i)
        parked[i] = m_hints.at(i);
    parked[0] |= InputHint;
    parked[1] = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        HintsWords, parked);
    const quint32 takeFocus = m_keyboard.internAtom("WM_TAKE_FOCUS");
    m_protocols = oldProtocols;
    m_protocolsChanged = m_protocols.contains(takeFocus);
    if (m_protocolsChanged) {
        QList<quint32> without = m_protocols;
        without.removeAll(takeFocus);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, protocols, XCB_ATOM_ATOM, 32,
                            quint32(without.size()), without.constData());
    }

    // Out of the taskbar and the pager: only the states it did not have
    // already are added, and taken away again later.
    m_addedStates.clear();
    for (const char *name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const quint32 atom = m_keyboard.internAtom(name);
        if (atom && !states.contains(atom))
            m_addedStates.append(atom);
    }
    changeState(true, m_addedStates);

    // Iconic: the window manager unmaps it and keeps it.
    sendToWindowManager(c, m_keyboard.rootWindow(), win, m_keyboard.internAtom("WM_CHANGE_STATE"),
                        {IconicState, 0, 0, 0, 0});
    xcb_flush(c);
    m_phase = Phase::Parking;
    m_deadline.start();
    return true;
}

void X11WindowParking::tellFlagStates(Qt::WindowFlags flags)
{
    QList<quint32> states;
    if (flags & Qt::WindowStaysOnTopHint)
        states.append(m_keyboard.internAtom("_NET_WM_STATE_ABOVE"));
    if (flags & Qt::WindowStaysOnBottomHint)
        states.append(m_keyboard.internAtom("_NET_WM_STATE_BELOW"));
    if (!states.isEmpty())
        xcb_change_property(m_keyboard.connection(), XCB_PROP_MODE_REPLACE, m_window,
                            m_keyboard.internAtom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                            quint32(states.size()), states.constData());
}

void X11WindowParking::restore()
{
    if (m_way == Way::Withdrawn)
        return; // nothing of the window was changed
    xcb_connection_t *c = m_keyboard.connection();
    if (m_hints.isEmpty())
        xcb_delete_property(c, m_window, XCB_ATOM_WM_HINTS);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_HINTS,
                            XCB_ATOM_WM_HINTS, 32, quint32(m_hints.size()), m_hints.constData());
    if (m_protocolsChanged)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window,
                            m_keyboard.internAtom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32,
                            quint32(m_protocols.size()), m_protocols.constData());
    changeState(false, m_addedStates);
    m_addedStates.clear();
    m_protocolsChanged = false;
    xcb_flush(c);
}

bool X11WindowParking::unpark(QWidget *window)
{
    if (!isParked(window))
        return false;
    if (m_way == Way::Withdrawn) {
        // Managed anew, it comes on the desktop the user is on; the states
        // of its flags, which the window manager forgot, are told again.
        tellFlagStates(window->windowFlags());
        xcb_map_window(m_keyboard.connection(), m_window);
        xcb_flush(m_keyboard.connection());
        m_phase = Phase::Returning;
        m_deadline.start();
        return true;
    }
    restore();
    // It comes back on the desktop the user is on now, not on the one it was
    // parked from. Asked before the map and again after it: some window
    // managers move only a window that is not iconic (JWM), and others would
    // show it first where it was.
    xcb_connection_t *c = m_keyboard.connection();
    const quint32 current = m_keyboard.internAtom("_NET_CURRENT_DESKTOP");
    const QList<quint32> desktop = words(Reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_keyboard.rootWindow(), current, XCB_ATOM_CARDINAL, 0, 1),
        nullptr)));
    const auto toCurrentDesktop = [&] {
        if (!desktop.isEmpty())
            sendToWindowManager(c, m_keyboard.rootWindow(), m_window,
                                m_keyboard.internAtom("_NET_WM_DESKTOP"),
                                {desktop.first(), 1, 0, 0, 0});
    };
    toCurrentDesktop();
    // Mapping an iconic window asks for it normal again; one still on its
    // way off the screen comes back with the activation that follows.
    xcb_map_window(c, m_window);
    toCurrentDesktop();
    xcb_flush(c);
    m_phase = Phase::Returning;
    m_deadline.start();
    return true;
}

bool X11WindowParking::release(QWidget *window)
{
    if (!isParked(window))
        return false;
    if (m_way == Way::Withdrawn) {
        // Not a client any more: hidden for Qt too, withdrawn as any.
        m_phase = Phase::None;
        m_deadline.stop();
        window->hide();
        return false;
    }
    restore();
    m_phase = Phase::None;
    m_deadline.stop();
    return true;
}

bool X11WindowParking::isParked(const QWidget *window) const
{
    return window && m_widget == window && (m_phase == Phase::Parking || m_phase == Phase::Parked);
}

bool X11WindowParking::isMoving(const QWidget *window) const
{
    return window && m_widget == window && m_phase != Phase::None;
}

void X11WindowParking::setRestoredElsewhere(std::function<void(QWidget *)> handler)
{
    m_restoredElsewhere = std::move(handler);
}

void X11WindowParking::onDeadline()
{
    if (m_phase == Phase::Parking && m_widget) {
        // The window manager did not take the window off the screen: it is
        // withdrawn instead, as it is where nothing can park it.
        restore();
        m_phase = Phase::None;
        m_widget->hide();
        return;
    }
    if (m_phase == Phase::Returning)
        m_phase = Phase::None;
}

bool X11WindowParking::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_phase == Phase::None || eventType != "xcb_generic_event_t" || !message)
        return false;
    if (!m_widget) {
        m_phase = Phase::None;
        m_deadline.stop();
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_UNMAP_NOTIFY: {
        const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
        if (unmap->window == m_window && m_phase == Phase::Parking) {
            m_phase = Phase::Parked;
            m_deadline.stop();
        }
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        if (map->window != m_window)
            break;
        if (m_phase == Phase::Returning) {
            m_phase = Phase::None;
            m_deadline.stop();
        } else if (m_phase == Phase::Parked) {
            // Brought back by someone else: it must be able to take the focus.
            restore();
            m_phase = Phase::None;
            if (m_restoredElsewhere)
                m_restoredElsewhere(m_widget);
        }
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        // Another window manager took over (or none is left): what kept the
        // parked window out of reach was the old one's. Withdrawn instead, it
        // waits as it would where nothing can park it.
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->window != m_keyboard.rootWindow() ||
            change->atom != m_keyboard.internAtom("_NET_SUPPORTING_WM_CHECK") ||
            (m_phase != Phase::Parking && m_phase != Phase::Parked))
            break;
        restore();
        m_phase = Phase::None;
        m_deadline.stop();
        m_checkedWindowManager = 0;
        m_widget->hide();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroy = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (destroy->window == m_window) {
            m_phase = Phase::None;
            m_deadline.stop();
        }
        break;
    }
    default:
        break;
    }
    return false;
}
