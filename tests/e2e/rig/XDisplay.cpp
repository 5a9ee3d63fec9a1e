/*
 * Speaks to one X server over xcb so that a test can find and inspect windows, send keys, count
 * bells and take pictures. The constructor selects events on the root and on the windows it finds
 * below it; handle() then keeps that up for new windows and records map times and bells. Lookups
 * such as mapState() and property() are plain round trips that ask the server afresh, so nothing
 * about a window is cached except its map time. The wait methods pass a condition to waitUntil(),
 * which runs processEvents() between checks so that X events wake it.
 */
#include "XDisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>
// xkb.h names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace E2E {

namespace {

// Replies from xcb are allocated with malloc and belong to the caller, so they have to go back
// through free, not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
// Holds one reply until the end of the scope. It is null when the request failed, for example
// because the window was destroyed in the meantime, so test it before reading a field.
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Map and destroy events as well as property changes of a window arrive through this mask, and any
// of them wakes a wait. An event mask belongs to one client, so other clients' masks on the same
// window are untouched.
constexpr std::uint32_t kWatchMask =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

} // namespace

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A failed connection leaves m_conn null, and isConnected() reports that.
XDisplay::XDisplay(const QString &display)
{
    const QByteArray name = display.toLocal8Bit();
    int screenNumber = 0;
    m_conn = xcb_connect(name.constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the object still has to be released.
    if (xcb_connection_has_error(m_conn)) {
        xcb_disconnect(m_conn);
        m_conn = nullptr;
        return;
    }
    // The display text may name a screen: ":5.1" sets screenNumber to 1 and the loop steps once
    // past the first screen. The check of it.rem stops it at the end of the list.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;

    // SubstructureNotify on the root delivers the CreateNotify of its direct children, which
    // handle() relies on to watch them.
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Selected before the walk below, so a window created while the walk runs is still announced.
    // Being watched twice does no harm, since the same mask is set again.
    xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &rootMask);
    // Watch what exists already; windows created later are watched on their CreateNotify.
    std::function<void(Window)> walk = [&](Window parent) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, parent), nullptr));
        // A window can disappear between being listed and being asked about; its branch is then
        // skipped.
        if (!tree)
            return;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        const int n = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < n; ++i) {
            watch(children[i]);
            walk(children[i]);
        }
    };
    walk(m_root);

    // The extension has to be negotiated on this connection before other XKB requests are made on
    // it.
    Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(m_conn, xcb_xkb_use_extension(m_conn, 1, 0), nullptr));
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_conn, &xcb_xkb_id);
    if (xkb && xkb->supported && ext && ext->present) {
        // XKB events share one event code, given by the server at run time. The field stays 0 when
        // the extension is not available, and handle() takes that as no XKB events.
        m_xkbEvent = ext->first_event;
        // State changes are not counted anywhere, but their arrival wakes waitUntil(), so a
        // condition on the layout group is checked again at once.
        const std::uint16_t events =
            XCB_XKB_EVENT_TYPE_BELL_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        // The event bits are passed twice: as the events affected and as those selected with all
        // their details, so no list of details is needed.
        xcb_xkb_select_events(m_conn, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0, 0, nullptr);
    }
    // The selection above has no reply to wait for and would otherwise stay in the output buffer
    // until the next flush.
    xcb_flush(m_conn);
}

XDisplay::~XDisplay()
{
    // Closing the connection also makes the server destroy the windows created on it, such as
    // those of createOtherWindow().
    if (m_conn)
        xcb_disconnect(m_conn);
}

bool XDisplay::isConnected() const
{
    return m_conn != nullptr;
}

// Sent without a check. If the window is already gone, the error comes back through the event
// queue with type 0, and handle() ignores it.
void XDisplay::watch(Window window)
{
    xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &kWatchMask);
}

