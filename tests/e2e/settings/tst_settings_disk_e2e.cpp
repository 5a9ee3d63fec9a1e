// The real program and its settings file on disk: a save on a file system
// that is full leaves the old file whole and says why, at every way of
// ending; an edit made by another program while it runs is taken in, or kept
// by the save beside the program's own changes.
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace E2E;
using namespace Qt::Literals::StringLiterals;

namespace {

// Set before anything starts: this process (and what it starts) has mount
// points of its own, so a small file system mounted here vanishes with it.
bool g_privateMounts = false;

bool enterPrivateMountNamespace()
{
    return geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Shown at start (or hidden in the tray), no countdown, no layout switching;
// the first showing centres the window, so the save has a position to write.
QByteArray common(bool shown = true)
{
    return "[DovraneCommonSettings]\nFormLeft=1\nFormTop=2\nLoadMinimized="_ba +
           (shown ? "0" : "1") +
           "\nSwitchKeybLayout=0\nWaitForTime=0\nCloseOnAppRun=0\nAllowHotKey=0\n";
}

QByteArray catalogue(int items)
{
    QByteArray out;
    for (int i = 0; i < items; ++i)
        out += "[code" + QByteArray::number(i) + "]\nAppCaption=Caption " + QByteArray::number(i) +
               "\nAppName=/usr/bin/program" + QByteArray::number(i) + "\nAppParams=\"--flag\"\n";
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Desk
{
    XSession session{XSession::Desktop};
    TavolinProcess tavolin{session};
    QString records = session.home() + u"/records"_s;
    Window window = 0;

    QString folder() const { return QFileInfo(tavolin.iniPath()).absolutePath(); }
    QString why()
    {
        return session.errorString() + u" tavolin said: "_s +
               QString::fromLocal8Bit(tavolin.standardError());
    }

    bool start(const QByteArray &ini)
    {
        if (!session.isReady() || !QDir().mkpath(records) || !tavolin.writeIni(ini))
            return false;
        QProcessEnvironment env = tavolin.environment();
        env.insert(QString::fromLatin1(Recorder::DirVariable), records);
        tavolin.setEnvironment(env);
        if (!tavolin.start())
            return false;
        if (!ini.contains("LoadMinimized=0"))
            return true; // hidden in the tray
        window = tavolin.waitForMainWindow(20000);
        return window != 0;
    }

    // The settings folder on a tmpfs that the file fills but for `spare` bytes.
    bool mountSmallFolder()
    {
        const QByteArray dir = QFile::encodeName(folder());
        return QDir().mkpath(folder()) &&
               mount("tmpfs", dir.constData(), "tmpfs", 0, "size=8m") == 0;
    }
    bool fillUp()
    {
        QFile filler(folder() + u"/filler"_s);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("f", 1) == 1) {
        }
        return true;
    }
    void unmount() { umount2(QFile::encodeName(folder()).constData(), MNT_DETACH); }

    // "Terminate", the last item of the tray icon's menu.
    bool terminateFromTray()
    {
        XDisplay &x = session.x();
        const Window icon = x.waitForTrayIcon(u"tavolin"_s, tavolin.pid());
        if (!icon || !x.waitForViewable(icon) || !session.click(icon, 3))
            return false;
        Window menu = 0;
        if (!x.waitUntil([&] { return (menu = tavolin.trayMenu()) != 0; }, 10000))
            return false;
        const QRect geometry = x.info(menu).geometry;
        return session.click(menu, 1, geometry.width() / 2, geometry.height() - 8);
    }

    // The item's code and Enter in the main window: true when the recorder ran.
    bool codeRuns(const QString &code)
    {
        const int before = int(Recorder::read(records).size());
        if (!session.key(window, {u"ctrl+a"_s}) || !session.typeText(window, code) ||
            !session.key(window, {u"Return"_s}))
            return false;
        return session.x().waitUntil([&] { return Recorder::read(records).size() > before; },
                                     10000);
    }

    // Another program's edit: a stream editor that replaces the file by a
    // rename, as text editors save.
    bool editByHand(const QString &script)
    {
        return session.run(u"sed"_s, {u"-i"_s, u"-e"_s, script, tavolin.iniPath()}).ok();
    }
};

} // namespace

class TestSettingsDiskE2E : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void handEditTakenInWhenNothingIsUnsaved();
    void handEditKeptBesideOwnChanges();
    void unreadableFileSaidAtStartAndNotSavedOver();
};

