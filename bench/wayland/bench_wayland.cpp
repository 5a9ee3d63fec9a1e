// What the user sees on Wayland, under a private headless sway: for the real
// tavolin (10 items), a bare Qt Widgets window of the same widgets with Qt's
// default buffers (and, for scale, with shared-memory ones), fuzzel and
// bemenu (each "not installed" when absent):
//
// - start -> first frame: from just before exec to the client's first commit of
//   a surface with a buffer attached, read from the client's own protocol log
//   (WAYLAND_DEBUG=client, whose lines carry the wall clock in microseconds,
//   modulo 2^32). Every subject writes that log, so every one pays for it;
// - start -> focused: until sway reports the window focused (toplevels only:
//   the two launchers are layer-shell surfaces, which sway's tree does not
//   list);
// - resident: VmRSS 300 ms after the first frame;
// - and for tavolin, started hidden, summon -> first frame and summon -> focused:
//   from the hotkey (sway's binding, pressed on the session's keyboard) to the
//   first frame of the shown window and to sway's focus on it.
//
//   bench_wayland [--runs N] [--against BINARY] [--verbose]
//
// --against adds another build of tavolin (an earlier one, say) to the same runs.
// Medians of N runs (default 9); the subjects take turns going first. The last
// line, "TABLE ...", holds them for scripts.
#include "../CatalogueFile.h"
#include "../Figures.h"
#include "TavolinProcess.h"
#include "WaylandSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <csignal>
#include <ctime>

using namespace E2E;
using BenchFigures::median;
using BenchFigures::rssMb;

namespace {

// The wall clock as the protocol log writes it: microseconds modulo 2^32.
quint32 logClockNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return quint32(quint64(now.tv_sec) * 1000000u + quint64(now.tv_nsec) / 1000u);
}

// Milliseconds from `since` to the first commit of a surface with a buffer
// attached logged after it; nothing when there is none yet.
std::optional<double> firstFrameMs(const QByteArray &log, quint32 since)
{
    static const QRegularExpression line(
        QStringLiteral(R"(^\[\s*(\d+)\.(\d{3})\]\s+-> wl_surface@(\d+)\.(attach|commit)\((.*)\)$)"),
        QRegularExpression::MultilineOption);
    QSet<QString> attached;
    auto it = line.globalMatch(QString::fromLatin1(log));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const quint32 at = quint32(m.captured(1).toULongLong() * 1000u + m.captured(2).toUInt());
        if (qint32(at - since) < 0)
            continue;
        const QString surface = m.captured(3);
        if (m.captured(4) == QLatin1String("attach")) {
            if (m.captured(5).startsWith(QLatin1String("wl_buffer@")))
                attached.insert(surface);
        } else if (attached.contains(surface)) {
            return double(quint32(at - since)) / 1000.0;
        }
    }
    return std::nullopt;
}

struct Sample
{
    double frameMs = 0;
    double focusedMs = 0; // 0: not a toplevel
    double rssMb = 0;
};

struct Subject
{
    const char *label;
    QString program; // empty: not installed
    QStringList args;
    QStringList env; // NAME=value added
    bool toplevel;
    bool isTavolin;
};

bool isFocused(const QJsonObject &view)
{
    return !view.isEmpty() && view.value(QLatin1String("focused")).toBool();
}

// One start of a subject, stopped again by its pid.
std::optional<Sample> measure(WaylandSession &session, const Subject &subject,
                              const QString &itemsFile)
{
    QProcessEnvironment env = session.env();
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    for (const QString &pair : subject.env)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(session.home());
    process.setStandardInputFile(itemsFile);
    process.setStandardOutputFile(QProcess::nullDevice());
    XSession::tieToTest(process);
    QByteArray log;
    QElapsedTimer clock;
    const quint32 since = logClockNow();
    clock.start();
    process.start(subject.program, subject.args);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    Sample sample;
    std::optional<double> frame;
    while (!frame && clock.elapsed() < 10000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(2);
        log += process.readAllStandardError();
        frame = firstFrameMs(log, since);
    }
    if (!frame) {
        std::fprintf(stderr, "%s: no frame\n", subject.label);
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    sample.frameMs = *frame;
    if (subject.toplevel) {
        session.waitUntil([&] { return isFocused(session.viewOf(process.processId())); }, 5000);
        sample.focusedMs = double(clock.nsecsElapsed()) / 1e6;
    }
    // Let it settle (fonts, the rest of the first paint), reading its log
    // meanwhile so that it never waits on a full pipe.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        process.waitForReadyRead(20);
        process.readAllStandardError();
    }
    sample.rssMb = rssMb(process.processId());
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    // The window is gone from sway before the next one comes.
    session.waitUntil([&] { return session.views().isEmpty(); }, 3000);
    return sample;
}

