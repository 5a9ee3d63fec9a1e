/*
 * Follows the X server's keyboard: its keymap, its locked group, and the key presses and focus
 * changes reported on the root window. The constructor sets up XKB, selects the events and reads
 * the first state; from then on nativeEventFilter() keeps that state current and turns events into
 * signals. A group change takes effect at once, while keymap changes are gathered and read
 * together from the event loop. The filter returns false for every event, so the toolkit still
 * handles them all.
 */
#include "X11Keyboard.h"
#include "Xcb.h"

#include "xkb/KeymapLookup.h"

#include <QByteArray>
#include <QTimer>

#include <xcb/xcb.h>
// xcb/xkb.h names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The head every XKB event shares.
struct XkbAnyEvent
{
    // The fields follow the wire format: 1 + 1 + 2 + 4 bytes put deviceID at offset 8, so it can
    // be read before the kind of event is known.
    uint8_t response_type;
    uint8_t xkbType;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t deviceID;
};

} // namespace

X11Keyboard::X11Keyboard(xcb_connection_t *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    if (!m_connection)
        return;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem > 0)
        m_root = screens.data->root;

    uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(
            m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr))
        return;
    m_xkbFirstEvent = firstEvent;
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_connection);
    if (m_deviceId < 0)
        return;
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!m_context)
        return;

    // Qt selects these too; selecting them here keeps us independent of what
    // it chooses. "Select all" adds to a client's selection, it clears nothing.
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                            XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    // Selected before the keymap and the group are read, so a change that falls in between is
    // notified rather than missed.
    xcb_xkb_select_events(m_connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0, 0, nullptr);

    readKeymap();
    m_lockedGroup = queryLockedGroup();
    watchRootProperties();
    // The answer is not used here: the call fills the cache. It needs the atom that
    // watchRootProperties() has just interned, and the property events selected there to clear the
    // cache later.
    windowManagerRunning();
    xcb_flush(m_connection);
}

void X11Keyboard::watchRootProperties()
{
    m_wmCheckAtom = internAtom("_NET_SUPPORTING_WM_CHECK");
    // Qt's own selection on the root is kept: ours is added to it.
    Reply attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr));
    if (!attributes)
        return;
    // The focus changes on the root tell when the focus goes to nothing.
    const uint32_t mask = attributes->your_event_mask;
    const uint32_t wanted = mask | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
    if (wanted == mask)
        return;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &wanted);
}

X11Keyboard::~X11Keyboard()
{
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

void X11Keyboard::readKeymap()
{
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, m_deviceId,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return; // keep the old one rather than none
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_keycodeCache.clear();
}

void X11Keyboard::scheduleKeymapReload()
{
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    // setxkbmap and friends send several notifications in a row; read once.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the read, so a notification handled from here on schedules a new one.
        m_reloadPending = false;
        readKeymap();
        // Sent even if the read failed and the old keymap stayed, so a slot has to compare for
        // itself, as X11HotkeyService::regrabAll() does with the keycodes.
        Q_EMIT keymapChanged();
    });
}

quint8 X11Keyboard::keycodeForKeysym(quint32 keysym) const
{
    if (!m_keymap || keysym == 0)
        return 0;
    if (auto it = m_keycodeCache.constFind(keysym); it != m_keycodeCache.constEnd())
        return it.value();
    const quint8 best = KeymapLookup::keycodeForKeysym(m_keymap, keysym);
    m_keycodeCache.insert(keysym, best);
    return best;
}

// Scans the keycodes upwards and gives the lowest one that has the keysym on the first level of
// the group. X11HotkeyService::keycodeFor() asks here first and turns to keycodeForKeysym() when
// the answer is 0.
quint8 X11Keyboard::keycodeForKeysymInGroup(quint32 keysym, quint32 group) const
{
    if (!m_keymap || keysym == 0)
        return 0;
    const xkb_keycode_t min = xkb_keymap_min_keycode(m_keymap);
    // The answer is a quint8 and X keycodes end at 255: without the bound, 256 would be cut to 0,
    // which means not found.
    const xkb_keycode_t max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(m_keymap), 255);
    for (xkb_keycode_t kc = min; kc <= max; ++kc) {
        // A key can have fewer groups than the keymap: one with a single group is passed over when
        // group is 1.
        if (group >= xkb_keymap_num_layouts_for_key(m_keymap, kc))
            continue;
        const xkb_keysym_t *syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(m_keymap, kc, group, 0, &syms);
        for (int i = 0; i < n; ++i) {
            if (syms[i] == keysym)
                return quint8(kc);
        }
    }
    return 0;
}

quint32 X11Keyboard::keysymAt(quint8 keycode, quint32 group, quint32 level) const
{
    return KeymapLookup::keysymAt(m_keymap, keycode, group, level);
}

quint32 X11Keyboard::groupCount() const
{
    return m_keymap ? xkb_keymap_num_layouts(m_keymap) : 0;
}

