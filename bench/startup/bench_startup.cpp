// Start-up bench: under a private Xvfb with openbox, times the real tavolin from exec to
// its main window mapped (by X events), reads its resident memory once shown, and times
// Enter to a typed program running (the recorder notes its own start), each beside a
// bare Qt Widgets window of similar size measured in the same run.
//
//   bench_startup [--runs N] [--verbose]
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

namespace {

struct Sample
{
    double mapMs = 0;
    double rssMb = 0;
    double enterMs = 0;
};

struct Subject
{
    const char *label;
    QString binary;
    QString title;
    bool isTavolin;
};

double rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

std::optional<Sample> measure(XSession &session, const Subject &subject, const QString &records)
{
    XDisplay &x = session.x();
    if (subject.isTavolin) {
        QDir().mkpath(session.configHome() + QStringLiteral("/Tavolin"));
        QFile ini(session.configHome() + QStringLiteral("/Tavolin/tavolin.ini"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return std::nullopt;
        ini.write("[DovraneCommonSettings]\nLoadMinimized=0\nSwitchKeybLayout=0\n"
                  "CloseOnDeactive=1\n");
    }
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
    process.start(subject.binary, {});
    if (!process.waitForStarted(5000))
        return std::nullopt;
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
    if (!session.typeText(window, Recorder::path()) || enter == 0)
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

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 15;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    if (at > 0 && at + 1 < args.size())
        runs = qMax(1, args.at(at + 1).toInt());
    const bool verbose = args.contains(QStringLiteral("--verbose"));

    XSession session(XSession::WindowManager);
    if (!session.isReady()) {
        std::fprintf(stderr, "no X session: %s\n", qPrintable(session.errorString()));
        return 1;
    }
    const QString records = session.home() + QStringLiteral("/records");
    QDir().mkpath(records);

    const Subject subjects[2] = {
        {"tavolin", TavolinProcess::binaryPath(), QStringLiteral("Tavolin"), true},
        {"bare Qt", QStringLiteral(BARE_WINDOW), QStringLiteral("Bare"), false},
    };
    QList<Sample> samples[2];
    for (int run = 0; run < runs; ++run) {
        // Alternate who goes first, so neither always meets warmer caches.
        for (int k = 0; k < 2; ++k) {
            const int i = (run + k) % 2;
            const std::optional<Sample> s = measure(session, subjects[i], records);
            if (!s)
                return 1;
            samples[i].append(*s);
            if (verbose)
                std::printf("run %2d %-8s mapped %7.1f ms  rss %5.1f MB  enter %6.2f ms\n", run,
                            subjects[i].label, s->mapMs, s->rssMb, s->enterMs);
        }
    }

    auto med = [&](int i, double Sample::*field) {
        QList<double> values;
        for (const Sample &s : samples[i])
            values.append(s.*field);
        return median(values);
    };
    const double map[2] = {med(0, &Sample::mapMs), med(1, &Sample::mapMs)};
    const double rss[2] = {med(0, &Sample::rssMb), med(1, &Sample::rssMb)};
    const double enter[2] = {med(0, &Sample::enterMs), med(1, &Sample::enterMs)};
    std::printf("start-up bench: Xvfb + openbox, %d runs, medians\n", runs);
    std::printf("%-30s %12s %12s %12s\n", "", "tavolin", "bare Qt", "tavolin/bare");
    std::printf("%-30s %12.1f %12.1f %12.2f\n", "exec to window mapped (ms)", map[0], map[1],
                map[0] / map[1]);
    std::printf("%-30s %12.1f %12.1f %+11.1f MB\n", "resident once shown (MB)", rss[0], rss[1],
                rss[0] - rss[1]);
    std::printf("%-30s %12.2f %12.2f %12.2f\n", "Enter to program running (ms)", enter[0], enter[1],
                enter[0] / enter[1]);
    return 0;
}
