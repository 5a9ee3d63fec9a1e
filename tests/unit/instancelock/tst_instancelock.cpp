/*
 * Tests that one holder at a time gets a named lock, that the lock goes when its holder ends, and
 * which folder the lock file is put in. The program plays two parts: main looks at
 * TAVOLIN_LOCK_HELPER and either runs the tests or acts as a competing copy. A test starts copies
 * of its own executable with start(), reads their one-line answers with line() and lets them go
 * with finish(), which closes their input. Both sides find the same lock because the copies
 * inherit XDG_RUNTIME_DIR, which init() points at a fresh folder, and get the name in
 * TAVOLIN_LOCK_NAME.
 */
#include "xdg/FlockInstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char **environ;

// Copies of this test program, started with TAVOLIN_LOCK_HELPER set, act as
// other copies of Tavolin that want the same lock.
namespace helper {

// False means end of input or a read error. A line longer than the buffer comes in pieces over
// several calls.
bool readLine(char *buf, int size)
{
    return std::fgets(buf, size, stdin) != nullptr;
}

// What is read is thrown away; only the end of input matters. It also comes when the test process
// dies, so a copy does not stay behind holding its lock.
void waitForEof()
{
    char buf[64];
    while (readLine(buf, sizeof buf)) {
    }
}

// The lock is a local object, so it is held until this function returns. The return value becomes
// the exit code of the copy: 0 once it has given its answer, 1 when it could not get that far.
int run(const QByteArray &mode)
{
    const QString name = QString::fromLocal8Bit(qgetenv("TAVOLIN_LOCK_NAME"));
    FlockInstanceLock lock;
    if (mode == "race") {
        // All copies wait here until the test lets them go at once.
        std::puts("ready");
        // Standard output is a pipe here and therefore fully buffered. Without the flush the test
        // would wait for a line that is still in this process.
        std::fflush(stdout);
        char buf[64];
        // Input that ends before the signal means the test has given up, so the lock is not even
        // tried.
        if (!readLine(buf, sizeof buf))
            return 1;
    }
    const bool acquired = lock.tryAcquire(name);
    // A spawn copy that is refused goes on to the ordinary answer below and starts nothing.
    if (mode == "spawn" && acquired) {
        // A program started the plainest way, inheriting every descriptor that
        // is not close-on-exec; it outlives us.
        pid_t child = 0;
        // The argument vector takes pointers to non-const char, which string literals do not
        // convert to; hence the writable arrays.
        char prog[] = "sleep";
        char arg[] = "60";
        char *argv[] = {prog, arg, nullptr};
        if (posix_spawnp(&child, prog, nullptr, nullptr, argv, environ) != 0)
            return 1;
        // The test cuts the process id out of this line by position, so the text before the number
        // must stay "acquired " with its blank.
        std::printf("acquired %d\n", int(child));
        std::fflush(stdout);
        return 0;
    }
    std::puts(acquired ? "acquired" : "refused");
    std::fflush(stdout);
    waitForEof(); // hold until the test closes our input
    return 0;
}

} // namespace helper

// Each test function, and each row of a data table, runs between its own init() and cleanup(), so
// no lock file is carried over from one to the next.
class TestInstanceLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anotherProcessIsRefused();
    void sameProcess();
    void twentyAtOnce();
    void freedAfterSigkill();
    void startedProgramDoesNotKeepTheLock();
    void lockFolder_data();
    void lockFolder();

