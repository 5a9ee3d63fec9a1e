// Times the open hotkey of the real program: from the key press (XTest) to
// its window viewable with the input focus in it, seen through X events on a
// connection of our own. Each round is a fresh hidden start (the default):
//  - first show: the first press after the start;
//  - re-show: then, `reshows` times, Esc hides the window to the tray (the
//    default options) and the hotkey brings it back. Under JWM and Xfwm4 the
//    hide parks the window with the window manager, iconic and out of reach,
//    so that the re-show has no manage to wait for; elsewhere it is
//    withdrawn. The references are mapped from withdrawn, as the first show
//    is.
// Before every press the program is left alone for `settle-ms`, as a user's
// press comes long after the start or the hide (after a hide at least 500 ms).
// The reference is the least any X client can do: a bare window of ours that
// a grab of ours maps and activates on the same kind of press, under the same
// window manager. It is pressed as often as ours, in between ours, so both
// meet the same load. A second reference window carries a copy of every
// property of the program's window (name, icon, hints), so that the window
// manager has the same work with it as with ours: the part of the gap that
// it does not close is the program's own.
//
// Beside that, the time to the window's first paint after the press (the
// first DAMAGE report of anything drawn into it): what the user sees. A
// window manager that animates a de-iconify shows a parked window late even
// though it is viewable at once.
//
//   bench_hotkey [rounds [pause-ms [reshows [settle-ms [wm]]]]] [--against BINARY]
//                (default 40 rounds, no pause, 5 re-shows a round, 100 ms settle,
//                 openbox; wm: openbox, jwm, xfwm4, icewm; --against: another build
//                 of the program, run in the same rounds, beside this one)
//
// With BENCH_HOTKEY_VERBOSE set it prints, for every press (ours and the
// references'), the X events after it (type, the two words that name windows) with their times,
// and the program's standard error at the end of each round.
#include "TavolinProcess.h"
#include "XSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Probe.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>

using namespace E2E;