// Updates the counters and map times from one event. The caller keeps ownership and frees it
// afterwards.
void XDisplay::handle(void *raw)
{
    auto *event = static_cast<xcb_generic_event_t *>(raw);
    // The top bit marks events that another client sent with SendEvent; without it they are
    // treated like the server's own.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAP_NOTIFY) {
        // A later mapping overwrites the earlier time, and unmapping leaves it in place. A watched
        // child of the root reports one mapping twice, through the root's mask and through its
        // own, so m_mapNotifies counts events and not mappings.
        m_mapTimes.insert(reinterpret_cast<xcb_map_notify_event_t *>(event)->window, monotonicNs());
        ++m_mapNotifies;
    } else if (type == XCB_CREATE_NOTIFY) {
        watch(reinterpret_cast<xcb_create_notify_event_t *>(event)->window);
    } else if (m_xkbEvent && type == m_xkbEvent) {
        // The second byte of every XKB event says which one it is.
        if (reinterpret_cast<const std::uint8_t *>(event)[1] == XCB_XKB_BELL_NOTIFY)
            ++m_bells;
    }
}

// A window is viewable only once it and its ancestors are mapped, so the latest of their times
// counts. With a client mapped at 100 and its frame at 250 the answer is 250. Ancestors' times
// alone are not enough: without a MapNotify of the window itself the answer is 0.
qint64 XDisplay::viewableSinceNs(Window window)
{
    qint64 latest = 0;
    bool seen = false;
    for (Window w = window; w != 0 && w != m_root;) {
        if (m_mapTimes.contains(w)) {
            latest = qMax(latest, m_mapTimes.value(w));
            seen = seen || w == window;
        }
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, w), nullptr));
        if (!tree)
            break;
        w = tree->parent;
    }
    return seen ? latest : 0;
}

void XDisplay::processEvents(int timeoutMs)
{
    if (!m_conn)
        return;
    // Requests still in the buffer go out first; otherwise the wait could be for the effect of
    // something the server has not received.
    xcb_flush(m_conn);
    auto drain = [this] {
        bool any = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
            handle(event);
            std::free(event);
            any = true;
        }
        return any;
    };
    // xcb may have read events from the socket already while it waited for a reply. Polling first
    // would then sleep although events are queued, so the queue is emptied first and poll is used
    // only when it held nothing. A timeout of 0 does not block.
    if (!drain() && timeoutMs > 0) {
        pollfd pfd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
        ::poll(&pfd, 1, timeoutMs);
        drain();
    }
    // Handling a CreateNotify queues a request to watch the window, which has to reach the server
    // before its next events matter.
    xcb_flush(m_conn);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The condition is tested before the deadline, so it is checked at least once even with a timeout
// of 0, and once more after the last wait.
bool XDisplay::waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (pred())
            return true;
        if (deadline.hasExpired() || !m_conn)
            return false;
        // Woken by the next X event; the cap keeps checks of non-X conditions going.
        processEvents(int(qMin<qint64>(deadline.remainingTime(), 20)));
    }
}

std::uint32_t XDisplay::atom(const char *name)
{
    // The 0 after the connection means that the server creates the atom if it does not know the
    // name, so an answer of 0 stands for a failed request and not for an unknown name.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_conn, xcb_intern_atom(m_conn, 0, std::uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

QString XDisplay::atomName(std::uint32_t atom)
{
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_conn, xcb_get_atom_name(m_conn, atom), nullptr));
    if (!reply)
        return {};
    // The name in the reply has no terminating zero, hence the explicit length.
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                               xcb_get_atom_name_name_length(reply.get()));
}

// Gives the raw bytes of a property, and an empty array when it is missing, is empty or has
// another type than the one asked for. Items of 32 bits take four bytes each in the host's byte
// order, so callers check for a size of at least 4 before reading one.
QByteArray XDisplay::property(Window window, const char *name, std::uint32_t type)
{
    const std::uint32_t prop = atom(name);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_conn,
        xcb_get_property(m_conn, 0, window, prop,
                         type ? type : std::uint32_t(XCB_GET_PROPERTY_TYPE_ANY), 0, 1 << 20),
        nullptr));
    if (!reply || reply->type == XCB_NONE)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The criteria that are set must all hold; a match with none set accepts every window.