private:
    // Returns at once, without waiting for the copy to come up; the first line() call does that.
    // The caller owns the process, and destroying a QProcess that still runs kills it, so a test
    // that fails halfway leaves no waiting copy behind.
    std::unique_ptr<QProcess> start(const char *mode)
    {
        auto p = std::make_unique<QProcess>();
        // Taken at the time of the call, so it includes the XDG_RUNTIME_DIR of the current test.
        // The two variables are added for the copy alone; the test's own environment stays without
        // them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVOLIN_LOCK_HELPER"), QString::fromLatin1(mode));
        env.insert(QStringLiteral("TAVOLIN_LOCK_NAME"), m_name);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {});
        return p;
    }
    static QByteArray line(QProcess &p)
    {
        // Data can arrive in parts, so one wake-up does not mean a whole line. The time limit
        // applies to each wait, and the text returned after it matches no answer a test expects.
        while (!p.canReadLine()) {
            if (!p.waitForReadyRead(30000))
                return "(no answer)";
        }
        return p.readLine().trimmed();
    }
    // The end of input is what releases a copy in waitForEof(). Returning only after its exit
    // matters: a caller may take the lock right afterwards.
    static void finish(QProcess &p)
    {
        p.closeWriteChannel();
        if (!p.waitForFinished(30000))
            p.kill();
    }

    std::unique_ptr<QTemporaryDir> m_runtime;
    QString m_name;
    int m_round = 0;
};

void TestInstanceLock::init()
{
    m_runtime = std::make_unique<QTemporaryDir>(); // mode 0700, ours
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    // The counter gives each test its own name, the first one ending in -1, the next in -2.
    m_name = QStringLiteral("5E3C1A2B-7D4F-4A6E-9B8C-0D1E2F3A4B5C-%1").arg(++m_round);
}

// XDG_RUNTIME_DIR keeps naming the removed folder, or stays unset after some rows of lockFolder();
// the next init() sets it anew.
void TestInstanceLock::cleanup()
{
    m_runtime.reset();
}

void TestInstanceLock::anotherProcessIsRefused()
{
    {
        FlockInstanceLock mine;
        QVERIFY(mine.tryAcquire(m_name));
        QVERIFY(QFileInfo::exists(m_runtime->path() + u'/' + m_name + QLatin1String(".lock")));
        auto other = start("hold");
        QCOMPARE(line(*other), QByteArray("refused"));
        finish(*other);
    }
    // Ours is gone with the object: the other copy gets it now, and we do not.
    auto other = start("hold");
    QCOMPARE(line(*other), QByteArray("acquired"));
    FlockInstanceLock mine;
    // Refused because another copy holds it, and said so: nothing else is wrong.
    QCOMPARE(mine.acquire(m_name), InstanceLock::Outcome::HeldByAnother);
    QVERIFY(mine.errorString().isEmpty());
    finish(*other);
    QVERIFY(mine.tryAcquire(m_name));
}

void TestInstanceLock::sameProcess()
{
    FlockInstanceLock first;
    QVERIFY(first.tryAcquire(m_name));
    QVERIFY(first.tryAcquire(m_name)); // asking again keeps it
    FlockInstanceLock second;
    // Two objects count as two holders even within one process. A lock that belongs to the process
    // as a whole, such as an fcntl record lock, would let the second one through.
    QVERIFY(!second.tryAcquire(m_name));
    QVERIFY(second.tryAcquire(m_name + QLatin1String("-other")));
    // The name becomes part of a file name. One that is empty, has a slash or is a dot entry must
    // be reported as unusable, not as held by another copy.
    for (const QString &bad :
         {QString(), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral(".")}) {
        FlockInstanceLock lock;
        QVERIFY2(lock.acquire(bad) == InstanceLock::Outcome::Unusable, qPrintable(bad));
    }
}

void TestInstanceLock::twentyAtOnce()
{
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < 20; ++i)
        copies.push_back(start("race"));
    for (auto &p : copies)
        QCOMPARE(line(*p), QByteArray("ready"));
    for (auto &p : copies)
        p->write("go\n");
    // All answers are read before any copy is let go. Finishing the winner earlier would free the
    // lock, and a slower copy could then get it too.
    int acquired = 0, refused = 0;
    for (auto &p : copies) {
        const QByteArray answer = line(*p);
        if (answer == "acquired")
            ++acquired;
        else if (answer == "refused")
            ++refused;
        else
            QFAIL(answer.constData());
    }
    for (auto &p : copies)
        finish(*p);
    QCOMPARE(acquired, 1);
    QCOMPARE(refused, 19);
}