namespace {

bool verbose = false;

void pause(int ms)
{
    if (ms > 0)
        ::poll(nullptr, 0, ms);
}

// Events already queued belong to what came before the press.
void dropQueued(Probe &p)
{
    while (xcb_generic_event_t *old = xcb_poll_for_event(p.c))
        std::free(old);
}

// The wall clock of a press, to set beside what the program notes on stderr.
void notePress(const char *what, int round, int again)
{
    if (!verbose)
        return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("round %d %s %d: press at %lld\n", round, what, again,
                (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

void noteEvent(const QElapsedTimer &t, const xcb_generic_event_t *e)
{
    if (!verbose)
        return;
    const auto *words = reinterpret_cast<const uint32_t *>(e);
    std::printf("  %7.2f ms  event %2d  %08x %08x\n", double(t.nsecsElapsed()) / 1e6,
                int(e->response_type & 0x7f), words[1], words[2]);
}

// The program's main window, whatever its map state; 0 when it has none yet.
xcb_window_t mainWindow(XDisplay &x, qint64 pid)
{
    WindowMatch match;
    match.name = QStringLiteral("Tavolin");
    match.pid = pid;
    for (Window w : x.findWindows(match)) {
        if (!x.info(w).overrideRedirect)
            return xcb_window_t(w);
    }
    return 0;
}

// A first show of a window that does not exist yet: the press makes it, and
// its creation on the root tells which window to follow. -1 on a failure.
double timeFirstPress(Probe &p, XDisplay &x, const std::vector<uint8_t> &combo,
                      xcb_window_t &window)
{
    window = 0;
    bool shown = false, focus = false;
    std::vector<xcb_window_t> candidates;
    QElapsedTimer t;
    t.start();
    p.tap(combo);
    const bool ok = p.waitFor([&] { return shown && focus; },
                              [&](xcb_generic_event_t *e) {
                                  noteEvent(t, e);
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
    if (!ok || x.info(window).name != QStringLiteral("Tavolin"))
        return -1;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --against BINARY: another build, run in the same rounds.
    QString against;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc)
            against = QString::fromLocal8Bit(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    const auto arg = [&](size_t i) { return i < args.size() ? args[i] : nullptr; };
    const int rounds = arg(1) ? std::max(1, std::atoi(arg(1))) : 40;
    const int pauseMs = arg(2) ? std::atoi(arg(2)) : 0;
    const int reshows = arg(3) ? std::max(0, std::atoi(arg(3))) : 5;
    const int settleMs = arg(4) ? std::max(0, std::atoi(arg(4))) : 100;
    verbose = qEnvironmentVariableIsSet("BENCH_HOTKEY_VERBOSE");
    const QString wm = arg(5) ? QString::fromLocal8Bit(arg(5)) : QStringLiteral("openbox");

    XSession::Options options;
    options.windowManager = true;
    options.trayHost = true;
    if (wm == QStringLiteral("xfwm4"))
        options.windowManagerCommand = {wm, QStringLiteral("--compositor=off")};
    else if (wm != QStringLiteral("openbox"))
        options.windowManagerCommand = {wm};
    XSession session(options);
    if (!session.isReady()) {
        std::fprintf(stderr, "no session: %s\n", qPrintable(session.errorString()));
        return 1;
    }
    qputenv("DISPLAY", session.display().toLocal8Bit());
    Probe p;
    if (!p.open())
        return 1;
    p.watchRoot();
    if (!p.openDamage()) {
        std::fprintf(stderr, "the X server has no DAMAGE\n");
        return 1;
    }
    XDisplay &x = session.x();
    const uint8_t ctrl = p.keycode(XKB_KEY_Control_L), alt = p.keycode(XKB_KEY_Alt_L);
    const uint8_t q = p.keycode(XKB_KEY_q), r = p.keycode(XKB_KEY_r);
    const uint8_t esc = p.keycode(XKB_KEY_Escape);
    // The first fake key of a session makes the XTest keyboard the server's
    // last one, which sends every client a keymap change (the window manager
    // reads its keymap again): let that pass before anything is timed.
    p.tap({ctrl});
    pause(200);

    // The reference: our own bare window, mapped and activated on our own grab.
    // A second one, "dressed", carries the properties of the program's own
    // window (its name, icon, size hints and the rest), copied once the
    // program has made it: the window manager does for it all that it does
    // for ours, so what remains between the two is the program's own time.
    struct Reference
    {
        xcb_window_t window = 0;
        uint8_t key = 0;
        std::vector<double> ms;
        std::vector<double> paint;
    };
    const xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
    auto makeReference = [&](uint8_t key) {
        Reference ref;
        ref.window = xcb_generate_id(p.c);
        ref.key = key;
        // A background the server paints at the map: its first paint.
        const uint32_t white = xcb_setup_roots_iterator(xcb_get_setup(p.c)).data->white_pixel;
        xcb_create_window(p.c, XCB_COPY_FROM_PARENT, ref.window, p.root, 0, 0, 378, 409, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          &white);
        p.watch(ref.window);
        xcb_grab_key(p.c, 1, p.root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, key,
                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_flush(p.c);
        return ref;
    };
    Reference bare = makeReference(r);
    Reference dressed = makeReference(p.keycode(XKB_KEY_t));
    bool dressedReady = false;
    // Where the window manager left the focus on nothing (JWM, when the
    // focused window went, or the program ended), no key reaches any grab:
    // the root takes it, as the program does when its window goes.
    auto keepFocusSomewhere = [&] {
        xcb_get_input_focus_reply_t *focus =
            xcb_get_input_focus_reply(p.c, xcb_get_input_focus(p.c), nullptr);
        if (focus && focus->focus == XCB_NONE)
            xcb_set_input_focus(p.c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                                XCB_CURRENT_TIME);
        std::free(focus);
        xcb_flush(p.c);
    };
    auto pressReference = [&](Reference &ref) {
        auto react = [&](xcb_generic_event_t *e) {
            if ((e->response_type & 0x7f) != XCB_KEY_PRESS)
                return;
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(e);
            if (press->detail != ref.key)
                return;
            p.mapAndActivate(ref.window, active, press->time);
        };
        keepFocusSomewhere();
        pause(settleMs);
        dropQueued(p);
        notePress(&ref == &bare ? "reference" : "dressed reference", -1, 0);
        QElapsedTimer t;
        t.start();
        double paint = -1;
        const double ms = timePress(
            p, ref.window, {ctrl, alt, ref.key},
            [&](xcb_generic_event_t *e) {
                noteEvent(t, e);
                react(e);
            },
            &paint);
        if (ms < 0)
            return false;
        ref.ms.push_back(ms);
        ref.paint.push_back(paint);
        xcb_unmap_window(p.c, ref.window);
        xcb_flush(p.c);
        return waitHidden(p, ref.window);
    };

    // The figures of one build of the program.
    struct Results
    {
        std::vector<double> first, again, firstPaint, againPaint;
    };
    // One round of a build: a hidden start, its first show, its re-shows.
    auto runTavolin = [&](int i, const QString &binary, Results &r) {
        keepFocusSomewhere(); // the build before may have left it on nothing
        TavolinProcess tavolin(session);
        if (!binary.isEmpty())
            tavolin.setBinary(binary);
        tavolin.writeIni("[DovraneCommonSettings]\n"
                         "AllowHotKey=1\n"
                         "HotKey=Ctrl+Alt+Q\n"
                         "SwitchKeybLayout=0\n"
                         "WaitForTime=0\n");
        if (!tavolin.start() || !x.waitForTrayIcon(QStringLiteral("tavolin"), tavolin.pid())) {
            std::fprintf(stderr, "round %d: tavolin did not start: %s\n", i,
                         tavolin.standardError().constData());
            return false;
        }
        pause(settleMs);
        // A hidden start may have made the window, unmapped, or not yet.
        xcb_window_t window = mainWindow(x, tavolin.pid());
        if (window && x.mapState(window) == MapState::Viewable) {
            std::fprintf(stderr, "round %d: the hidden start put the window on the screen\n", i);
            return false;
        }
        if (window)
            p.watch(window);
        dropQueued(p);
        notePress("first show", i, 0);
        QElapsedTimer t;
        t.start();
        double paint = -1;
        const double ms = window ? timePress(
                                       p, window, {ctrl, alt, q},
                                       [&](xcb_generic_event_t *e) { noteEvent(t, e); }, &paint)
                                 : timeFirstPress(p, x, {ctrl, alt, q}, window);
        if (ms < 0) {
            std::fprintf(
                stderr, "round %d: the window did not come (%u, viewable %d, focused %d)\n", i,
                window, int(window && p.viewable(window)), int(window && p.focused(window)));
            return false;
        }
        r.first.push_back(ms);
        if (paint >= 0)
            r.firstPaint.push_back(paint);
        if (!dressedReady) {
            p.copyProperties(window, dressed.window);
            dressedReady = true;
        }

        // Esc hides it to the tray; the hotkey brings it back.
        for (int k = 0; k < reshows; ++k) {
            pause(settleMs);
            p.tap({esc});
            if (!waitHidden(p, window) ||
                !x.waitForTrayIcon(QStringLiteral("tavolin"), tavolin.pid())) {
                std::fprintf(stderr, "round %d, re-show %d: Esc did not hide the window\n", i, k);
                return false;
            }
            // Qt tells the application it is inactive only 400 ms after its
            // window lost the focus, and the program closes on that: a press
            // before then can see the window come and go again. Wait it out.
            pause(std::max(settleMs, 500));
            dropQueued(p);
            notePress("re-show", i, k);
            QElapsedTimer t;
            t.start();
            double backPaint = -1;
            const double back = timePress(
                p, window, {ctrl, alt, q}, [&](xcb_generic_event_t *e) { noteEvent(t, e); },
                &backPaint);
            if (back < 0) {
                std::fprintf(stderr, "round %d, re-show %d: the window did not come back: %s\n", i,
                             k, tavolin.standardError().constData());
                return false;
            }
            r.again.push_back(back);
            r.againPaint.push_back(backPaint);
        }
        tavolin.sendTerm();
        tavolin.waitForExit();
        if (verbose)
            std::printf("%s", tavolin.standardError().constData());
        pause(pauseMs);

        return true;
    };
    Results ours, old;
    for (int i = 0; i < rounds; ++i) {
        if (!runTavolin(i, QString(), ours) || (!against.isEmpty() && !runTavolin(i, against, old)))
            return 1;
        for (int k = 0; k <= reshows; ++k) {
            // A reference that did not come in time (JWM may not give it the
            // focus) is left out and said; the rest of the run goes on.
            for (Reference *ref : {&bare, &dressed}) {
                if (!pressReference(*ref)) {
                    std::fprintf(stderr, "round %d: a reference window did not come\n", i);
                    xcb_unmap_window(p.c, ref->window);
                    xcb_flush(p.c);
                    waitHidden(p, ref->window);
                }
            }
        }
    }

    std::printf("hotkey press to window viewable and focused (Xvfb, %s, %d hidden starts, "
                "%d re-shows each, %d ms settle)\n",
                qPrintable(wm), rounds, reshows, settleMs);
    report("tavolin: first show", ours.first);
    report("tavolin: re-show after Esc", ours.again);
    if (!against.isEmpty()) {
        report("against: first show", old.first);
        report("against: re-show after Esc", old.again);
    }
    report("reference: bare xcb window", bare.ms);
    report("reference: bare, dressed as ours", dressed.ms);
    std::printf("ratio of medians first show/reference: %.2f\n",
                median(ours.first) / median(bare.ms));
    if (!ours.again.empty()) {
        std::printf("ratio of medians re-show/reference:    %.2f\n",
                    median(ours.again) / median(bare.ms));
        std::printf("ratio of medians re-show/dressed:      %.2f\n",
                    median(ours.again) / median(dressed.ms));
    }
    std::printf("hotkey press to the window's first paint (%s)\n", qPrintable(wm));
    report("tavolin: first show, painted", ours.firstPaint);
    report("tavolin: re-show, painted", ours.againPaint);
    if (!against.isEmpty()) {
        report("against: first show, painted", old.firstPaint);
        report("against: re-show, painted", old.againPaint);
    }
    report("reference: bare xcb window, painted", bare.paint);
    report("reference: dressed, painted", dressed.paint);
    const auto ratios = [&](const char *who, const Results &r) {
        if (!r.againPaint.empty())
            std::printf("%s: ratio of medians re-show painted/bare painted: %.2f\n", who,
                        median(r.againPaint) / median(bare.paint));
        if (!r.firstPaint.empty())
            std::printf("%s: ratio of medians first show painted/bare painted: %.2f\n", who,
                        median(r.firstPaint) / median(bare.paint));
    };
    ratios("tavolin", ours);
    if (!against.isEmpty())
        ratios("against", old);
    return 0;
}
