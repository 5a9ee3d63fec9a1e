// Times the summon on GNOME Shell and on KWin, each headless as the e2e rig
// starts them: from the session-bus call (sent asynchronously by this
// program) to the compositor's own note that the window took the focus (the
// rig's focus log: a GNOME Shell extension, a KWin script). The launcher's
// Open, after Esc has left it minimized (no tray, no hotkey service), is
// timed beside the bare Qt window of bench_summon, whose Esc hides it and
// whose Open shows it again (hide() then show(): a new toplevel), in turns,
// so both meet the same load. Each call comes 400 ms after the hide, as a
// user's does.
//
//   bench_desktop_summon [rounds]   (default 20 of each, on each desktop)
#include "DesktopSession.h"
#include "TavolinProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace E2E;

namespace {

qint64 monotonicNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Target
{
    const char *name = "";
    QString service;
    QString path;
    QString interface;
    qint64 pid = 0;
    QString title;
    std::vector<double> ms;
};

// The first focus of the window noted after `since`, in ns; -1 if none.
qint64 focusedAfter(DesktopSession &session, const Target &target, qint64 since)
{
    const QJsonArray log = session.focusLog();
    for (const QJsonValue &v : log) {
        const QJsonObject e = v.toObject();
        const qint64 ns = qint64(e.value(QLatin1String("ns")).toDouble());
        if (ns > since && e.value(QLatin1String("pid")).toInteger() == target.pid &&
            e.value(QLatin1String("title")).toString() == target.title)
            return ns;
    }
    return -1;
}

bool benchOn(DesktopSession::Desktop desktop, const char *name, int rounds)
{
    DesktopSession session({desktop, {}});
    if (!session.isReady()) {
        std::fprintf(stderr, "%s: no session: %s\n", name, qPrintable(session.errorString()));
        return false;
    }
    TavolinProcess tavolin(session);
    tavolin.writeIni("[DovraneCommonSettings]\nLoadMinimized=0\nSwitchKeybLayout=0\n");
    tavolin.start();
    QProcess *bare = session.startBackground(QStringLiteral(BARE_SUMMON), {});
    Target targets[2];
    targets[0].name = "tavolin";
    targets[0].service = QStringLiteral("org.tavolin.Tavolin");
    targets[0].path = QStringLiteral("/org/tavolin/Tavolin");
    targets[0].interface = QStringLiteral("org.tavolin.Tavolin");
    targets[1].name = "bare Qt window";
    targets[1].service = QStringLiteral("org.tavolin.BenchBare");
    targets[1].path = QStringLiteral("/org/tavolin/BenchBare");
    targets[1].interface = QStringLiteral("org.tavolin.BenchBare");
    targets[0].pid = tavolin.pid();
    targets[0].title = QStringLiteral("Tavolin");
    targets[1].pid = bare->processId();
    targets[1].title = QStringLiteral("Bare");
    QDBusConnection bus = session.bus();
    const bool up = session.waitUntil([&] {
        return session.isFocused(targets[0].pid, targets[0].title) &&
               bus.interface()->isServiceRegistered(targets[1].service).value();
    });
    if (!up) {
        std::fprintf(stderr, "%s: the programs did not come up: %s\n", name,
                     tavolin.standardError().constData());
        return false;
    }
    session.key(QStringLiteral("Escape"));
    for (int round = 0; round < rounds; ++round) {
        for (Target &target : targets) {
            pause(400);
            const qint64 start = monotonicNs();
            bus.asyncCall(QDBusMessage::createMethodCall(target.service, target.path,
                                                         target.interface, QStringLiteral("Open")));
            qint64 focused = -1;
            session.waitUntil([&] { return (focused = focusedAfter(session, target, start)) >= 0; },
                              5000);
            if (focused < 0) {
                std::fprintf(stderr, "%s: %s not focused in round %d\n", name, target.name, round);
                return false;
            }
            target.ms.push_back(double(focused - start) / 1e6);
            session.key(QStringLiteral("Escape"));
            if (!session.waitUntil([&] { return !session.isFocused(target.pid, target.title); })) {
                std::fprintf(stderr, "%s: Esc did not put %s away in round %d\n", name, target.name,
                             round);
                return false;
            }
        }
    }
    const double ours = median(targets[0].ms), reference = median(targets[1].ms);
    std::printf("summon on %s, bus call to the window focused, median of %d:\n", name, rounds);
    std::printf("  tavolin (from minimized)     %7.2f ms\n", ours);
    std::printf("  bare Qt window (hide, show)  %7.2f ms\n", reference);
    std::printf("  ratio                        %7.2f\n", reference > 0 ? ours / reference : 0.0);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const bool gnome = benchOn(DesktopSession::Desktop::Gnome, "GNOME Shell 43 (headless)", rounds);
    const bool kwin = benchOn(DesktopSession::Desktop::KWin, "KWin 5.27 (headless)", rounds);
    return gnome && kwin ? 0 : 1;
}
