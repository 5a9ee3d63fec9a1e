// Start-up bench: under a private Xvfb with openbox, times the real tavolin from exec to
// its main window mapped (by X events), reads its resident memory once shown, and times
// Enter to a typed program running (the recorder notes its own start), each beside a
// bare Qt Widgets window of similar size and a bare X window without a toolkit that
// posix_spawns the recorder (the floor), measured in the same run.
//
//   bench_startup [--runs N] [--items N] [--against BINARY] [--verbose]
//
// --items gives tavolin a catalogue of that many items (default 10). --against adds
// another build of tavolin (an earlier one, say) to the same runs. The last line,
// "TABLE ...", holds the medians for scripts.
#include "../CatalogueFile.h"
#include "../Figures.h"
#include "FirstPaint.h"
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace E2E;
using BenchFigures::median;
using BenchFigures::rssMb;

namespace {

struct Sample
{
    double paintMs = 0; // 0: not seen
    double mapMs = 0;
    double rssMb = 0;
    double enterMs = 0;
};

struct Subject
{
    const char *label;
    QString binary;
    QStringList args;
    QString title;
    bool isTavolin;
    bool typesText; // the typed path is what it starts
};

bool writeSettings(XSession &session, int items)
{
    QDir().mkpath(session.configHome() + QStringLiteral("/Tavolin"));
    QFile ini(session.configHome() + QStringLiteral("/Tavolin/tavolin.ini"));
    const QByteArray content = BenchCatalogue::settingsFile(
        items, "[DovraneCommonSettings]\nLoadMinimized=0\nSwitchKeybLayout=0\nCloseOnDeactive=1\n");
    return ini.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           ini.write(content) == content.size();
}

std::optional<Sample> measure(XSession &session, FirstPaintWatch &paints, const Subject &subject,
                              const QString &records)
{
    XDisplay &x = session.x();
    for (const QString &old : QDir(records).entryList(QDir::Files))
        QFile::remove(records + QLatin1Char('/') + old);

    QProcessEnvironment env = session.env();
    env.insert(QString::fromLatin1(Recorder::DirVariable), records);
    QProcess process;
    // Stopped by pid on every way out.
    struct Stopper
    {
        QProcess &p;
        ~Stopper() { XSession::stop(p); }
    } stopper{process};
    process.setProcessEnvironment(env);
    XSession::tieToTest(process);
    process.setWorkingDirectory(session.home());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    x.processEvents(0);

    Sample sample;
    const qint64 started = monotonicNs();
    process.start(subject.binary, subject.args);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    // The floor sets no _NET_WM_PID: its paint is not looked for.
    if (subject.isTavolin || subject.typesText) {
        const qint64 painted = paints.waitForFirstPaint(process.processId(), 10000, x.connection(),
                                                        [&] { x.processEvents(0); });
        if (painted)
            sample.paintMs = double(painted - started) / 1e6;
    }
    WindowMatch match;
    match.name = subject.title;
    match.pid = process.processId();
    Window window = 0;
    int mapsChecked = -1;
    // Look at the tree only after a MapNotify, so reading events is not held up.
    x.waitUntil(
        [&] {
            if (x.mapNotifyCount() == mapsChecked)
                return false;
            mapsChecked = x.mapNotifyCount();
            for (Window w : x.findWindows(match)) {
                if (x.mapState(w) == MapState::Viewable) {
                    window = w;
                    return true;
                }
            }
            return false;
        },
        15000);
    if (window == 0 || x.viewableSinceNs(window) == 0) {
        std::fprintf(stderr, "%s: no window mapped\n", subject.label);
        return std::nullopt;
    }
    sample.mapMs = double(x.viewableSinceNs(window) - started) / 1e6;

    // Let it settle (first paint, fonts), then read the resident size once shown.
    x.processEvents(0);
    QThread::msleep(300);
    sample.rssMb = rssMb(process.processId());

    const KeyCode enter = x.keycodeFor(QStringLiteral("Return"));
    const bool ready = subject.typesText ? session.typeText(window, Recorder::path())
                                         : session.focusWindow(window);
    if (!ready || enter == 0)
        return std::nullopt;
    QThread::msleep(100);
    const qint64 sent = monotonicNs();
    x.fakeKey(enter, true);
    x.fakeKey(enter, false);
    QList<Record> found;
    x.waitUntil(
        [&] {
            found = Recorder::read(records);
            return !found.isEmpty();
        },
        10000);
    if (found.isEmpty()) {
        std::fprintf(stderr, "%s: the typed program did not run\n", subject.label);
        return std::nullopt;
    }
    sample.enterMs = double(found.first().monotonicNs - sent) / 1e6;
    return sample;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at > 0 && at + 1 < args.size() ? qMax(1, args.at(at + 1).toInt()) : fallback;
    };
    const int runs = option("--runs", 15);
    const int items = option("--items", 10);
    const bool verbose = args.contains(QStringLiteral("--verbose"));
    const qsizetype againstAt = args.indexOf(QStringLiteral("--against"));
    const QString against =
        againstAt > 0 && againstAt + 1 < args.size() ? args.at(againstAt + 1) : QString();

