// The longest time the real program's GUI thread does not answer, from its
// start to its exit, seen from outside through _NET_WM_PING: a window of a Qt
// program answers a ping from its event loop, so the time to the answer is
// how long the loop was busy. One ping is out at a time, a new one 1 ms after
// each answer.
//
// Each round: a hidden start with 10 items and the hotkey Ctrl+Alt+Q; pings
// from the moment the window exists, through a second of idle start, then
// `uses` times the hotkey, "abc" typed, Esc; then SIGTERM. With "stalled", a
// StatusNotifier watcher that owns its name and answers nothing is on the
// session bus (a wedged panel).
//
//   bench_stall [rounds [uses [stalled]]]   (default 5 rounds, 10 uses)
#include "TavolinProcess.h"
#include "XSession.h"

#include "../hotkey/Probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace E2E;

namespace {

struct Pinger
{
    Probe &p;
    xcb_window_t window;
    xcb_atom_t protocols;
    xcb_atom_t ping;
    QElapsedTimer clock;
    quint32 serial = 0;
    bool out = false;
    qint64 sentNs = 0;
    qint64 answeredNs = 0;
    double longestMs = 0;
    int answers = 0;

    void send()
    {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = window;
        m.type = protocols;
        m.data.data32[0] = ping;
        m.data.data32[1] = ++serial;
        m.data.data32[2] = window;
        xcb_send_event(p.c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&m));
        xcb_flush(p.c);
        sentNs = clock.nsecsElapsed();
        out = true;
    }
    void onEvent(const xcb_generic_event_t *e)
    {
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return;
        const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(e);
        if (m->type != protocols || m->data.data32[0] != ping || m->data.data32[1] != serial ||
            !out)
            return;
        out = false;
        answeredNs = clock.nsecsElapsed();
        longestMs = std::max(longestMs, double(answeredNs - sentNs) / 1e6);
        ++answers;
    }
    // Pings while `done` does not hold, at most timeoutMs.
    template<typename Done> bool runUntil(Done done, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(p.c)) {
                onEvent(e);
                std::free(e);
            }
            if (done())
                return true;
            if (t.elapsed() > timeoutMs)
                return false;
            if (!out && clock.nsecsElapsed() - answeredNs >= 1'000'000)
                send();
            pollfd fd{xcb_get_file_descriptor(p.c), POLLIN, 0};
            ::poll(&fd, 1, 1);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int uses = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10;
    const bool stalled = argc > 3 && std::strcmp(argv[3], "stalled") == 0;

    std::vector<double> startStalls, useStalls, firstAnswers;
    for (int round = 0; round < rounds; ++round) {
        XSession session(XSession::Desktop);
        if (!session.isReady()) {
            std::fprintf(stderr, "no session: %s\n", qPrintable(session.errorString()));
            return 1;
        }
        if (stalled && !session.startBackground(QStringLiteral(TAVOLIN_FAKESNIWATCHER),
                                                {QStringLiteral("--stalled")}))
            return 1;
        qputenv("DISPLAY", session.display().toLocal8Bit());
        Probe p;
        if (!p.open())
            return 1;
        XDisplay &x = session.x();
        const uint8_t ctrl = p.keycode(XKB_KEY_Control_L), alt = p.keycode(XKB_KEY_Alt_L);
        const uint8_t q = p.keycode(XKB_KEY_q), esc = p.keycode(XKB_KEY_Escape);
        const uint8_t letters[] = {p.keycode(XKB_KEY_a), p.keycode(XKB_KEY_b),
                                   p.keycode(XKB_KEY_c)};
        p.tap({ctrl}); // the XTest keyboard's first key changes every client's keymap
        ::poll(nullptr, 0, 200);

        QByteArray ini = "[DovraneCommonSettings]\nAllowHotKey=1\nHotKey=Ctrl+Alt+Q\n"
                         "SwitchKeybLayout=0\nWaitForTime=0\n";
        for (int i = 0; i < 10; ++i)
            ini += "[item" + QByteArray::number(i) + "]\nAppName=/bin/true\nAppCaption=Item " +
                   QByteArray::number(i) + "\n";
        TavolinProcess tavolin(session);
        if (!tavolin.writeIni(ini) || !tavolin.start())
            return 1;
        xcb_window_t window = 0;
        x.waitUntil(
            [&] {
                const QList<Window> found =
                    x.findWindows({QStringLiteral("Tavolin"), QString(), tavolin.pid(), false});
                window = found.isEmpty() ? 0 : found.first();
                return window != 0;
            },
            10000);
        if (!window) {
            std::fprintf(stderr, "no window: %s\n", tavolin.standardError().constData());
            return 1;
        }
        Pinger ping{p, window, x.atom("WM_PROTOCOLS"), x.atom("_NET_WM_PING"), {}};
        ping.clock.start();
        // The ping's answer goes to the root window, to those who watch its
        // structure.
        const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(p.c, p.root, XCB_CW_EVENT_MASK, &rootMask);
        xcb_flush(p.c);
        ping.runUntil([&] { return ping.answers > 0; }, 10000);
        firstAnswers.push_back(double(ping.answeredNs) / 1e6);
        ping.runUntil([] { return false; }, 1000);
        startStalls.push_back(ping.longestMs);

        ping.longestMs = 0;
        for (int use = 0; use < uses; ++use) {
            p.tap({ctrl, alt, q});
            ping.runUntil([&] { return p.viewable(window) && p.focused(window); }, 5000);
            for (uint8_t key : letters)
                p.tap({key});
            ping.runUntil([] { return false; }, 50);
            p.tap({esc});
            ping.runUntil([&] { return !p.focused(window); }, 5000);
            ping.runUntil([] { return false; }, 100);
        }
        useStalls.push_back(ping.longestMs);
        tavolin.sendTerm();
        tavolin.waitForExit();
        std::printf("round %d: first answer %.1f ms after the window exists, longest stall "
                    "%.1f ms at start, %.1f ms in use\n",
                    round + 1, firstAnswers.back(), startStalls.back(), useStalls.back());
    }
    std::printf("%s: median of %d: first answer %.1f ms, longest stall at start %.1f ms "
                "(worst %.1f), in use %.1f ms (worst %.1f)\n",
                stalled ? "stalled tray watcher" : "answering bus", rounds, median(firstAnswers),
                median(startStalls), *std::max_element(startStalls.begin(), startStalls.end()),
                median(useStalls), *std::max_element(useStalls.begin(), useStalls.end()));
    return 0;
}
