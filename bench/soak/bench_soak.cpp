// Soak: the real program, hidden in the tray, goes through many cycles of
// hotkey -> type a code -> Enter (a launch of the recorder program) -> hidden,
// driven by XTest on a connection of our own and seen through X events. Every
// `every` cycles it prints the program's resident memory (VmRSS) and the
// median and 90th percentile of the summon time (press to the window viewable
// with the input focus in it) of those cycles; at the end the growth of the
// resident memory after the first interval, per 1,000 cycles (least squares).
//
//   bench_soak [cycles [every [pause-ms]]]     (default 10000 1000 0)
//
// With BENCH_SOAK_NO_TRAY_ICON set, "Show icon in the tray" is off, so the
// tray icon is not made anew at every hide (Qt makes a new window for it):
// what is left is the window, the hotkey and the launch.
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "Probe.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <vector>

using namespace E2E;

namespace {

// Resident memory of a process in KiB, from /proc; -1 when unreadable.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int every = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const int pauseMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
    const bool trayIcon = !qEnvironmentVariableIsSet("BENCH_SOAK_NO_TRAY_ICON");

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
    const uint8_t q = p.keycode(XKB_KEY_q), s = p.keycode(XKB_KEY_s), k = p.keycode(XKB_KEY_k);
    const uint8_t enter = p.keycode(XKB_KEY_Return);
    // The first fake key makes the XTest keyboard the server's last one, and
    // every client reads its keymap again: let that pass.
    p.tap({ctrl});
    ::poll(nullptr, 0, 200);

    const QString records = session.home() + QStringLiteral("/records");
    QDir().mkpath(records);
    TavolinProcess tavolin(session);
    QProcessEnvironment env = tavolin.environment();
    env.insert(QString::fromLatin1(Recorder::DirVariable), records);
    tavolin.setEnvironment(env);
    tavolin.writeIni("[DovraneCommonSettings]\n"
                     "AllowHotKey=1\n"
                     "HotKey=Ctrl+Alt+Q\n"
                     "SwitchKeybLayout=0\n"
                     "WaitForTime=0\n"
                     "AutoSaveConfig=0\n"
                     "ShowIconInSysTraySwitch=" +
                     QByteArray(trayIcon ? "1" : "0") +
                     "\n"
                     "[sk]\n"
                     "AppName=" +
                     QFile::encodeName(Recorder::path()) +
                     "\n"
                     "AppCaption=soak\n"
                     "AppParams=one two\n");
    if (!tavolin.start() ||
        (trayIcon && !x.waitForTrayIcon(QStringLiteral("tavolin"), tavolin.pid()))) {
        std::fprintf(stderr, "tavolin did not start: %s\n", tavolin.standardError().constData());
        return 1;
    }
    ::poll(nullptr, 0, trayIcon ? 300 : 1500); // without the icon: until the grab is made

    // The first summon makes the window; find it by its name and pid.
    xcb_window_t window = 0;
    p.tap({ctrl, alt, q});
    WindowMatch match;
    match.name = QStringLiteral("Tavolin");
    match.pid = tavolin.pid();
    window = xcb_window_t(x.waitForViewableWindow(match));
    if (!window) {
        std::fprintf(stderr, "the hotkey brought no window\n");
        return 1;
    }
    p.watch(window);
    p.tap({enter}); // an empty code: the window stays; Esc hides it
    p.tap({p.keycode(XKB_KEY_Escape)});
    if (!waitHidden(p, window)) {
        std::fprintf(stderr, "Esc did not hide the window\n");
        return 1;
    }
    ::poll(nullptr, 0, 600); // the application's late "inactive" after the hide

    std::printf("soak: %d cycles of hotkey, code, Enter (a launch), hidden; Xvfb and openbox; "
                "tray icon %s\n",
                cycles, trayIcon ? "shown while hidden" : "off");
    std::printf("%8s %10s %10s %14s %10s\n", "cycles", "VmRSS KiB", "change", "summon median",
                "p90");
    std::vector<double> summon;
    int lost = 0;                               // summons that the window did not stay up for
    std::vector<std::pair<double, double>> rss; // (cycles, KiB)
    const long start = residentKb(tavolin.pid());
    std::printf("%8d %10ld %10s %14s %10s\n", 0, start, "", "", "");
    for (int i = 1; i <= cycles; ++i) {
        while (xcb_generic_event_t *old = xcb_poll_for_event(p.c))
            std::free(old);
        // A press soon after a hide can meet the application's late report
        // that it went inactive, which hides the window again: counted, and
        // pressed again.
        double ms = -1;
        for (int attempt = 0; ms < 0 && attempt < 3; ++attempt) {
            if (attempt > 0) {
                ++lost;
                waitHidden(p, window);
                while (xcb_generic_event_t *old = xcb_poll_for_event(p.c))
                    std::free(old);
            }
            ms = timePress(p, window, {ctrl, alt, q});
        }
        if (ms < 0) {
            std::fprintf(stderr, "cycle %d: the window did not come: %s\n", i,
                         tavolin.standardError().constData());
            return 1;
        }
        summon.push_back(ms);
        p.tap({s});
        p.tap({k});
        p.tap({enter});
        if (!waitHidden(p, window)) {
            std::fprintf(stderr, "cycle %d: the launch did not hide the window\n", i);
            return 1;
        }
        if (pauseMs > 0)
            ::poll(nullptr, 0, pauseMs);
        if (i % every == 0) {
            // The program's last launch and its own events have settled.
            ::poll(nullptr, 0, 100);
            const long kb = residentKb(tavolin.pid());
            rss.emplace_back(double(i), double(kb));
            std::printf("%8d %10ld %+10ld %11.2f ms %7.2f ms\n", i, kb, kb - start, median(summon),
                        quantile(summon, 0.9));
            std::fflush(stdout);
            summon.clear();
        }
    }
    const qsizetype launched =
        QDir(records).entryList({QStringLiteral("*.rec")}, QDir::Files).size();
    std::printf("launches recorded: %lld of %d; summons pressed again: %d\n", (long long)launched,
                cycles, lost);

    // Growth after the first interval: least-squares slope, KiB per 1,000 cycles.
    if (rss.size() >= 3) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t j = 0; j < rss.size(); ++j) {
            const auto [cx, cy] = rss[j];
            n += 1;
            sx += cx;
            sy += cy;
            sxx += cx * cx;
            sxy += cx * cy;
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        std::printf("resident growth from cycle %d on: %.2f KiB per 1,000 cycles (%+.0f KiB "
                    "from cycle %d to %d)\n",
                    every, slope * 1000, rss.back().second - rss.front().second, every, cycles);
    }
    tavolin.sendTerm();
    tavolin.waitForExit();
    return launched == cycles ? 0 : 1;
}