    XSession session(XSession::WindowManager);
    if (!session.isReady()) {
        std::fprintf(stderr, "no X session: %s\n", qPrintable(session.errorString()));
        return 1;
    }
    FirstPaintWatch paints(session.display());
    if (!paints.isValid()) {
        std::fprintf(stderr, "no Damage extension on %s\n", qPrintable(session.display()));
        return 1;
    }
    const QString records = session.home() + QStringLiteral("/records");
    QDir().mkpath(records);
    if (!writeSettings(session, items))
        return 1;

    constexpr int MaxCount = 4;
    const int Count = against.isEmpty() ? 3 : 4;
    const Subject subjects[MaxCount] = {
        {"tavolin", TavolinProcess::binaryPath(), {}, QStringLiteral("Tavolin"), true, true},
        {"bare Qt", QStringLiteral(BARE_WINDOW), {}, QStringLiteral("Bare"), false, true},
        {"C floor",
         QStringLiteral(FLOOR_LAUNCHER),
         {Recorder::path()},
         QStringLiteral("Floor"),
         false,
         false},
        {"against", against, {}, QStringLiteral("Tavolin"), true, true},
    };
    QList<Sample> samples[MaxCount];
    for (int run = 0; run < runs; ++run) {
        // Rotate who goes first, so none always meets warmer caches.
        for (int k = 0; k < Count; ++k) {
            const int i = (run + k) % Count;
            const std::optional<Sample> s = measure(session, paints, subjects[i], records);
            if (!s)
                return 1;
            samples[i].append(*s);
            if (verbose)
                std::printf("run %2d %-8s painted %7.1f ms  mapped %7.1f ms  rss %5.1f MB  enter "
                            "%6.2f ms\n",
                            run, subjects[i].label, s->paintMs, s->mapMs, s->rssMb, s->enterMs);
        }
    }

    auto med = [&](int i, double Sample::*field) {
        QList<double> values;
        for (const Sample &s : samples[i])
            values.append(s.*field);
        return median(values);
    };
    const double paint[2] = {med(0, &Sample::paintMs), med(1, &Sample::paintMs)};
    const double map[2] = {med(0, &Sample::mapMs), med(1, &Sample::mapMs)};
    const double rss[2] = {med(0, &Sample::rssMb), med(1, &Sample::rssMb)};
    const double enter[3] = {med(0, &Sample::enterMs), med(1, &Sample::enterMs),
                             med(2, &Sample::enterMs)};
    std::printf("start-up bench: Xvfb + openbox, %d items, %d runs, medians\n", items, runs);
    std::printf("%-30s %10s %10s %10s %12s %12s\n", "", "tavolin", "bare Qt", "C floor",
                "tavolin/bare", "tavolin/floor");
    std::printf("%-30s %10.1f %10.1f %10s %12.2f\n", "exec to first paint (ms)", paint[0], paint[1],
                "", paint[0] / paint[1]);
    std::printf("%-30s %10.1f %10.1f %10s %12.2f\n", "exec to window mapped (ms)", map[0], map[1],
                "", map[0] / map[1]);
    std::printf("%-30s %10.1f %10.1f %10s %+11.1f MB\n", "resident once shown (MB)", rss[0], rss[1],
                "", rss[0] - rss[1]);
    std::printf("%-30s %10.2f %10.2f %10.2f %12.2f %12.2f\n", "Enter to program running (ms)",
                enter[0], enter[1], enter[2], enter[0] / enter[1], enter[0] / enter[2]);
    if (Count > 3)
        std::printf("against %s: first paint %.1f ms (%.2f of bare), mapped %.1f ms, resident "
                    "%.1f MB (%+.1f MB), Enter %.2f ms\n",
                    qPrintable(against), med(3, &Sample::paintMs),
                    med(3, &Sample::paintMs) / paint[1], med(3, &Sample::mapMs),
                    med(3, &Sample::rssMb), med(3, &Sample::rssMb) - rss[1],
                    med(3, &Sample::enterMs));
    std::printf("TABLE items=%d paint=%.2f bare_paint=%.2f start=%.2f bare_start=%.2f rss=%.2f "
                "bare_rss=%.2f enter=%.3f "
                "bare_enter=%.3f floor_enter=%.3f\n",
                items, paint[0], paint[1], map[0], map[1], rss[0], rss[1], enter[0], enter[1],
                enter[2]);
    return 0;
}
