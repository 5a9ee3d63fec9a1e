// Times what the Wayland keymap costs the GUI thread at the start: a
// connection of its own to the compositor, the round trips that bring the
// seat, its keyboard and the keymap, and the keymap's compilation, under a
// headless sway with two layouts. Each round is a fresh WaylandKeymap.
//
//   bench_keymap [rounds]      (default 20)
#include "WaylandSession.h"
#include "wayland/WaylandKeymap.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using E2E::WaylandSession;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    WaylandSession::Options options;
    options.layouts = QStringLiteral("us,ru");
    WaylandSession sway(options);
    if (!sway.isReady()) {
        std::fprintf(stderr, "sway: %s\n", qPrintable(sway.errorString()));
        return 1;
    }
    qputenv("WAYLAND_DISPLAY", sway.waylandSocket().toLocal8Bit());
    // The floor: a bare connection and one round trip.
    std::vector<double> bare;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        wl_display *display = wl_display_connect(nullptr);
        if (!display || wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "no connection to sway\n");
            return 1;
        }
        bare.push_back(double(timer.nsecsElapsed()) / 1e6);
        wl_display_disconnect(display);
    }
    // The compilation of a keymap of the same layouts, with no compositor.
    std::vector<double> compile;
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    for (int i = 0; i < rounds; ++i) {
        const xkb_rule_names names{nullptr, nullptr, "us,ru", nullptr, nullptr};
        QElapsedTimer timer;
        timer.start();
        xkb_keymap *keymap =
            xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        compile.push_back(double(timer.nsecsElapsed()) / 1e6);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        WaylandKeymap keymap([] { return 0u; });
        const qint64 ns = timer.nsecsElapsed();
        if (!keymap.isValid() || keymap.groupCount() != 2) {
            std::fprintf(stderr, "no keymap of two layouts from sway\n");
            return 1;
        }
        ms.push_back(double(ns) / 1e6);
    }
    const auto report = [rounds](const char *what, std::vector<double> &values) {
        std::sort(values.begin(), values.end());
        std::printf("%s, %d rounds: median %.3f ms, min %.3f ms, max %.3f ms\n", what, rounds,
                    values[values.size() / 2], values.front(), values.back());
    };
    report("connection and one round trip", bare);
    report("a keymap of us,ru compiled from its names", compile);
    report("WaylandKeymap start", ms);
    return 0;
}
