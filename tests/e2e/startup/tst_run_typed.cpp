#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace E2E;

namespace {

// The window stays shown at start and no layout is switched while typing.
constexpr char kShownIni[] = "[DovraneCommonSettings]\n"
                             "LoadMinimized=0\n"
                             "SwitchKeybLayout=0\n"
                             "WaitForTime=0\n";

// One private desktop with the real program shown in it, a folder for the recorder's
// notes, and a folder of fake programs put first on the program's PATH.
struct Desk
{
    XSession session{XSession::WindowManager};
    TavolinProcess tavolin{session};
    QString records = session.home() + QStringLiteral("/records");
    QString fakeBin = session.home() + QStringLiteral("/fakebin");
    Window window = 0;

    bool start(const QStringList &fakePrograms = {})
    {
        if (!session.isReady() || !tavolin.recordLaunchesIn(records) ||
            !Recorder::linkAs(fakeBin, fakePrograms) || !tavolin.writeIni(kShownIni))
            return false;
        QProcessEnvironment env = tavolin.environment();
        env.insert(QStringLiteral("PATH"),
                   fakeBin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        tavolin.setEnvironment(env);
        if (!tavolin.start())
            return false;
        window = tavolin.waitForMainWindow();
        return window != 0;
    }

    // Types the code, Tab to the parameters field, the parameters, then Enter.
    bool typeAndRun(const QString &code, const QString &params)
    {
        if (!session.typeText(window, code))
            return false;
        if (!params.isEmpty() &&
            (!session.key(window, {QStringLiteral("Tab")}) || !session.typeText(window, params)))
            return false;
        return session.key(window, {QStringLiteral("Return")});
    }

    QList<Record> waitForRecords(int count = 1)
    {
        QList<Record> found;
        session.x().waitUntil(
            [&] {
                found = Recorder::read(records);
                return found.size() >= count;
            },
            10000);
        return found;
    }

    QString why()
    {
        return QStringLiteral(" tavolin said: ") + QString::fromLocal8Bit(tavolin.standardError());
    }
};

} // namespace

// Typed texts that match nothing go to the desktop as a file with the extra parameters;
// predefined codes start their tool. Checked with a real program that records how it ran.
class TestRunTyped : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedFileGetsExactArguments_data()
    {
        QTest::addColumn<QString>("params");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no parameters") << QString() << QStringList();
        QTest::newRow("plain words")
            << QStringLiteral("alpha beta  -x") << QStringList{u"alpha"_qs, u"beta"_qs, u"-x"_qs};
        QTest::newRow("quotes and blanks")
            << QStringLiteral(R"("two words" 'single quoted' back\ slash "" 'it''s')")
            << QStringList{u"two words"_qs, u"single quoted"_qs, u"back slash"_qs, QString(),
                           u"its"_qs};
        // No shell runs: its syntax arrives as text, nothing is expanded or executed.
        QTest::newRow("shell syntax stays text")
            << QStringLiteral(
                   R"(; $(touch made-by-dollar) `touch made-by-tick` * $HOME && | > out ~)")
            << QStringList{u";"_qs,
                           u"$(touch"_qs,
                           u"made-by-dollar)"_qs,
                           u"`touch"_qs,
                           u"made-by-tick`"_qs,
                           u"*"_qs,
                           u"$HOME"_qs,
                           u"&&"_qs,
                           u"|"_qs,
                           u">"_qs,
                           u"out"_qs,
                           u"~"_qs};
    }

    void typedFileGetsExactArguments()
    {
        QFETCH(QString, params);
        QFETCH(QStringList, expected);

        Desk desk;
        QVERIFY2(desk.start(), qPrintable(desk.session.errorString() + desk.why()));
        QVERIFY(desk.typeAndRun(Recorder::path(), params));

        const QList<Record> records = desk.waitForRecords();
        QVERIFY2(records.size() == 1, qPrintable(desk.why()));
        const Record &r = records.first();
        QCOMPARE(QFileInfo(r.program).fileName(), QFileInfo(Recorder::path()).fileName());
        QCOMPARE(r.arguments, expected);

        // Started detached: a session of its own, in our folder, with none of our
        // descriptors and its standard streams on /dev/null.
        QCOMPARE(r.sessionId, r.pid);
        QCOMPARE(r.parentPid, desk.tavolin.pid());
        QCOMPARE(r.cwd, desk.session.home());
        QCOMPARE(r.descriptors,
                 (QStringList{u"0=/dev/null"_qs, u"1=/dev/null"_qs, u"2=/dev/null"_qs}));

        // It ended at once, and the program reaped it: no zombie is left.
        const QString proc = QStringLiteral("/proc/%1").arg(r.pid);
        desk.session.x().waitUntil([&] { return !QFileInfo::exists(proc); }, 5000);
        QVERIFY2(!QFileInfo::exists(proc), "the ended program was not reaped");

        const QDir home(desk.session.home());
        QVERIFY(!home.exists(u"made-by-dollar"_qs));
        QVERIFY(!home.exists(u"made-by-tick"_qs));
        QVERIFY(!home.exists(u"out"_qs));
        // A typed file name is no catalogue item: the window does not close.
        QCOMPARE(desk.session.x().mapState(desk.window), MapState::Viewable);
        QVERIFY(desk.tavolin.isRunning());
    }

    void predefinedCodeStartsItsTool_data()
    {
        QTest::addColumn<QString>("params");
        QTest::newRow("code alone") << QString();
        // The extra parameters are not given to a predefined tool.
        QTest::newRow("extra parameters unused") << QStringLiteral("-e top");
    }

    // "cd" is the command line: here a terminal, the first of which is the system's
    // x-terminal-emulator; a fake one stands first on PATH.
    void predefinedCodeStartsItsTool()
    {
        QFETCH(QString, params);

        Desk desk;
        QVERIFY2(desk.start({QStringLiteral("x-terminal-emulator")}),
                 qPrintable(desk.session.errorString() + desk.why()));
        QVERIFY(desk.typeAndRun(QStringLiteral("cd"), params));

        const QList<Record> records = desk.waitForRecords();
        QVERIFY2(records.size() == 1, qPrintable(desk.why()));
        QCOMPARE(QFileInfo(records.first().program).fileName(), u"x-terminal-emulator"_qs);
        QCOMPARE(records.first().arguments, QStringList());
        QCOMPARE(desk.session.x().mapState(desk.window), MapState::Viewable);
    }
};

QTEST_GUILESS_MAIN(TestRunTyped)
#include "tst_run_typed.moc"