void TestInstanceLock::freedAfterSigkill()
{
    auto holder = start("hold");
    QCOMPARE(line(*holder), QByteArray("acquired"));
    FlockInstanceLock mine;
    QVERIFY(!mine.tryAcquire(m_name));
    QCOMPARE(::kill(pid_t(holder->processId()), SIGKILL), 0);
    // The kernel drops the lock when it closes the dead process's files, so the death must be
    // complete before the lock is tried again. The refused object is used for that second try.
    QVERIFY(holder->waitForFinished(30000));
    QCOMPARE(holder->exitStatus(), QProcess::CrashExit);
    // The file is still there; the lock on it is not.
    QVERIFY(QFileInfo::exists(m_runtime->path() + u'/' + m_name + QLatin1String(".lock")));
    QVERIFY(mine.tryAcquire(m_name));
}

void TestInstanceLock::startedProgramDoesNotKeepTheLock()
{
    auto holder = start("spawn");
    const QByteArray answer = line(*holder);
    QVERIFY2(answer.startsWith("acquired "), answer.constData());
    // The prefix is 9 characters long: "acquired 4711" gives 4711. Text that is no number gives 0,
    // which must not reach kill(), where 0 stands for the caller's whole process group.
    const pid_t child = pid_t(answer.mid(9).toInt());
    QVERIFY(child > 0);
    QVERIFY(holder->waitForFinished(30000));
    // The copy is gone; its program still runs and must not hold the lock.
    QCOMPARE(::kill(child, 0), 0);
    FlockInstanceLock mine;
    // The result is kept and judged only after the kill. A failing check returns at once and would
    // leave the sleeping program running.
    const bool acquired = mine.tryAcquire(m_name);
    ::kill(child, SIGKILL);
    QVERIFY(acquired);
}

namespace {
// What stands at the fallback path before the lock is asked for: nothing, a folder with mode 0700,
// one with mode 0755, a symbolic link to a private folder, or a private folder with another owner.
enum class Fallback { Missing, Private, Open, Link, Foreign };
}
Q_DECLARE_METATYPE(Fallback)

void TestInstanceLock::lockFolder_data()
{
    QTest::addColumn<QString>("runtime"); // "private", "open" (0755), "relative", "unset"
    QTest::addColumn<Fallback>("fallback");
    QTest::addColumn<QString>("expect"); // "runtime", "fallback", "refused"

    QTest::newRow("runtime folder")
        << QStringLiteral("private") << Fallback::Missing << QStringLiteral("runtime");
    QTest::newRow("unset: fallback made")
        << QStringLiteral("unset") << Fallback::Missing << QStringLiteral("fallback");
    QTest::newRow("open runtime folder: fallback")
        << QStringLiteral("open") << Fallback::Missing << QStringLiteral("fallback");
    QTest::newRow("relative runtime folder: fallback")
        << QStringLiteral("relative") << Fallback::Missing << QStringLiteral("fallback");
    QTest::newRow("existing private fallback")
        << QStringLiteral("unset") << Fallback::Private << QStringLiteral("fallback");
    QTest::newRow("fallback open to others")
        << QStringLiteral("unset") << Fallback::Open << QStringLiteral("refused");
    QTest::newRow("fallback is a link")
        << QStringLiteral("unset") << Fallback::Link << QStringLiteral("refused");
    QTest::newRow("fallback of another user")
        << QStringLiteral("unset") << Fallback::Foreign << QStringLiteral("refused");
}

