/*
 * Holds the compositor's XKB keymap, received over a connection of its own, and answers keycode,
 * keysym and group questions from it. The constructor waits while the registry names a seat, the
 * seat reports a keyboard and the keyboard sends its keymap. After that a socket notifier runs
 * dispatch(), so later keymaps come in through the event loop. The listener functions get the
 * object as their user data and pass the events that matter on to it. A new keymap replaces
 * m_keymap and empties the lookup cache that was filled from the old one.
 */
#include "WaylandKeymap.h"

#include "xkb/KeymapLookup.h"

#include <QSocketNotifier>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    static_cast<WaylandKeymap *>(data)->onGlobal(registry, name, interface);
}
// libwayland aborts the client when an event finds a null handler, so the events of no interest
// get empty functions.
void globalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

void capabilities(void *data, wl_seat *, uint32_t caps)
{
    static_cast<WaylandKeymap *>(data)->onCapabilities(caps);
}
void seatName(void *, wl_seat *, const char *) {}
const wl_seat_listener seatListener = {capabilities, seatName};

void keymap(void *data, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
{
    static_cast<WaylandKeymap *>(data)->onKeymap(format, fd, size);
}
void enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
void leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}
void key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void repeat(void *, wl_keyboard *, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener = {keymap, enter, leave, key, modifiers, repeat};

} // namespace

WaylandKeymap::WaylandKeymap(std::function<quint32()> group, QObject *parent)
    : QObject(parent), m_group(std::move(group))
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return;
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // The seat, then its capabilities, then the keymap: three answers, waited
    // for here. They come from the compositor that the toolkit's own
    // connection waits for as well (one round trip takes some 0.05 ms, the
    // whole start with the keymap's compilation about 1 ms: bench_keymap).
    for (int i = 0; i < 3 && !m_keymap; ++i)
        wl_display_roundtrip(m_display);
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandKeymap::dispatch);
    // Requests made by the handlers in the last round trip may still sit in the client's buffer,
    // and their answers are what wakes the notifier.
    wl_display_flush(m_display);
}

WaylandKeymap::~WaylandKeymap()
{
    // The notifier goes before the disconnect closes the socket it watches, and the proxies go
    // while their display still exists.
    delete m_notifier;
    if (m_keyboard)
        wl_keyboard_destroy(m_keyboard);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

void WaylandKeymap::dispatch()
{
    // The handlers run inside this call. A socket whose other end has closed stays readable, so on
    // failure the notifier is switched off, or it would fire without end.
    if (wl_display_dispatch(m_display) < 0) {
        // The compositor went: keep the last keymap.
        m_notifier->setEnabled(false);
        return;
    }
    wl_display_flush(m_display);
}

void WaylandKeymap::onGlobal(wl_registry *registry, quint32 name, const char *interface)
{
    if (m_seat || std::strcmp(interface, wl_seat_interface.name) != 0)
        return;
    m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    wl_seat_add_listener(m_seat, &seatListener, this);
}

void WaylandKeymap::onCapabilities(quint32 caps)
{
    const bool has = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (has && !m_keyboard) {
        m_keyboard = wl_seat_get_keyboard(m_seat);
        wl_keyboard_add_listener(m_keyboard, &keyboardListener, this);
    } else if (!has && m_keyboard) {
        // The keymap stays: it is still the best guess of the next keyboard's.
        wl_keyboard_destroy(m_keyboard);
        m_keyboard = nullptr;
    }
}

void WaylandKeymap::onKeymap(quint32 format, int fd, quint32 size)
{
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // The zero byte that ends the text may be counted in size: strnlen leaves it out, and
            // stops at size if there is none.
            xkb_keymap *next =
                xkb_keymap_new_from_buffer(m_context, static_cast<const char *>(text),
                                           strnlen(static_cast<const char *>(text), size),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            // A virtual keyboard's keymap of the few keys it types (wtype's)
            // is no layout of the user's: its layouts have no names.
            if (next && m_keymap && !xkb_keymap_layout_get_name(next, 0)) {
                xkb_keymap_unref(next);
                next = nullptr;
            }
            if (next) {
                if (m_keymap)
                    xkb_keymap_unref(m_keymap);
                m_keymap = next;
                m_keycodeCache.clear();
            }
        }
    }
    // The descriptor is this client's from the event on, so it is closed after an unknown format
    // or a failed compilation too.
    close(fd);
}

quint8 WaylandKeymap::keycodeForKeysym(quint32 keysym) const
{
    if (!m_keymap || keysym == 0)
        return 0;
    if (auto it = m_keycodeCache.constFind(keysym); it != m_keycodeCache.constEnd())
        return it.value();
    // The answer is cached even when it is 0, so each keysym is searched for only once per keymap.
    const quint8 keycode = KeymapLookup::keycodeForKeysym(m_keymap, keysym);
    m_keycodeCache.insert(keysym, keycode);
    return keycode;
}

quint32 WaylandKeymap::keysymAt(quint8 keycode, quint32 group, quint32 level) const
{
    return KeymapLookup::keysymAt(m_keymap, keycode, group, level);
}

quint32 WaylandKeymap::groupCount() const
{
    return m_keymap ? xkb_keymap_num_layouts(m_keymap) : 0;
}

quint32 WaylandKeymap::currentGroup() const
{
    const quint32 group = m_group ? m_group() : 0;
    // The group may come from a source that is out of step with this keymap: with two layouts, 1
    // passes and 2 becomes 0.
    return group < groupCount() ? group : 0;
}