bool XDisplay::matches(Window window, const WindowMatch &match)
{
    if (!match.name.isEmpty()) {
        const QByteArray netName = property(window, "_NET_WM_NAME");
        const QByteArray wmName = property(window, "WM_NAME");
        // One of the two titles is enough. _NET_WM_NAME is UTF-8 and WM_NAME is read as Latin-1,
        // so a title with other characters can match only through the first.
        if (QString::fromUtf8(netName) != match.name && QString::fromLatin1(wmName) != match.name)
            return false;
    }
    if (!match.wmClass.isEmpty()) {
        // WM_CLASS holds two texts, each ended by a zero byte, so the split also gives an empty
        // last part. It cannot match, because match.wmClass is not empty here.
        const QList<QByteArray> parts = property(window, "WM_CLASS").split('\0');
        bool found = false;
        for (const QByteArray &part : parts)
            found =
                found || QString::fromLatin1(part).compare(match.wmClass, Qt::CaseInsensitive) == 0;
        if (!found)
            return false;
    }
    if (match.pid != 0) {
        const QByteArray pid = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        // A window without the property gives an empty array and so does not match a wanted pid.
        if (pid.size() < 4 ||
            *reinterpret_cast<const std::uint32_t *>(pid.constData()) != match.pid)
            return false;
    }
    if (match.xembed && property(window, "_XEMBED_INFO").isEmpty())
        return false;
    return true;
}

// Goes depth first: a window is appended before its descendants, and siblings come in the server's
// order, bottom to top. Each window costs several round trips, so the tree may change during the
// search.
void XDisplay::collect(Window parent, const WindowMatch &match, QList<Window> &out)
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, parent), nullptr));
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < n; ++i) {
        if (matches(children[i], match))
            out.append(children[i]);
        collect(children[i], match, out);
    }
}

QList<Window> XDisplay::findWindows(const WindowMatch &match)
{
    QList<Window> out;
    if (m_conn)
        collect(m_root, match, out);
    return out;
}

Window XDisplay::findWindow(const WindowMatch &match)
{
    const QList<Window> all = findWindows(match);
    // The first match is the outermost one on its branch and the lowest in the stack among
    // siblings.
    return all.isEmpty() ? 0 : all.first();
}

Window XDisplay::waitForWindow(const WindowMatch &match, int timeoutMs)
{
    Window found = 0;
    // Each check assigns found again, so it is still 0 when the time runs out.
    waitUntil([&] { return (found = findWindow(match)) != 0; }, timeoutMs);
    return found;
}