void TestInstanceLock::lockFolder()
{
    QFETCH(QString, runtime);
    QFETCH(Fallback, fallback);
    QFETCH(QString, expect);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // A variable that is not set gives a null array and one set to nothing gives an empty one; the
    // guard below needs the difference to put back the same state.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // The check and skip macros return from the middle of the function, so the variable is
    // restored by a guard. Being declared after the temporary folder, it runs before that folder
    // is removed.
    auto restore = qScopeGuard([&] {
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    });

    if (runtime == QLatin1String("unset")) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (runtime == QLatin1String("open")) {
        QVERIFY(::chmod(QFile::encodeName(m_runtime->path()).constData(), 0755) == 0);
    } else if (runtime == QLatin1String("relative")) {
        // The relative path leads to the same private folder, so being relative is the only reason
        // to pass it over.
        qputenv("XDG_RUNTIME_DIR",
                QFile::encodeName(QDir::current().relativeFilePath(m_runtime->path())));
    }

    const QString folder = tmp.path() + QLatin1String("/tavolin-") + QString::number(::getuid());
    const QByteArray folderBytes = QFile::encodeName(folder);
    switch (fallback) {
    case Fallback::Missing:
        break;
    case Fallback::Private:
        QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
        break;
    case Fallback::Open:
        QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
        // The mode given to mkdir is cut down by the umask: with 077, asking for 0755 would make a
        // private folder. chmod sets the exact bits.
        QCOMPARE(::chmod(folderBytes.constData(), 0755), 0);
        break;
    case Fallback::Link: {
        // The target itself is private and owned by this user, so the refusal can come only from
        // the link.
        const QByteArray target = QFile::encodeName(tmp.path() + QLatin1String("/elsewhere"));
        QCOMPARE(::mkdir(target.constData(), 0700), 0);
        QCOMPARE(::symlink(target.constData(), folderBytes.constData()), 0);
        break;
    }
    case Fallback::Foreign:
        if (::getuid() != 0)
            QSKIP("making a folder of another user needs root");
        QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
        QCOMPARE(::chown(folderBytes.constData(), 65534, 65534), 0);
        break;
    }

    FlockInstanceLock lock;
    const InstanceLock::Outcome outcome = lock.acquire(m_name);
    const bool acquired = outcome == InstanceLock::Outcome::Acquired;
    const QString file = u'/' + m_name + QLatin1String(".lock");
    if (expect == QLatin1String("refused")) {
        // Not another copy: a folder that cannot be used, named in the reason.
        QCOMPARE(outcome, InstanceLock::Outcome::Unusable);
        QVERIFY2(lock.errorString().contains(folder), qPrintable(lock.errorString()));
        QVERIFY(FlockInstanceLock::lockFolder().isEmpty());
        struct stat st
        {};
        // lstat looks at the entry itself, so for the link row it shows that the link is still
        // there and not just its target.
        QCOMPARE(::lstat(folderBytes.constData(), &st), 0);
        if (fallback == Fallback::Open)
            QCOMPARE(int(st.st_mode & 07777), 0755); // not loosened or tightened: left alone
        // This path is followed through a link, so in the link row it also shows that nothing was
        // made in the target.
        QVERIFY(!QFileInfo::exists(folder + file));
        return;
    }
    QVERIFY(acquired);
    const QString where = expect == QLatin1String("runtime") ? m_runtime->path() : folder;
    QCOMPARE(FlockInstanceLock::lockFolder(), where);
    QVERIFY(QFileInfo::exists(where + file));
    struct stat st
    {};
    QCOMPARE(::lstat(QFile::encodeName(where).constData(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits: a folder with 040700
    // gives 0700.
    QCOMPARE(int(st.st_mode & 07777), 0700);
    QCOMPARE(::stat(QFile::encodeName(where + file).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0077), 0); // nobody else may open the lock file
    if (expect == QLatin1String("fallback"))
        QVERIFY(!QFileInfo::exists(m_runtime->path() + file));
}

// The mode is read before anything else, so a copy never runs the tests and cannot start copies of
// its own.
int main(int argc, char **argv)
{
    const QByteArray mode = qgetenv("TAVOLIN_LOCK_HELPER");
    if (!mode.isEmpty())
        return helper::run(mode);
    QCoreApplication app(argc, argv);
    TestInstanceLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instancelock.moc"
