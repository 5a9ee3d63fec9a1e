// Measures the CPU the process spends while the main window counts down a
// 10-second wait, with the counter refreshed as the program does (Timer2 at
// display rate) and, for reference, every millisecond; plus the same time
// with the window shown and idle. Run it with QT_QPA_PLATFORM=offscreen (the
// default here) or under an X server with QT_QPA_PLATFORM=xcb.
//
//   bench_countdown [seconds]   (default 10)

#include "Exec.h"
#include "FakePlatform.h"
#include "FloatSpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMap>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto secs = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

struct Result
{
    double cpu;
    double wall;
    int refreshes;
};

// refreshMs: the counter's refresh interval, 0 for no countdown at all.
Result measure(TMainForm &form, int seconds, int refreshMs)
{
    int refreshes = 0;
    auto counting = QObject::connect(form.Timer2, &QTimer::timeout, [&refreshes] { ++refreshes; });
    form.Combination->setFocus();
    if (refreshMs > 0) {
        form.Timer2->setInterval(refreshMs);
        // A wait longer than the measure, so no launch falls inside it.
        form.SecondToWaitSpin->setValue(seconds + 5);
        form.TimeCheckBox->setChecked(true);
    } else {
        form.TimeCheckBox->setChecked(false);
    }
    QApplication::processEvents();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::keyClick(form.Combination, Qt::Key_A);
    // A plain event loop: QTest::qWait sleeps between its rounds.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const Result r{cpuSeconds() - cpu0, double(wall.nsecsElapsed()) / 1e9, refreshes};
    form.btnRunClick(); // stops the countdown
    form.Combination->clear();
    QObject::disconnect(counting);
    return r;
}

// Counts paint events per widget, to see what a refresh repaints.
struct PaintCounter : QObject
{
    QMap<QString, int> counts;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++counts[o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                               : o->objectName()];
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    FakePlatform fake;
    SteadyClock clock; // the real monotonic clock, so the counter really changes
    Platform platform{fake.shell,    fake.dialogs, fake.tray,    fake.hotkeys,  fake.layouts,
                      fake.keyNames, clock,        fake.parking, fake.showFrame};
    TMainForm form(platform);
    form.chbUsePredefinedCombs->setChecked(false); // the stopping Run launches nothing
    form.show();
    QApplication::processEvents();

    const int programRate = form.Timer2->interval();
    struct Mode
    {
        const char *name;
        int refreshMs;
    } modes[] = {{"idle, shown", 0},
                 {"countdown, program's refresh", programRate},
                 {"countdown, 1 ms refresh", 1}};

    std::printf("platform %s, %d s each\n", qPrintable(QGuiApplication::platformName()), seconds);
    std::printf("%-32s %9s %9s %8s %10s\n", "mode", "cpu s", "wall s", "% core", "refreshes");
    for (const Mode &m : modes) {
        const Result r = measure(form, seconds, m.refreshMs);
        std::printf("%-32s %9.3f %9.3f %7.2f%% %10d\n", m.name, r.cpu, r.wall,
                    100.0 * r.cpu / r.wall, r.refreshes);
    }
    std::printf("program refresh interval: %d ms\n", programRate);
    if (const QByteArray grab = qgetenv("BENCH_GRAB"); !grab.isEmpty()) {
        form.SecondsCounter->setValue(1.25);
        form.grab().save(QString::fromLocal8Bit(grab));
    }
    if (qEnvironmentVariableIsSet("BENCH_PAINTS")) {
        PaintCounter painted;
        app.installEventFilter(&painted);
        measure(form, 1, programRate);
        app.removeEventFilter(&painted);
        for (auto it = painted.counts.cbegin(); it != painted.counts.cend(); ++it)
            std::printf("paints in 1 s: %-24s %d\n", qPrintable(it.key()), it.value());
    }
    return 0;
}