Window XDisplay::waitForViewableWindow(const WindowMatch &match, int timeoutMs)
{
    Window found = 0;
    waitUntil(
        [&] {
            // All matches are looked at, not just the first: a program may own a hidden window
            // with the same class or title ahead of the visible one.
            for (Window w : findWindows(match)) {
                if (mapState(w) == MapState::Viewable) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool XDisplay::waitForViewable(Window window, int timeoutMs)
{
    return waitUntil([&] { return mapState(window) == MapState::Viewable; }, timeoutMs);
}

// A destroyed window counts as well, and a window that is not viewable to begin with ends the wait
// at once.
bool XDisplay::waitForNotViewable(Window window, int timeoutMs)
{
    return waitUntil([&] { return mapState(window) != MapState::Viewable; }, timeoutMs);
}

bool XDisplay::waitForGone(Window window, int timeoutMs)
{
    return waitUntil([&] { return mapState(window) == MapState::Gone; }, timeoutMs);
}

MapState XDisplay::mapState(Window window)
{
    Reply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(
        m_conn, xcb_get_window_attributes(m_conn, window), nullptr));
    // The request fails for a window that no longer exists, which is how waitForGone() notices the
    // destruction.
    if (!attrs)
        return MapState::Gone;
    switch (attrs->map_state) {
    case XCB_MAP_STATE_VIEWABLE:
        return MapState::Viewable;
    // Mapped itself, but with an ancestor that is not.
    case XCB_MAP_STATE_UNVIEWABLE:
        return MapState::Unviewable;
    default:
        return MapState::Unmapped;
    }
}

// Put together from several requests, so it is not a snapshot of one moment. If the window
// disappears halfway, the remaining fields keep their defaults.
WindowInfo XDisplay::info(Window window)
{
    WindowInfo result;
    Reply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(
        m_conn, xcb_get_window_attributes(m_conn, window), nullptr));
    if (!attrs)
        return result;
    result.mapState = mapState(window);
    result.overrideRedirect = attrs->override_redirect;
    Reply<xcb_get_geometry_reply_t> geo(
        xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr));
    // The geometry's own x and y are relative to the parent, which may be a window manager's
    // frame. Translating the point 0,0 to the root gives the position on the screen instead.
    Reply<xcb_translate_coordinates_reply_t> pos(xcb_translate_coordinates_reply(
        m_conn, xcb_translate_coordinates(m_conn, window, m_root, 0, 0), nullptr));
    if (geo && pos)
        result.geometry = QRect(pos->dst_x, pos->dst_y, geo->width, geo->height);
    const QByteArray netName = property(window, "_NET_WM_NAME");
    result.name = netName.isEmpty() ? QString::fromLatin1(property(window, "WM_NAME"))
                                    : QString::fromUtf8(netName);
    for (const QByteArray &part : property(window, "WM_CLASS").split('\0')) {
        // Drops the empty part after the last zero byte, which leaves the instance and the class.
        if (!part.isEmpty())
            result.wmClass.append(QString::fromLatin1(part));
    }
    const QByteArray pid = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (pid.size() >= 4)
        result.pid = *reinterpret_cast<const std::uint32_t *>(pid.constData());
    const QByteArray state = property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    const auto *atoms = reinterpret_cast<const std::uint32_t *>(state.constData());
    // Each atom takes four bytes, so a value of 8 bytes yields two names, each looked up with its
    // own round trip.
    for (qsizetype i = 0; i < state.size() / 4; ++i)
        result.netWmState.append(atomName(atoms[i]));
    const QByteArray transient = property(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
    if (transient.size() >= 4)
        result.transientFor = *reinterpret_cast<const std::uint32_t *>(transient.constData());
    return result;
}

Window XDisplay::activeWindow()
{
    const QByteArray value = property(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return value.size() >= 4 ? *reinterpret_cast<const std::uint32_t *>(value.constData()) : 0;
}

Window XDisplay::inputFocus()
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    // The focus need not be a window: 0 stands for none and 1 for PointerRoot.
    return reply ? reply->focus : 0;
}

// Climbs from w to the root. The focus value 1 is no window, so its tree request fails and the
// answer is false.
bool XDisplay::isSameOrAncestor(Window ancestor, Window w)
{
    while (w != 0 && w != m_root) {
        if (w == ancestor)
            return true;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, w), nullptr));
        if (!tree)
            return false;
        w = tree->parent;
    }
    // The loop ends at the root without comparing it, so this is where the root itself is accepted
    // as an ancestor.
    return w == ancestor;
}

// Qt puts _XEMBED_INFO on every window it makes, the main window included:
// the icon is the small one not titled as the main window.
Window XDisplay::findTrayIcon(const QString &wmClass, qint64 pid)
{
    WindowMatch match;
    match.wmClass = wmClass;
    match.pid = pid;
    match.xembed = true;
    for (Window w : findWindows(match)) {
        const WindowInfo i = info(w);
        // The limit includes 64, so a 64 by 64 window passes and one 65 wide does not. Map state
        // is not checked: an icon that is not shown yet can be returned.
        if (i.name != QStringLiteral("Tavolin") && i.geometry.width() <= 64 &&
            i.geometry.height() <= 64)
            return w;
    }
    return 0;
}

Window XDisplay::waitForTrayIcon(const QString &wmClass, qint64 pid, int timeoutMs)
{
    Window icon = 0;
    waitUntil([&] { return (icon = findTrayIcon(wmClass, pid)) != 0; }, timeoutMs);
    return icon;
}

Window XDisplay::createOtherWindow()
{
    // The id is made on the client side, so the requests below can use it without waiting for an
    // answer.
    const Window w = xcb_generate_id(m_conn);
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, w, m_root, 10, 10, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "Other program";
    // The title is set before the mapping so that a window manager finds it when it first handles
    // the window. The length leaves out the terminating zero: 13 bytes.
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    xcb_map_window(m_conn, w);
    xcb_flush(m_conn);
    return waitForViewable(w) ? w : 0;
}