struct Summon
{
    double frameMs = 0;
    double focusedMs = 0;
};

// Tavolin started hidden with a hotkey; each summon by the hotkey, each hide by Esc.
QList<Summon> measureSummons(WaylandSession &session, int runs, bool verbose)
{
    QList<Summon> summons;
    TavolinProcess tavolin(session);
    QProcessEnvironment env = tavolin.environment();
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    tavolin.setEnvironment(env);
    if (!tavolin.writeIni(BenchCatalogue::settingsFile(10, "[DovraneCommonSettings]\n"
                                                           "LoadMinimized=1\nAllowHotKey=1\n"
                                                           "HotKey=Ctrl+Alt+Q\nExitOnESC=1\n")) ||
        !tavolin.start())
        return summons;
    const qint64 pid = tavolin.pid();
    // Its settings are loaded and its hotkey bound once its bus name is there.
    const QStringList hasOwner{QStringLiteral("call"),
                               QStringLiteral("--session"),
                               QStringLiteral("--dest"),
                               QStringLiteral("org.freedesktop.DBus"),
                               QStringLiteral("--object-path"),
                               QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("--method"),
                               QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                               QStringLiteral("org.tavolin.Tavolin")};
    if (!session.waitUntil(
            [&] {
                tavolin.standardError();
                const RunResult r = session.run(QStringLiteral("gdbus"), hasOwner);
                return r.ok() && r.out.contains("true");
            },
            15000)) {
        std::fprintf(stderr, "tavolin did not come up\n");
        return summons;
    }
    for (int run = 0; run < runs; ++run) {
        tavolin.standardError();
        QElapsedTimer clock;
        const quint32 since = logClockNow();
        clock.start();
        session.key(QStringLiteral("q"), {QStringLiteral("ctrl"), QStringLiteral("alt")});
        Summon s;
        if (!session.waitUntil([&] { return isFocused(session.viewOf(pid)); }, 5000))
            break;
        s.focusedMs = double(clock.nsecsElapsed()) / 1e6;
        std::optional<double> frame;
        QElapsedTimer wait;
        wait.start();
        while (!(frame = firstFrameMs(tavolin.standardError(), since)) && wait.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        s.frameMs = frame.value_or(0);
        summons.append(s);
        if (verbose)
            std::printf("summon %2d tavolin      frame %7.1f ms  focused %7.1f ms\n", run,
                        s.frameMs, s.focusedMs);
        session.key(QStringLiteral("Escape"));
        session.waitUntil([&] { return session.viewOf(pid).isEmpty(); }, 3000);
        QThread::msleep(100);
    }
    tavolin.sendTerm();
    tavolin.waitForExit();
    return summons;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    const int runs =
        runsAt > 0 && runsAt + 1 < args.size() ? qMax(1, args.at(runsAt + 1).toInt()) : 9;
    const bool verbose = args.contains(QStringLiteral("--verbose"));
    const qsizetype againstAt = args.indexOf(QStringLiteral("--against"));
    const QString against =
        againstAt > 0 && againstAt + 1 < args.size() ? args.at(againstAt + 1) : QString();

    WaylandSession session;
    if (!session.isReady()) {
        std::fprintf(stderr, "no Wayland session: %s\n", qPrintable(session.errorString()));
        return 1;
    }
    // Ten items: tavolin's catalogue, and the lines the menus are given.
    const QString itemsFile = session.home() + QStringLiteral("/items.txt");
    {
        QFile items(itemsFile);
        if (!items.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < 10; ++i)
            items.write(QByteArray("item") + QByteArray::number(i) + '\n');
    }
    {
        TavolinProcess settings(session);
        if (!settings.writeIni(
                BenchCatalogue::settingsFile(10, "[DovraneCommonSettings]\nLoadMinimized=0\n")))
            return 1;
    }
    const QString fuzzel = QStandardPaths::findExecutable(QStringLiteral("fuzzel"));
    const QString bemenu = QStandardPaths::findExecutable(QStringLiteral("bemenu"));
    QList<Subject> subjects{
        {"tavolin", TavolinProcess::binaryPath(), {}, {}, true, true},
        {"bare Qt (EGL)", QStringLiteral(BARE_WINDOW), {}, {}, true, false},
        {"bare Qt (shm)",
         QStringLiteral(BARE_WINDOW),
         {},
         {QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none")},
         true,
         false},
        {"fuzzel", fuzzel, {}, {}, false, false},
        {"bemenu", bemenu, {}, {}, false, false},
    };
    if (!against.isEmpty())
        subjects.append({"tavolin against", against, {}, {}, true, true});
    QList<QList<Sample>> samples(subjects.size());
    for (int run = 0; run < runs; ++run) {
        for (qsizetype k = 0; k < subjects.size(); ++k) {
            const qsizetype i = (run + k) % subjects.size();
            const Subject &subject = subjects.at(i);
            if (subject.program.isEmpty())
                continue;
            const std::optional<Sample> s = measure(session, subject, itemsFile);
            if (!s)
                continue;
            samples[i].append(*s);
            if (verbose)
                std::printf("run %2d %-14s frame %7.1f ms  focused %7.1f ms  rss %5.1f MB\n", run,
                            subject.label, s->frameMs, s->focusedMs, s->rssMb);
        }
    }
    const QList<Summon> summons = measureSummons(session, runs, verbose);

    auto med = [&](qsizetype i, double Sample::*field) {
        QList<double> values;
        for (const Sample &s : samples.at(i))
            values.append(s.*field);
        return median(values);
    };
    std::printf("Wayland bench: headless sway (pixman), 10 items, %d runs, medians\n", runs);
    std::printf("%-16s %14s %14s %10s %12s %12s\n", "", "start->frame ms", "start->focus ms",
                "rss MB", "frame/bareEGL", "rss-bareEGL");
    const double bareFrame = med(1, &Sample::frameMs);
    const double bareRss = med(1, &Sample::rssMb);
    for (qsizetype i = 0; i < subjects.size(); ++i) {
        if (samples.at(i).isEmpty()) {
            std::printf("%-16s %14s\n", subjects.at(i).label,
                        subjects.at(i).program.isEmpty() ? "not installed" : "no frame");
            continue;
        }
        const double focus = med(i, &Sample::focusedMs);
        std::printf("%-16s %14.1f %14s %10.1f %12.2f %+11.1f\n", subjects.at(i).label,
                    med(i, &Sample::frameMs),
                    focus > 0 ? qPrintable(QString::number(focus, 'f', 1)) : "-",
                    med(i, &Sample::rssMb), med(i, &Sample::frameMs) / bareFrame,
                    med(i, &Sample::rssMb) - bareRss);
    }
    QList<double> summonFrame, summonFocus;
    for (const Summon &s : summons) {
        summonFrame.append(s.frameMs);
        summonFocus.append(s.focusedMs);
    }
    std::printf("%-16s summon->frame %.1f ms, summon->focused %.1f ms (%d summons by the "
                "hotkey)\n",
                "tavolin", median(summonFrame), median(summonFocus), int(summons.size()));
    std::printf("TABLE frame=%.2f bare_frame=%.2f rss=%.2f bare_rss=%.2f summon_frame=%.2f "
                "summon_focused=%.2f\n",
                med(0, &Sample::frameMs), bareFrame, med(0, &Sample::rssMb), bareRss,
                median(summonFrame), median(summonFocus));
    return 0;
}
