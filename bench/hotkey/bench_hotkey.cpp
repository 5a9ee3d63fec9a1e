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

#include "Probe.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>

using namespace E2E;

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
    const uint8_t ctrl = p.keycode(XKB_KEY_Control_L), alt = p.keycode(XKB_KEY_Alt_L);
    const uint8_t q = p.keycode(XKB_KEY_q), r = p.keycode(XKB_KEY_r);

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