void TestSettingsDiskE2E::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("items");
    QTest::newRow("Alt+X, a few hundred bytes") << u"exit"_s << 1;
    QTest::newRow("Alt+X, a few kilobytes") << u"exit"_s << 40;
    QTest::newRow("Alt+X, megabytes") << u"exit"_s << 30000;
    QTest::newRow("Terminate in the tray menu, a few hundred bytes") << u"tray"_s << 1;
    QTest::newRow("end of the session, a few hundred bytes") << u"term"_s << 1;
    QTest::newRow("end of the session, megabytes") << u"term"_s << 30000;
}

void TestSettingsDiskE2E::fullDiskKeepsTheOldFile()
{
    QFETCH(QString, how);
    QFETCH(int, items);
    if (!g_privateMounts)
        QSKIP("a tmpfs of the test's own needs root (a mount namespace of this process)");
    Desk desk;
    QVERIFY2(desk.session.isReady(), qPrintable(desk.why()));
    QVERIFY(desk.mountSmallFolder());
    const auto unmount = qScopeGuard([&] { desk.unmount(); });
    const QByteArray old = common(how != u"tray") + catalogue(items);
    QVERIFY2(desk.start(old), qPrintable(desk.why()));
    QVERIFY(desk.fillUp());

    if (how == u"exit") {
        QVERIFY(desk.session.key(desk.window, {u"alt+x"_s}));
    } else if (how == u"tray") {
        QVERIFY(desk.terminateFromTray());
    } else {
        desk.tavolin.sendTerm();
    }
    if (how != u"term") {
        // The error, then the question whether to quit without saving.
        const Window error = desk.tavolin.waitForOwnedWindow(desk.window);
        QVERIFY2(error, qPrintable(desk.why()));
        QVERIFY2(desk.tavolin.isRunning(), qPrintable(desk.why()));
        QVERIFY(desk.session.key(error, {u"Return"_s}));
        QVERIFY(desk.session.x().waitForGone(error) ||
                desk.session.x().mapState(error) != MapState::Viewable);
        const Window question = desk.tavolin.waitForOwnedWindow(desk.window);
        QVERIFY2(question, qPrintable(desk.why()));
        QVERIFY(desk.session.key(question, {u"alt+y"_s}));
    }
    const std::optional<int> code = desk.tavolin.waitForExit(20000);
    QVERIFY2(code.has_value(), qPrintable(desk.why()));
    QCOMPARE(*code, 0);
    QVERIFY(readFile(desk.tavolin.iniPath()) == old); // byte for byte
    QCOMPARE(QDir(desk.folder()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"filler"_s, u"tavolin.ini"_s}));
    if (how == u"term") {
        const QString said = QString::fromLocal8Bit(desk.tavolin.standardError());
        QVERIFY2(said.contains(u"Unable to write to %1: No space left on device."_s.arg(
                     desk.tavolin.iniPath())),
                 qPrintable(said));
    }
}

// With nothing changed in the program, another program's edit is the
// settings at once: its new item runs.
void TestSettingsDiskE2E::handEditTakenInWhenNothingIsUnsaved()
{
    Desk desk;
    const QByteArray recorder = Recorder::path().toLocal8Bit();
    QVERIFY2(desk.start(common() + "[rr]\nAppName=" + recorder + "\n"), qPrintable(desk.why()));
    QVERIFY(desk.codeRuns(u"rr"_s));
    QVERIFY(desk.editByHand(u"$a [typed]\\nAppName="_s + Recorder::path() +
                            u"\\nAppParams=\"by hand\""_s));
    QVERIFY(readFile(desk.tavolin.iniPath()).contains("[typed]"));
    // The program takes it in a moment after the file settles.
    QTest::qWait(1500);
    QVERIFY2(desk.codeRuns(u"typed"_s), qPrintable(desk.why()));
    const QList<Record> runs = Recorder::read(desk.records);
    QCOMPARE(runs.last().arguments, (QStringList{u"by"_s, u"hand"_s}));

    QVERIFY(desk.session.key(desk.window, {u"alt+x"_s}));
    QCOMPARE(desk.tavolin.waitForExit(), 0);
    const QByteArray saved = readFile(desk.tavolin.iniPath());
    QVERIFY2(saved.contains("[typed]\nAppName="), saved.constData());
}

