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
    report("WaylandKeymap start", ms);
    return 0;
}
