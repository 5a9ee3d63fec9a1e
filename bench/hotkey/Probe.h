#pragma once

// A connection of the benchmark's own to the X server: it presses keys with
// XTest and sees windows become viewable and focused through X events.
#include <QElapsedTimer>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <vector>

struct Probe
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    uint8_t damageEvent = 0; // the first event of DAMAGE; 0 before openDamage()

    bool open()
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        return true;
    }
    ~Probe()
    {
        if (c)
            xcb_disconnect(c);
    }
    // What the user sees is the window painted: DAMAGE tells when anything
    // is drawn into it.
    bool openDamage()
    {
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_damage_id);
        if (!ext || !ext->present)
            return false;
        std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        damageEvent = ext->first_event;
        return true;
    }
    bool isDamageOf(const xcb_generic_event_t *e, xcb_window_t w) const
    {
        return damageEvent && (e->response_type & 0x7f) == damageEvent + XCB_DAMAGE_NOTIFY &&
               reinterpret_cast<const xcb_damage_notify_event_t *>(e)->drawable == w;
    }
    void watchRoot()
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }
    void watch(xcb_window_t w)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }
    void fake(uint8_t type, uint8_t code)
    {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void tap(const std::vector<uint8_t> &keys)
    {
        for (uint8_t k : keys)
            fake(XCB_KEY_PRESS, k);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            fake(XCB_KEY_RELEASE, *it);
        xcb_flush(c);
    }
    bool viewable(xcb_window_t w)
    {
        xcb_get_window_attributes_reply_t *r =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return v;
    }
    bool focused(xcb_window_t w)
    {
        xcb_get_input_focus_reply_t *r =
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        xcb_window_t f = r ? r->focus : 0;
        std::free(r);
        // The focus may sit on a child of the window.
        for (int depth = 0; f && f != root && depth < 16; ++depth) {
            if (f == w)
                return true;
            xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, f), nullptr);
            f = t ? t->parent : 0;
            std::free(t);
        }
        return false;
    }
    // Handles events until `done` holds, at most timeoutMs; `onEvent` sees each.
    template<typename Done, typename OnEvent>
    bool waitFor(Done done, OnEvent onEvent, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            xcb_generic_event_t *e = xcb_poll_for_event(c);
            if (!e) {
                pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
                ::poll(&p, 1, 50);
                continue;
            }
            onEvent(e);
            std::free(e);
        }
        return true;
    }
    // What the least X client does on its hotkey: maps its window and asks
    // the window manager to activate it, with the press's time.
    void mapAndActivate(xcb_window_t w, xcb_atom_t activeWindowAtom, xcb_timestamp_t time)
    {
        xcb_map_window(c, w);
        xcb_client_message_event_t m;
        std::memset(&m, 0, sizeof m);
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = activeWindowAtom;
        m.data.data32[0] = 2; // source: a pager, which window managers obey
        m.data.data32[1] = time;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&m));
        xcb_flush(c);
    }
    // Puts every property of `from` on `to`, but those that name other
    // windows of the owner (its client leader, its user-time window), which
    // would outlive it.
    void copyProperties(xcb_window_t from, xcb_window_t to)
    {
        xcb_list_properties_reply_t *list =
            xcb_list_properties_reply(c, xcb_list_properties(c, from), nullptr);
        if (!list)
            return;
        const xcb_atom_t *atoms = xcb_list_properties_atoms(list);
        for (int i = 0; i < xcb_list_properties_atoms_length(list); ++i) {
            xcb_get_property_reply_t *prop = xcb_get_property_reply(
                c, xcb_get_property(c, 0, from, atoms[i], XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 20),
                nullptr);
            if (prop && prop->type != XCB_ATOM_WINDOW && prop->format != 0) {
                const int unit = prop->format / 8;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, atoms[i], prop->type,
                                    prop->format,
                                    uint32_t(xcb_get_property_value_length(prop) / unit),
                                    xcb_get_property_value(prop));
            }
            std::free(prop);
        }
        std::free(list);
        xcb_flush(c);
    }
    // The first key code whose core mapping holds the keysym; 0 when none.
    uint8_t keycode(uint32_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        const int min = setup->min_keycode, max = setup->max_keycode;
        xcb_get_keyboard_mapping_reply_t *r = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, uint8_t(min), uint8_t(max - min + 1)), nullptr);
        if (!r)
            return 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(r);
        const int per = r->keysyms_per_keycode;
        uint8_t found = 0;
        for (int k = 0; !found && k <= max - min; ++k) {
            for (int i = 0; i < per && !found; ++i) {
                if (syms[k * per + i] == keysym)
                    found = uint8_t(min + k);
            }
        }
        std::free(r);
        return found;
    }
};

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: 1, 2, 4,
// 9 gives 3. Empty input gives 0.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty()
               ? 0
               : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}