Window XDisplay::trayManager()
{
    // The selection name carries the screen number, so this asks about the tray of screen 0.
    Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        m_conn, xcb_get_selection_owner(m_conn, atom("_NET_SYSTEM_TRAY_S0")), nullptr));
    return reply ? reply->owner : 0;
}

Window XDisplay::windowManagerCheck()
{
    const QByteArray value = property(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    return value.size() >= 4 ? *reinterpret_cast<const std::uint32_t *>(value.constData()) : 0;
}

int XDisplay::bellCount()
{
    // Reads what is already pending, without waiting, so that the count is current.
    processEvents(0);
    return m_bells;
}

// Take countBefore from bellCount() before the action that should ring. Taken afterwards, it may
// already include the bell, and the wait would run out.
bool XDisplay::waitForBell(int countBefore, int timeoutMs)
{
    return waitUntil([&] { return m_bells > countBefore; }, timeoutMs);
}

void XDisplay::ringBell()
{
    // Volume 0 is relative to the base volume, so the bell rings as loudly as the keyboard is set.
    xcb_bell(m_conn, 0);
    xcb_flush(m_conn);
}

KeyCode XDisplay::keycodeFor(const QString &keysymName, bool *shifted)
{
    if (shifted)
        *shifted = false;
    const xkb_keysym_t sym =
        xkb_keysym_from_name(keysymName.toLatin1().constData(), XKB_KEYSYM_NO_FLAGS);
    // xkbcommon does not know the name; names are case sensitive here, so "a" and "A" are
    // different keysyms.
    if (sym == XKB_KEY_NoSymbol)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(m_conn);
    const std::uint8_t first = setup->min_keycode;
    // Both ends belong to the range: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        m_conn, xcb_get_keyboard_mapping(m_conn, first, std::uint8_t(count)), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    // The unshifted column of the first group first: a plain tap then gives the keysym.
    for (int column = 0; column < perCode; ++column) {
        for (int i = 0; i < count; ++i) {
            // The table has perCode entries per key. With 4 per key and a first keycode of 8, a
            // hit at i = 2 and column 1 is entry 9, which means keycode 10 with Shift. A hit in
            // column 2 belongs to the second group and is typed only while that group is active.
            if (syms[i * perCode + column] == sym) {
                // The core mapping lists each group as an unshifted and a shifted column.
                if (shifted)
                    *shifted = column % 2 == 1;
                return KeyCode(first + i);
            }
        }
    }
    return 0;
}

bool XDisplay::fakeKey(KeyCode code, bool press)
{
    if (!m_conn || code == 0)
        return false;
    xcb_void_cookie_t cookie = xcb_test_fake_input_checked(
        m_conn, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Waits for the server's verdict, so the key event has been processed when this returns. No
    // error means success.
    Reply<xcb_generic_error_t> error(xcb_request_check(m_conn, cookie));
    return !error;
}

// All keycodes are looked up before the first press, so a key missing from the keymap leaves
// nothing held down.
bool XDisplay::tapKey(const QString &keysymName, const QStringList &modifiers)
{
    QList<KeyCode> mods;
    for (const QString &m : modifiers) {
        const KeyCode code = keycodeFor(m);
        if (code == 0)
            return false;
        mods.append(code);
    }
    bool shifted = false;
    const KeyCode key = keycodeFor(keysymName, &shifted);
    if (key == 0)
        return false;
    // Shift is added only when the caller holds neither Shift key already.
    if (shifted && !modifiers.contains(QStringLiteral("Shift_L")) &&
        !modifiers.contains(QStringLiteral("Shift_R"))) {
        const KeyCode shift = keycodeFor(QStringLiteral("Shift_L"));
        if (shift == 0)
            return false;
        mods.append(shift);
    }
    bool ok = true;
    // The call stands before "&& ok" so that an earlier failure does not skip it. This matters
    // most for the releases below, since a skipped one would leave the key held.
    for (KeyCode m : mods)
        ok = fakeKey(m, true) && ok;
    ok = fakeKey(key, true) && ok;
    ok = fakeKey(key, false) && ok;
    // Released in reverse order, as a hand would do it.
    for (auto it = mods.crbegin(); it != mods.crend(); ++it)
        ok = fakeKey(*it, false) && ok;
    return ok;
}

// With Control_L, c and a following x the order is: Control down, c down, c up, Control up, x
// down, x up. Unlike tapKey(), this adds no Shift for a keysym on a shifted level.
bool XDisplay::burst(const QStringList &modifiers, const QString &key, const QStringList &keys)
{
    QList<std::pair<KeyCode, bool>> events;
    for (const QString &m : modifiers)
        events.append({keycodeFor(m), true});
    events << std::pair{keycodeFor(key), true} << std::pair{keycodeFor(key), false};
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        events.append({keycodeFor(*it), false});
    for (const QString &k : keys)
        events << std::pair{keycodeFor(k), true} << std::pair{keycodeFor(k), false};
    if (!m_conn)
        return false;
    // Looked through completely before sending, so one missing key means that none is sent.
    for (const auto &event : std::as_const(events)) {
        if (event.first == 0)
            return false;
    }
    // Unchecked requests are only buffered and nothing waits for an answer; the flush below sends
    // what is left. Errors are therefore not reported to the caller.
    for (const auto &[code, press] : std::as_const(events))
        xcb_test_fake_input(m_conn, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    xcb_flush(m_conn);
    return true;
}

std::uint32_t XDisplay::cardinal(Window window, const char *name)
{
    const QByteArray value = property(window, name, XCB_ATOM_CARDINAL);
    // The same value in _NET_WM_DESKTOP means "on all desktops", so for that property the two
    // cases look alike.
    std::uint32_t n = 0xFFFFFFFF;
    if (value.size() >= 4)
        std::memcpy(&n, value.constData(), 4);
    return n;
}

int XDisplay::wmState(Window window)
{
    // Read with any type, because the property's type is not CARDINAL but WM_STATE itself. The
    // state is the first of its values.
    const QByteArray state = property(window, "WM_STATE");
    std::uint32_t value = 0;
    if (state.size() >= 4)
        std::memcpy(&value, state.constData(), 4);
    return int(value);
}

int XDisplay::currentGroup()
{
    Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(
        m_conn, xcb_xkb_get_state(m_conn, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    // Groups count from 0: with the layouts "us,de" the second one gives 1. A failed request gives
    // -1.
    return state ? state->group : -1;
}

bool XDisplay::lockGroup(int group)
{
    // Only the lock of the group is changed: the 1 switches it on, and the zeros leave modifiers
    // and latches alone.
    xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(m_conn, XCB_XKB_ID_USE_CORE_KBD, 0,
                                                                0, 1, std::uint8_t(group), 0, 0, 0);
    Reply<xcb_generic_error_t> error(xcb_request_check(m_conn, cookie));
    return !error;
}

// Copied from the root, so whatever covers the window is in the picture too. A window that is gone
// or wholly off the screen gives a null image.
QImage XDisplay::grab(Window window)
{
    const WindowInfo wi = info(window);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    // The server refuses an area that reaches beyond the root. A window at x = -10 and 100 wide is
    // cut to x = 0 and 90 wide, so the picture can be smaller than the window.
    const QRect area =
        wi.geometry.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (area.isEmpty())
        return {};
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        m_conn,
        xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(area.x()),
                      std::int16_t(area.y()), std::uint16_t(area.width()),
                      std::uint16_t(area.height()), ~0u),
        nullptr));
    if (!image || image->depth != 24)
        return {};
    const int bytes = xcb_get_image_data_length(image.get());
    const qsizetype stride = area.width() * 4;
    // Checks that the pixels really take four bytes each: 100 by 50 needs 20000 bytes. Reading on
    // with fewer would run past the end of the reply.
    if (bytes < stride * area.height())
        return {};
    // 24-bit visuals come as 32-bit BGRX pixels, which is QImage's RGB32 in memory.
    QImage out(xcb_get_image_data(image.get()), area.width(), area.height(), stride,
               QImage::Format_RGB32);
    // The QImage above only wraps the reply's buffer, which is freed on return, so a deep copy is
    // handed out.
    return out.copy();
}

} // namespace E2E
