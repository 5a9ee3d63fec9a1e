// Times the open hotkey of the real program: from the key press (XTest) to
// its window viewable with the input focus in it, seen through X events on a
// connection of our own. Each round is a fresh hidden start (the default), so
// the press also makes the window's X window. The reference, measured in the
// same run, is the least any X client can do: a bare window of ours that a
// grab of ours maps and activates on the same kind of press, under the same
// window manager.
//
//   bench_hotkey [rounds [pause-ms]]      (default 40 rounds, no pause)
#include "TavolinProcess.h"
#include "XSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>

using namespace E2E;

namespace {

struct Probe
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;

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
    uint8_t keycode(XDisplay &x, const char *name)
    {
        return x.keycodeFor(QString::fromLatin1(name));
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty()
               ? 0
               : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}
double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// One round: press the combination, wait until `w` is viewable and focused.
// -1 when that did not happen in time.
double timePress(Probe &p, xcb_window_t w, const std::vector<uint8_t> &combo,
                 const std::function<void(xcb_generic_event_t *)> &also = {})
{
    bool shown = false, focus = false;
    QElapsedTimer t;
    t.start();
    p.tap(combo);
    const bool ok = p.waitFor([&] { return shown && focus; },
                              [&](xcb_generic_event_t *e) {
                                  if (also)
                                      also(e);
                                  const uint8_t type = e->response_type & 0x7f;
                                  if (type == XCB_MAP_NOTIFY || type == XCB_FOCUS_IN ||
                                      type == XCB_CONFIGURE_NOTIFY) {
                                      shown = shown || p.viewable(w);
                                      focus = focus || p.focused(w);
                                  }
                              },
                              5000);
    if (!ok)
        std::fprintf(stderr, "viewable %d, focused %d\n", int(p.viewable(w)), int(p.focused(w)));
    return ok ? double(t.nsecsElapsed()) / 1e6 : -1;
}

bool waitHidden(Probe &p, xcb_window_t w)
{
    return p.waitFor([&] { return !p.viewable(w); }, [](xcb_generic_event_t *) {}, 5000);
}

void report(const char *what, const std::vector<double> &ms)
{
    std::printf("%-34s n=%zu  median %.2f ms  p90 %.2f ms  min %.2f ms\n", what, ms.size(),
                median(ms), quantile(ms, 0.9),
                ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int pauseMs = argc > 2 ? std::atoi(argv[2]) : 0;

    XSession session(XSession::Desktop);
    if (!session.isReady()) {
        std::fprintf(stderr, "no session: %s\n", qPrintable(session.errorString()));
        return 1;
    }
    qputenv("DISPLAY", session.display().toLocal8Bit());
    Probe p;
    if (!p.open())
        return 1;
    p.watchRoot();
    XDisplay &x = session.x();
    const uint8_t ctrl = p.keycode(x, "Control_L"), alt = p.keycode(x, "Alt_L");
    const uint8_t q = p.keycode(x, "q"), r = p.keycode(x, "r");

    // Each round is a fresh hidden start: the window was shown and hidden to the
    // tray once by the start-up, and the hotkey shows it again.
    std::vector<double> ours;
    for (int i = 0; i < rounds; ++i) {
        TavolinProcess tavolin(session);
        tavolin.writeIni("[DovraneCommonSettings]\n"
                         "AllowHotKey=1\n"
                         "HotKey=Ctrl+Alt+Q\n"
                         "SwitchKeybLayout=0\n"
                         "WaitForTime=0\n");
        if (!tavolin.start() || !x.waitForTrayIcon(QStringLiteral("tavolin"), tavolin.pid())) {
            std::fprintf(stderr, "round %d: tavolin did not start: %s\n", i,
                         tavolin.standardError().constData());
            return 1;
        }
        // The hidden start made no X window yet: the press makes it. Its creation
        // on the root tells which window to follow.
        xcb_window_t window = 0;
        bool shown = false, focus = false;
        QElapsedTimer t;
        t.start();
        p.tap({ctrl, alt, q});
        std::vector<xcb_window_t> candidates;
        const bool ok = p.waitFor([&] { return shown && focus; },
                                  [&](xcb_generic_event_t *e) {
                                      const uint8_t type = e->response_type & 0x7f;
                                      if (type == XCB_CREATE_NOTIFY) {
                                          const auto *c =
                                              reinterpret_cast<xcb_create_notify_event_t *>(e);
                                          if (c->parent == p.root && !c->override_redirect) {
                                              candidates.push_back(c->window);
                                              p.watch(c->window);
                                          }
                                      }
                                      if (!window) {
                                          // Qt makes helper windows too; ours is the one named
                                          // "Tavolin".
                                          for (xcb_window_t w : candidates) {
                                              if (x.info(w).name == QStringLiteral("Tavolin"))
                                                  window = w;
                                          }
                                          if (!window)
                                              return;
                                      }
                                      // Asked each time: the window may have been mapped before we
                                      // watched it.
                                      shown = shown || p.viewable(window);
                                      focus = focus || p.focused(window);
                                  },
                                  5000);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!ok || x.info(window).name != QStringLiteral("Tavolin")) {
            std::fprintf(stderr,
                         "round %d: the window did not come (%u, viewable %d, focused %d)\n", i,
                         window, int(shown), int(focus));
            return 1;
        }
        ours.push_back(ms);
        tavolin.sendTerm();
        tavolin.waitForExit();
        if (pauseMs > 0)
            ::poll(nullptr, 0, pauseMs);
    }

    // The reference: our own bare window, mapped and activated on our own grab.
    const xcb_window_t bare = xcb_generate_id(p.c);
    xcb_create_window(p.c, XCB_COPY_FROM_PARENT, bare, p.root, 0, 0, 378, 409, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    p.watch(bare);
    xcb_grab_key(p.c, 1, p.root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, r, XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    const xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
    auto react = [&](xcb_generic_event_t *e) {
        if ((e->response_type & 0x7f) != XCB_KEY_PRESS)
            return;
        const auto *press = reinterpret_cast<xcb_key_press_event_t *>(e);
        if (press->detail != r)
            return;
        xcb_map_window(p.c, bare);
        xcb_client_message_event_t m;
        std::memset(&m, 0, sizeof m);
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = bare;
        m.type = active;
        m.data.data32[0] = 2;
        m.data.data32[1] = press->time;
        xcb_send_event(p.c, 0, p.root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&m));
        xcb_flush(p.c);
    };
    std::vector<double> reference;
    for (int i = 0; i < rounds; ++i) {
        const double ms = timePress(p, bare, {ctrl, alt, r}, react);
        if (ms < 0) {
            std::fprintf(stderr, "reference round %d failed\n", i);
            return 1;
        }
        reference.push_back(ms);
        xcb_unmap_window(p.c, bare);
        xcb_flush(p.c);
        waitHidden(p, bare);
    }

    std::printf("hotkey press to window viewable and focused (Xvfb, openbox, %d rounds, "
                "first show after a hidden start)\n",
                rounds);
    report("tavolin", ours);
    report("reference: bare xcb window", reference);
    std::printf("ratio of medians tavolin/reference: %.2f\n", median(ours) / median(reference));
    return 0;
}
