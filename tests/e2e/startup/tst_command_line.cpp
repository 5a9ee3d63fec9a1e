// The command line: --help and --version answer and end before anything
// starts (no display needed, no lock taken, a running copy left alone); any
// other argument is ignored.
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace E2E;
using namespace Qt::Literals::StringLiterals;

namespace {

struct Answer
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Answer run(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess tavolin;
    tavolin.setProcessEnvironment(env);
    tavolin.start(TavolinProcess::binaryPath(), args);
    Answer answer;
    if (!tavolin.waitForStarted() || !tavolin.waitForFinished(20000)) {
        tavolin.kill();
        tavolin.waitForFinished();
        return answer;
    }
    answer.finished = tavolin.exitStatus() == QProcess::NormalExit;
    answer.exitCode = tavolin.exitCode();
    answer.out = tavolin.readAllStandardOutput();
    answer.err = tavolin.readAllStandardError();
    return answer;
}

void checkAnswer(const QString &option, const Answer &answer)
{
    QVERIFY2(answer.finished, qPrintable(option));
    QVERIFY2(answer.exitCode == 0, answer.err.constData());
    QVERIFY2(answer.err.isEmpty(), answer.err.constData());
    const QList<QByteArray> lines = answer.out.split('\n');
    QVERIFY(answer.out.endsWith('\n'));
    if (option == "--version"_L1) {
        QCOMPARE(lines.size(), 2); // one line and the end after it
        QCOMPARE(lines.first(), "tavolin " TAVOLIN_VERSION);
    } else {
        QVERIFY2(lines.first().startsWith("Usage: tavolin"), answer.out.constData());
        QVERIFY2(lines.size() <= 25, answer.out.constData()); // one screen
        for (const QByteArray &line : lines)
            QVERIFY2(line.size() <= 80, line.constData());
        QVERIFY(answer.out.contains("--version"));
    }
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersWithoutStarting_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--help") << QStringList{u"--help"_s};
        QTest::newRow("-h") << QStringList{u"-h"_s};
        QTest::newRow("--version") << QStringList{u"--version"_s};
        QTest::newRow("--version after another argument")
            << QStringList{u"something"_s, u"--version"_s};
    }

    // No display at all: the answer comes before the display is looked for,
    // and nothing of the program is made.
    void answersWithoutStarting()
    {
        QFETCH(QStringList, args);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QProcessEnvironment env = environmentWithoutDesktop(home.path());

        const Answer answer = run(args, env);
        checkAnswer(args.contains(u"--version"_s) ? u"--version"_s : u"--help"_s, answer);
        QCOMPARE(
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    // With a copy running, the answer still comes (the lock is not asked for)
    // and the running copy is left as it was; an unknown argument starts the
    // program as none would.
    void runningCopyLeftAlone()
    {
        XSession session(XSession::Desktop);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\nLoadMinimized=0\n"));
        QVERIFY(tavolin.start({u"some-file.txt"_s, u"--no-such-option"_s}));
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());

        for (const QString &option : {u"--help"_s, u"--version"_s})
            checkAnswer(option, run({option}, session.env()));
        QVERIFY(tavolin.isRunning());
        QCOMPARE(session.x().info(window).mapState, MapState::Viewable);
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