inline double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    // Takes an element without interpolating: for q = 0.9 and 5 values, 4.5 is cut to index 4, the
    // largest. The min() keeps q = 1 inside the vector.
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// One round: press the combination, wait until `w` is viewable and focused
// (and, with `paintMs`, first painted after the press: its time goes there).
// -1 when that did not happen in time.
inline double timePress(Probe &p, xcb_window_t w, const std::vector<uint8_t> &combo,
                        const std::function<void(xcb_generic_event_t *)> &also = {},
                        double *paintMs = nullptr)
{
    bool shown = false, focus = false;
    bool painted = !paintMs || !p.damageEvent;
    xcb_damage_damage_t damage = 0;
    double readyMs = -1;
    if (!painted) {
        damage = xcb_generate_id(p.c);
        xcb_damage_create(p.c, damage, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        // What was drawn before the press is not this summon's paint.
        xcb_damage_subtract(p.c, damage, XCB_NONE, XCB_NONE);
        std::free(xcb_get_input_focus_reply(p.c, xcb_get_input_focus(p.c), nullptr));
    }
    QElapsedTimer t;
    t.start();
    p.tap(combo);
    const bool ok = p.waitFor([&] { return shown && focus && painted; },
                              [&](xcb_generic_event_t *e) {
                                  if (also)
                                      also(e);
                                  if (!painted && p.isDamageOf(e, w)) {
                                      painted = true;
                                      *paintMs = double(t.nsecsElapsed()) / 1e6;
                                  }
                                  const uint8_t type = e->response_type & 0x7f;
                                  if (type == XCB_MAP_NOTIFY || type == XCB_FOCUS_IN ||
                                      type == XCB_CONFIGURE_NOTIFY) {
                                      shown = shown || p.viewable(w);
                                      focus = focus || p.focused(w);
                                      if (shown && focus && readyMs < 0)
                                          readyMs = double(t.nsecsElapsed()) / 1e6;
                                  }
                              },
                              5000);
    const double ms = readyMs;
    if (damage) {
        xcb_damage_destroy(p.c, damage);
        xcb_flush(p.c);
    }
    if (!ok)
        std::fprintf(stderr, "viewable %d, focused %d, painted %d\n", int(p.viewable(w)),
                     int(p.focused(w)), int(painted));
    return ok ? ms : -1;
}

// Discards the events it takes while waiting, and gives false if the window is still viewable
// after 5 seconds.
inline bool waitHidden(Probe &p, xcb_window_t w)
{
    return p.waitFor([&] { return !p.viewable(w); }, [](xcb_generic_event_t *) {}, 5000);
}

inline void report(const char *what, const std::vector<double> &ms)
{
    // An empty list prints zeros, because min_element would have nothing to point at.
    std::printf("%-34s n=%zu  median %.2f ms  p90 %.2f ms  min %.2f ms\n", what, ms.size(),
                median(ms), quantile(ms, 0.9),
                ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()));
}