quint32 X11Keyboard::internAtom(const char *name) const
{
    const QByteArray key(name);
    if (auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return it.value();
    Reply reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(key.size()), name), nullptr));
    const quint32 atom = reply ? reply->atom : 0;
    // A failed request is not cached, so the next call tries again.
    if (atom)
        m_atoms.insert(key, atom);
    return atom;
}

// Takes the names from the rules property on the root, then fits the list to the keymap's group
// count: surplus entries are dropped and missing ones are filled in with the keymap's own layout
// names.
QList<X11Keyboard::GroupName> X11Keyboard::groupNames() const
{
    QList<GroupName> names;
    const xcb_atom_t rules = internAtom("_XKB_RULES_NAMES");
    if (rules) {
        // The length is counted in units of four bytes, so up to 4096 bytes are read.
        Reply reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, rules, XCB_ATOM_STRING, 0, 1024), nullptr));
        if (reply && reply->format == 8) {
            const char *data = static_cast<const char *>(xcb_get_property_value(reply.p));
            const int length = xcb_get_property_value_length(reply.p);
            // rules, model, layout, variant, options: each ends with a zero byte
            const QList<QByteArray> fields = QByteArray(data, length).split('\0');
            if (fields.size() > 2) {
                const QList<QByteArray> variants =
                    fields.size() > 3 ? fields.at(3).split(',') : QList<QByteArray>();
                const QList<QByteArray> layouts = fields.at(2).split(',');
                // Layouts and variants pair up by position: "us,de" with ",nodeadkeys" gives us
                // without a variant and de with nodeadkeys.
                for (qsizetype g = 0; g < layouts.size(); ++g) {
                    names.append({QString::fromLatin1(layouts.at(g).trimmed()),
                                  g < variants.size()
                                      ? QString::fromLatin1(variants.at(g).trimmed())
                                      : QString()});
                }
            }
        }
    }
    const quint32 groups = groupCount();
    while (quint32(names.size()) > groups)
        names.removeLast();
    for (quint32 g = quint32(names.size()); g < groups; ++g)
        names.append({QString::fromUtf8(xkb_keymap_layout_get_name(m_keymap, g)), QString()});
    return names;
}

quint32 X11Keyboard::queryLockedGroup() const
{
    if (m_deviceId < 0)
        return 0;
    Reply reply(xcb_xkb_get_state_reply(
        m_connection, xcb_xkb_get_state(m_connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    return reply ? reply->lockedGroup : 0;
}

bool X11Keyboard::lockGroup(quint32 group)
{
    if (!isValid() || group >= groupCount())
        return false;
    // Only the locked group changes: the 1 switches the group lock on, and the zeros leave
    // modifiers and latches alone. m_lockedGroup is not set here; it follows with the server's
    // state event.
    xcb_generic_error_t *error = xcb_request_check(
        m_connection, xcb_xkb_latch_lock_state_checked(m_connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0,
                                                       1, uint8_t(group), 0, 0, 0));
    std::free(error);
    return error == nullptr;
}

bool X11Keyboard::windowManagerRunning() const
{
    if (m_wmKnown)
        return m_wmRunning;
    const xcb_atom_t check = m_wmCheckAtom;
    if (!check)
        return false;
    Reply reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, check, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // One 32-bit window id was asked for; the length test keeps an absent or short property from
    // being read as one.
    m_wmRunning = reply && xcb_get_property_value_length(reply.p) >= 4 &&
                  *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.p)) != 0;
    // Without a reply nothing is known, so the next call asks again.
    m_wmKnown = bool(reply);
    return m_wmRunning;
}

bool X11Keyboard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event that a client sent with SendEvent: 0x82 counts as a key press, 2,
    // as well.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        if (press->event == m_root) {
            // Stored before the signal, because X11HotkeyService asks for this time while it
            // handles the press.
            m_lastKeyPressTime = press->time;
            Q_EMIT rootKeyPressed(press->detail, press->state);
        }
        return false;
    }
    if (type == XCB_FOCUS_IN) {
        // The root is told "focus in, detail none" when the focus goes to no
        // window at all.
        const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
        if (focus->event == m_root && focus->detail == XCB_NOTIFY_DETAIL_NONE)
            Q_EMIT focusLost();
        return false;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->window == m_root && change->atom == m_wmCheckAtom)
            m_wmKnown = false; // a window manager came or went: read it again when asked
        return false;
    }
    if (m_xkbFirstEvent == 0 || type != m_xkbFirstEvent)
        return false;
    const auto *any = reinterpret_cast<const XkbAnyEvent *>(event);
    if (any->deviceID != m_deviceId)
        return false;
    switch (any->xkbType) {
    case XCB_XKB_STATE_NOTIFY: {
        const auto *state = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event);
        const quint32 from = m_lockedGroup;
        const quint32 to = state->lockedGroup;
        // State events come for modifier changes too; only a new locked group is passed on.
        // m_lockedGroup is set before the signal, since regrabAll() looks its keys up in the
        // locked group.
        if (from != to) {
            m_lockedGroup = to;
            Q_EMIT groupChanged(from, to);
        }
        break;
    }
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        scheduleKeymapReload();
        break;
    default:
        break;
    }
    return false;
}