// Changes on both sides: the save keeps the other program's changes of what
// the program did not change, and writes the program's own over them.
void TestSettingsDiskE2E::handEditKeptBesideOwnChanges()
{
    Desk desk;
    const QByteArray ini = common() + "ExitOnESC=1\n[keep]\nAppName=/bin/keep\n"
                                      "[gone]\nAppName=/bin/gone\n[edited]\nAppName=/bin/old\n";
    QVERIFY2(desk.start(ini), qPrintable(desk.why()));
    // The program's own change: an option ("&Enable waiting" on the page "Options").
    QVERIFY(desk.session.key(desk.window, {u"ctrl+Tab"_s}));
    QTest::qWait(300);
    QVERIFY(desk.session.key(desk.window, {u"alt+e"_s}));
    QTest::qWait(500);
    // The other program's: a new item, a changed one, a deleted one, an option,
    // and the option the program changed too (the program's change wins).
    QVERIFY(desk.editByHand(u"s|/bin/old|/bin/new|;/^\\[gone\\]/,+1d;s/ExitOnESC=1/ExitOnESC=0/;"
                            "s/WaitForTime=0/WaitForTime=00/;$a [added]\\nAppName=/bin/added"_s));
    QTest::qWait(800);
    QVERIFY(desk.session.key(desk.window, {u"alt+x"_s}));
    QCOMPARE(desk.tavolin.waitForExit(), 0);
    const QByteArray saved = readFile(desk.tavolin.iniPath());
    QVERIFY2(saved.contains("WaitForTime=1\n"), saved.constData());
    QVERIFY2(saved.contains("ExitOnESC=0\n"), saved.constData());
    // Unchanged on both sides: written as every save writes an item.
    QVERIFY2(saved.contains("[keep]\nAppName=/bin/keep\nAppCaption=\nAppParams=\"\"\n"),
             saved.constData());
    QVERIFY2(saved.contains("[edited]\nAppName=/bin/new\n[added]"), saved.constData());
    QVERIFY2(saved.contains("[added]\nAppName=/bin/added\n"), saved.constData());
    QVERIFY2(!saved.contains("[gone]"), saved.constData());
}

// A settings file that cannot be read: a box says so before the window is
// up; the exit says why it does not save, and the file is left as it is.
void TestSettingsDiskE2E::unreadableFileSaidAtStartAndNotSavedOver()
{
    Desk desk;
    QVERIFY2(desk.session.isReady(), qPrintable(desk.why()));
    QVERIFY(QDir().mkpath(desk.tavolin.iniPath())); // a folder in the file's place
    QVERIFY(desk.tavolin.start());
    const Window atStart = desk.tavolin.waitForOwnedWindow();
    QVERIFY2(atStart, qPrintable(desk.why()));
    QVERIFY(desk.session.key(atStart, {u"Return"_s}));
    // With the defaults the window starts hidden in the tray.
    QVERIFY(desk.session.x().waitUntil(
        [&] { return desk.session.x().mapState(atStart) != MapState::Viewable; }, 10000));
    QVERIFY2(desk.terminateFromTray(), qPrintable(desk.why()));
    const Window error = desk.tavolin.waitForOwnedWindow();
    QVERIFY2(error, qPrintable(desk.why()));
    QVERIFY(desk.session.key(error, {u"Return"_s}));
    QVERIFY(desk.session.x().waitUntil(
        [&] { return desk.session.x().mapState(error) != MapState::Viewable; }, 10000));
    const Window question = desk.tavolin.waitForOwnedWindow();
    QVERIFY2(question, qPrintable(desk.why()));
    QVERIFY(desk.session.key(question, {u"alt+y"_s}));
    QCOMPARE(desk.tavolin.waitForExit(), 0);
    QVERIFY(QFileInfo(desk.tavolin.iniPath()).isDir());
    QVERIFY(QDir(desk.tavolin.iniPath()).isEmpty());
}

int main(int argc, char **argv)
{
    // Before any thread or process exists.
    g_privateMounts = enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    TestSettingsDiskE2E test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_disk_e2e.moc"
