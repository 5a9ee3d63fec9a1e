// Bad settings files and failing saves: nothing crashes, what can be read is
// read, and a save that cannot finish leaves the old file whole.
#include "AutostartStore.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Answers an empty array both for a file that cannot be opened and for one that is empty. The
// tests compare the result with content that is not empty, so either case fails the comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// WriteOnly truncates, so the file ends up holding exactly `content`. The file is closed, and its
// buffer flushed, when `f` goes out of scope, so the bytes are there before the caller loads or
// saves the same path.
bool writeAll(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A catalogue of `items` sections with three keys each; `tag` makes versions differ.
QByteArray catalogue(int items, char tag)
{
    QByteArray out;
    out.reserve(items * 64);
    for (int i = 0; i < items; ++i) {
        out += "[code" + QByteArray::number(i) + "]\n";
        out += "AppCaption=Caption " + QByteArray::number(i) + tag + '\n';
        out += "AppName=/usr/bin/program" + QByteArray::number(i) + '\n';
        out += "AppParams=\"--flag " + QByteArray(1, tag) + "\"\n";
    }
    return out;
}

// Runs `body` in a child process, as an unprivileged user when this process
// is root (so that file permissions count); answers the child's exit code.
int runInChild(const std::function<int()> &body, bool dropRoot)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (dropRoot && geteuid() == 0) {
            // The group goes first: once the user id is no longer root, the process may not change
            // its group any more. Exit code 100 lies outside the codes the bodies use, so a failed
            // drop cannot pass for a result of the save.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(100);
        }
        // `_exit` ends the child here without unwinding into the test function. Otherwise the
        // child's copy of QTemporaryDir would delete the folder the parent still examines, and the
        // remaining tests would run twice.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that was ended by a signal has no exit code. The -1 cannot be mistaken for one, as
    // exit codes run from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool writeProcFile(const char *path, const QByteArray &content)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, content.constData(), size_t(content.size())) == content.size();
    close(fd);
    return ok;
}

// Runs `body` in a child process with a tmpfs of `bytes` bytes mounted on
// `folder`, in a mount namespace of the child's own (as root; else in a user
// namespace of its own), so the mount goes with the child. Answers the
// child's exit code, or 77 when no file system could be mounted here.
constexpr int CannotMount = 77;
int inSmallFileSystem(const QString &folder, qint64 bytes, const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        bool own = false;
        if (uid == 0) {
            own = unshare(CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        } else {
            own = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                  writeProcFile("/proc/self/setgroups", "deny") &&
                  writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") &&
                  writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
        }
        const QByteArray options = "size=" + QByteArray::number(bytes);
        if (!own ||
            mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()))
            _exit(CannotMount);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fills the file system of `folder` to its last byte.
bool fillUp(const QString &folder)
{
    QFile filler(folder + u"/filler"_s);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // What is left is less than a block: a byte at a time.
    while (filler.write("f", 1) == 1) {
    }
    return true;
}

} // namespace

class TestIniFileFaults : public QObject
{
    Q_OBJECT

private slots:
    void badInput_data();
    void badInput();
    void manySections();
    void hugeFile();
    void loadFromDisk();
    void unreadableReason();
    void saveReplacesAtomically();
    void saveFailures_data();
    void saveFailures();
    void fullDisk_data();
    void fullDisk();
    void fullFileSystem_data();
    void fullFileSystem();
    void killDuringSave();
    void lineBreaksAreRefused_data();
    void lineBreaksAreRefused();
    void leadingByteOrderMarkKept_data();
    void leadingByteOrderMarkKept();
    void symbolicLinks_data();
    void symbolicLinks();
};

void TestIniFileFaults::badInput_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section"); // a section that must be readable
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QByteArray binary(4096, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (char &c : binary)
        c = char(rng.bounded(256));
    QTest::newRow("empty") << QByteArray() << QString() << QString() << QString();
    QTest::newRow("binary") << binary << QString() << QString() << QString();
    QTest::newRow("binary after a good section")
        << QByteArray("[good]\nk=v\n") + binary << u"good"_s << u"k"_s << u"v"_s;
    // QByteArrayLiteral takes its size from the literal. The constructor from a C string would
    // stop at the first NUL and the row would test only "[a]\nx=1".
    QTest::newRow("NUL bytes") << QByteArrayLiteral("[a]\nx=1\0\0\n\0[b]\nk=\0v\ny=2\n") << u"a"_s
                               << u"y"_s << u"2"_s;
    // C3 needs a continuation byte but is followed by 28, an ordinary bracket, and E2 82 is a
    // three-byte sequence cut short by the line end. The bad bytes must not swallow the line end,
    // or x=1 would not be found.
    QTest::newRow("invalid UTF-8") << QByteArray("[\xFF\xFE]\nk=\xC3\x28\n[ok]\nk=\xE2\x82\nx=1\n")
                                   << u"ok"_s << u"x"_s << u"1"_s;
    QTest::newRow("CR only") << QByteArray("[a]\rk=1\r\r[b]\rk=2") << u"b"_s << u"k"_s << u"2"_s;
    QTest::newRow("only line ends")
        << QByteArray("\r\n\n\r\r\n") << QString() << QString() << QString();
    // The first match wins and case does not count: `k` reads 1, not the 2 of `K` in the same
    // section nor the 3 of the second section `A`.
    QTest::newRow("duplicate sections and keys")
        << QByteArray("[a]\nk=1\nK=2\n[A]\nk=3\n") << u"a"_s << u"k"_s << u"1"_s;
    QTest::newRow("value of 100,000 characters")
        << QByteArray("[a]\nk=" + QByteArray(100000, 'z') + "\n[b]\nk=2\n") << u"a"_s << u"k"_s
        << QString(100000, u'z');
    QTest::newRow("byte-order mark only")
        << QByteArray("\xEF\xBB\xBF") << QString() << QString() << QString();
    QTest::newRow("unclosed header at the end")
        << QByteArray("[a]\nk=1\n[") << u"a"_s << u"k"_s << u"1"_s;
}

void TestIniFileFaults::badInput()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    IniFile ini = IniFile::fromBytes(content);
    // Checked before any write, because decoding and encoding again would alter bytes that are not
    // valid UTF-8. The original bytes have to survive for parts nobody changed.
    QCOMPARE(ini.toBytes(), content); // kept byte for byte
    const QStringList names = ini.sectionNames();
    // Names taken from damaged content are used for lookups here. The result does not matter, only
    // that reading gets through them.
    for (const QString &name : names)
        (void)ini.readString(name, u"AppName"_s);
    if (!key.isEmpty())
        QCOMPARE(ini.readString(section, key), value);

    // A new section is appended after everything that was there.
    ini.writeString(u"added"_s, u"k"_s, u"v"_s);
    const QByteArray after = ini.toBytes();
    QVERIFY(after.startsWith(content));
    // The added lines may use LF, CR LF or CR. Content that does not finish with a line break,
    // such as the "CR only" row, must get one before the header, or the new section would run into
    // the last value.
    QVERIFY(after.endsWith("[added]\nk=v\n") || after.endsWith("[added]\r\nk=v\r\n") ||
            after.endsWith("[added]\rk=v\r"));
    const IniFile again = IniFile::fromBytes(after);
    QCOMPARE(again.readString(u"added"_s, u"k"_s), u"v"_s);
    // Exactly one more section shows that the header was read as a line of its own and that no
    // earlier section was lost or split.
    QCOMPARE(again.sectionNames().size(), names.size() + 1);
}

void TestIniFileFaults::manySections()
{
    QByteArray content;
    for (int i = 0; i < 50000; ++i)
        content += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + '\n';
    IniFile ini = IniFile::fromBytes(content);
    const QStringList names = ini.sectionNames();
    QCOMPARE(names.size(), 50000); // no limit on the listing
    QCOMPARE(names.last(), u"s49999"_s);
    QCOMPARE(ini.readString(u"S31337"_s, u"K"_s), u"31337"_s);
    // Removes the even numbers 0 to 49998, which is 25,000 sections, and leaves the odd ones.
    // Checking s2 and its neighbour s3 shows that an erase takes its own section and not the next
    // one, also after many erases have shifted the rest.
    for (int i = 0; i < 50000; i += 2)
        ini.eraseSection(u"s"_s + QString::number(i));
    QCOMPARE(ini.sectionNames().size(), 25000);
    QVERIFY(!ini.hasKey(u"s2"_s, u"k"_s));
    QCOMPARE(ini.readString(u"s3"_s, u"k"_s), u"3"_s);
}

void TestIniFileFaults::hugeFile()
{
    // 10 MB: a good section, then lines of random bytes, then another good one.
    QByteArray content("[first]\nk=1\n");
    QRandomGenerator rng(11);
    while (content.size() < 10 * 1024 * 1024) {
        // The upper bound is exclusive, so a line has 1 to 299 bytes. Random bytes can include CR,
        // LF and brackets, so the reader may see more lines and headers than the loop wrote.
        QByteArray line(int(rng.bounded(1, 300)), '\0');
        for (char &c : line)
            c = char(rng.bounded(256));
        content += line;
        content += '\n';
    }
    content += "\n[last]\nk=2\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tavolin.ini"_s);
    QVERIFY(writeAll(path, content));
    IniFile ini;
    QVERIFY(ini.load(path));
    QCOMPARE(ini.readString(u"first"_s, u"k"_s), u"1"_s);
    QCOMPARE(ini.readString(u"last"_s, u"k"_s), u"2"_s);
    // Nothing was changed between load and save, so the written file must equal the input byte for
    // byte, random lines included.
    QVERIFY(ini.save(path));
    QCOMPARE(readAll(path), content);
}

void TestIniFileFaults::loadFromDisk()
{
    QTemporaryDir dir;
    // Starts with a section in memory to show that a load replaces the old contents even when it
    // finds no file; otherwise settings of an earlier file would linger.
    IniFile ini = IniFile::fromBytes("[old]\nk=1\n");
    QVERIFY(ini.load(dir.filePath(u"missing.ini"_s))); // missing: empty, no error
    QVERIFY(ini.sectionNames().isEmpty());
    QVERIFY(!ini.isModified());

    ini = IniFile::fromBytes("[old]\nk=1\n");
    // Unlike a missing file, this returns false, yet the object is emptied as well. Callers can
    // therefore tell the two cases apart only by the return value.
    QVERIFY(!ini.load(dir.path())); // a folder cannot be read
    QVERIFY(ini.sectionNames().isEmpty());

    const QString path = dir.filePath(u"t.ini"_s);
    // One line covers several reading rules: blanks around the equals sign are skipped, the single
    // quotes are taken off, and section and key match in any case, so A and K give v.
    QVERIFY(writeAll(path, "[a]\r\nk = 'v'\r\n"));
    QVERIFY(ini.load(path));
    QCOMPARE(ini.readString(u"A"_s, u"K"_s), u"v"_s);
    QVERIFY(!ini.isModified());
}

// A file that cannot be read says why, in the system's words.
void TestIniFileFaults::unreadableReason()
{
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
    const QString path = dir.filePath(u"tavolin.ini"_s);
    QVERIFY(writeAll(path, "[a]\nk=1\n"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    IniFile folder;
    QVERIFY(!folder.load(dir.path()));
    QCOMPARE(folder.unreadReason(), u"Is a directory"_s);
    // As an ordinary user, whom the permissions hold.
    const int code = runInChild(
        [&] {
            IniFile ini;
            if (ini.load(path))
                return 1;
            return ini.unreadReason() == u"Permission denied"_s ? 0 : 2;
        },
        true);
    QCOMPARE(code, 0);
    IniFile fine;
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(fine.load(path));
    QVERIFY(fine.unreadReason().isEmpty());
}

void TestIniFileFaults::saveReplacesAtomically()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tavolin.ini"_s);
    QVERIFY(writeAll(path, "[a]\nk=1\n"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    IniFile ini;
    QVERIFY(ini.load(path));
    ini.writeString(u"a"_s, u"k"_s, u"2"_s);
    QString error;
    QVERIFY2(ini.save(path, &error), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("[a]\nk=2\n"));
    // The mode of the old file stays (owner, group and other bits).
    QCOMPARE(int(QFileInfo(path).permissions() & 0xF0FF),
             int(QFile::ReadOwner | QFile::WriteOwner));
    // Hidden entries are listed too, so a leftover temporary file is noticed even if its name
    // begins with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"tavolin.ini"_s});
}

void TestIniFileFaults::saveFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only folder") << u"readonly"_s;
    QTest::newRow("path is a folder") << u"folder"_s;
    QTest::newRow("folder missing") << u"nofolder"_s;
}

void TestIniFileFaults::saveFailures()
{
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    // QTemporaryDir creates a folder that only its owner may enter. Qt's 0x7755 is mode 0755,
    // which lets the child reach the inner folder after it has given up root.
    QVERIFY(QFile::setPermissions(tmp.path(), QFileDevice::Permissions(0x7755)));
    const QString folder = tmp.filePath(u"Tavolin"_s);
    QVERIFY(QDir().mkdir(folder));
    QString path = folder + u"/tavolin.ini"_s;
    const QByteArray old("[a]\nk=old\n");
    QVERIFY(writeAll(path, old));
    if (kind == u"folder")
        path = folder;
    if (kind == u"nofolder")
        path = folder + u"/none/tavolin.ini"_s;
    // Mode 0555 forbids creating, renaming or removing entries in the folder, while the file in it
    // keeps mode 0644. The other kinds leave the folder writable, so their failure comes from the
    // path alone.
    QVERIFY(QFile::setPermissions(folder,
                                  QFileDevice::Permissions(kind == u"readonly" ? 0x5555 : 0x7755)));
    QVERIFY(QFile::setPermissions(folder + u"/tavolin.ini"_s, QFileDevice::Permissions(0x6644)));

    IniFile ini = IniFile::fromBytes(old);
    ini.writeString(u"a"_s, u"k"_s, u"new"_s);
    const QString target = path;
    // Exit code 1 means the save succeeded against expectation and 2 that it failed without a
    // reason. Only the read-only case drops root, because root ignores folder permissions; the
    // other two paths fail for root as well.
    const int code = runInChild(
        [&] {
            QString error;
            if (ini.save(target, &error))
                return 1;
            return error.isEmpty() ? 2 : 0;
        },
        kind == u"readonly");
    // Write permission comes back before the checks, since a failing check returns at once and
    // QTemporaryDir must still be able to delete the folder.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7700));
    QCOMPARE(code, 0); // the save failed with a reason
    QCOMPARE(readAll(folder + u"/tavolin.ini"_s), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"tavolin.ini"_s});
    QVERIFY(QFileInfo(folder).isDir());
}

void TestIniFileFaults::fullDisk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file size limit") << u"rlimit"_s; // write() fails with EFBIG
    // By default the limit's signal ends the process before write() returns.
    QTest::newRow("file size limit, signal at its default") << u"rlimit-signal"_s;
    QTest::newRow("small tmpfs") << u"tmpfs"_s; // write() fails with ENOSPC; needs root
}

void TestIniFileFaults::fullDisk()
{
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    QString folder = tmp.path();
    bool mounted = false;
    // Declared after `tmp`, so it runs first and the mount is gone before QTemporaryDir removes
    // the folder. QVERIFY and QSKIP return from the function, and the guard covers those exits
    // too. It captures `folder` by reference and so sees the path assigned below.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    });
    if (kind == u"tmpfs") {
        folder = tmp.filePath(u"small"_s);
        QVERIFY(QDir().mkdir(folder));
        // 64 KB holds the old file of about 25 KB, but not the new one of more than 80 KB.
        if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a tmpfs here (needs root)");
        mounted = true;
    }
    const QString path = folder + u"/tavolin.ini"_s;
    const QByteArray old = catalogue(300, 'a'); // about 25 KB
    QVERIFY(writeAll(path, old));

    const IniFile big = IniFile::fromBytes(catalogue(1000, 'b')); // about 85 KB
    const int code = runInChild(
        [&] {
            if (kind.startsWith(u"rlimit")) {
                // When the signal is ignored, the write itself fails. At the default action the
                // signal would kill the child, and runInChild would answer -1, unless the save
                // deals with it.
                signal(SIGXFSZ, kind == u"rlimit" ? SIG_IGN : SIG_DFL);
                // 32 KB lies between the old file and the new one, so the big save fails part of
                // the way through while the small save afterwards fits.
                const rlimit limit{32 * 1024, 32 * 1024};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 3;
            }
            QString error;
            if (big.save(path, &error))
                return 1;
            if (error.isEmpty())
                return 2;
            if (readAll(path) != old)
                return 5; // the failed save did not leave the old file whole
            // The process goes on, and can still save what fits.
            return IniFile::fromBytes("[a]\nk=1\n").save(path) ? 0 : 4;
        },
        false);
    const QByteArray after = readAll(path);
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(code, 0);
    QCOMPARE(after, QByteArray("[a]\nk=1\n"));
    QCOMPARE(files, QStringList{u"tavolin.ini"_s}); // the temporary file is gone
}

// A real file system that is full, or fills up during the write, with a
// settings file or an autostart entry of every size: the save fails with the
// system's reason, the old file stays byte for byte and no temporary file is
// left. (A small file is written whole only at its last flush: that error
// must be seen too.)
void TestIniFileFaults::fullFileSystem_data()
{
    QTest::addColumn<QString>("file");     // settings or autostart
    QTest::addColumn<int>("items");        // the size of the settings
    QTest::addColumn<qint64>("spaceLeft"); // free bytes before the write; -1: none

    QTest::newRow("a few hundred bytes, full") << u"settings"_s << 4 << qint64(-1);
    QTest::newRow("a few kilobytes, full") << u"settings"_s << 60 << qint64(-1);
    QTest::newRow("a few kilobytes, fills during the write")
        << u"settings"_s << 200 << qint64(4096);
    QTest::newRow("megabytes, full") << u"settings"_s << 40000 << qint64(-1);
    QTest::newRow("megabytes, fills during the write")
        << u"settings"_s << 40000 << qint64(1024 * 1024);
    QTest::newRow("autostart entry, full") << u"autostart"_s << 0 << qint64(-1);
}

void TestIniFileFaults::fullFileSystem()
{
    QFETCH(QString, file);
    QFETCH(int, items);
    QFETCH(qint64, spaceLeft);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(u"small"_s);
    QVERIFY(QDir().mkdir(folder));
    const bool settings = file == u"settings";
    const QString path = folder + (settings ? u"/tavolin.ini"_s : u"/Tavolin.desktop"_s);
    const QByteArray old =
        settings ? catalogue(items, 'a') : QByteArray("[Desktop Entry]\nExec=/old/tavolin\n");
    const IniFile changed = IniFile::fromBytes(catalogue(items + 1, 'b'));
    // Room for both files (the save that goes through at the end needs it),
    // filled up below.
    const qint64 bytes = 2 * (changed.toBytes().size() + 4095) / 4096 * 4096 + 64 * 1024;
    const int code = inSmallFileSystem(folder, bytes, [&] {
        if (!writeAll(path, old))
            return 10;
        // Full to the last byte, then, for a write that fills it up, some space again.
        if (!fillUp(folder))
            return 11;
        if (spaceLeft > 0 && !QFile::resize(folder + u"/filler"_s,
                                            QFileInfo(folder + u"/filler"_s).size() - spaceLeft))
            return 12;
        QString error;
        const bool saved =
            settings ? changed.save(path, &error)
                     : AutostartStore(path, u"/usr/bin/tavolin"_s).setEnabled(true, &error);
        if (saved)
            return 1;
        if (!error.contains(u"No space left on device"_s))
            return 2;
        if (readAll(path) != old)
            return 3; // the failed save did not leave the old file whole
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        if (files.size() != 2)
            return 4; // a temporary file was left
        // With room again, the same save goes through.
        QFile::remove(folder + u"/filler"_s);
        const bool again = settings ? changed.save(path)
                                    : AutostartStore(path, u"/usr/bin/tavolin"_s).setEnabled(true);
        return again ? 0 : 5;
    });
    if (code == CannotMount)
        QSKIP("no tmpfs can be mounted here: neither root nor a user namespace of our own");
    QCOMPARE(code, 0);
}

void TestIniFileFaults::killDuringSave()
{
    // A child saves two versions of a large catalogue in turn until it is
    // killed; the file on disk must then be one of them, whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tavolin.ini"_s);
    const QByteArray versionA = catalogue(40000, 'a');
    const QByteArray versionB = catalogue(40000, 'b');
    QVERIFY(writeAll(path, versionA));
    const IniFile a = IniFile::fromBytes(versionA);
    const IniFile b = IniFile::fromBytes(versionB);

    for (int round = 0; round < 5; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Begins with version b, as the file already holds version A, so the first finished
            // save changes the content. The loop has no exit: the child never returns into the
            // test and ends only by the signal.
            for (int i = 0;; ++i)
                (i % 2 ? a : b).save(path);
        }
        // Let it get into the middle of some save; the exact moment varies.
        const qint64 start = QFileInfo(path).lastModified().toMSecsSinceEpoch();
        // Waits up to 200 times 5 ms, one second in all, for a new modification time, which shows
        // that the child has begun replacing the file.
        for (int i = 0; i < 200 && QFileInfo(path).lastModified().toMSecsSinceEpoch() == start; ++i)
            usleep(5000);
        // The extra delay is 0, 7, 14, 1 and 8 ms in the five rounds, so the kill falls at
        // different points of a save. SIGKILL cannot be caught, so the child gets no chance to
        // tidy up.
        usleep(useconds_t(1000 * (round * 7 % 20)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        const QByteArray onDisk = readAll(path);
        QVERIFY2(onDisk == versionA || onDisk == versionB,
                 qPrintable(u"round %1: %2 bytes"_s.arg(round).arg(onDisk.size())));
        const IniFile loaded = IniFile::fromBytes(onDisk);
        QCOMPARE(loaded.sectionNames().size(), 40000);
    }
}

// A line break in a value would end its line early: the rest would be read
// as keys or sections of their own. Such a write is refused and changes nothing.
void TestIniFileFaults::lineBreaksAreRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("LF in a value") << u"a"_s << u"AppParams"_s << u"\"-x\n-y\""_s;
    QTest::newRow("CR in a value") << u"a"_s << u"AppParams"_s << u"\"-x\r-y\""_s;
    QTest::newRow("CR LF in a value") << u"a"_s << u"AppParams"_s << u"\"-x\r\n-y\""_s;
    // The injected AppName would stand before the real one, and the first match wins, so a reader
    // would get /bin/other.
    QTest::newRow("a caption that names another program")
        << u"a"_s << u"AppCaption"_s << u"Title\nAppName=/bin/other"_s;
    QTest::newRow("parameters that make an item")
        << u"a"_s << u"AppParams"_s << u"\"x\n[evil]\nAppName=/bin/sh\""_s;
    QTest::newRow("a value of a new section") << u"new"_s << u"k"_s << u"1\n2"_s;
    QTest::newRow("a new key") << u"a"_s << u"k\nAppName"_s << u"1"_s;
    // Names are as risky as values: this one would close its own header and open a second one,
    // [evil], on the next line.
    QTest::newRow("a new section") << u"b]\n[evil"_s << u"AppName"_s << u"/bin/sh"_s;
    QTest::newRow("line break at the end") << u"a"_s << u"AppName"_s << u"/bin/b\n"_s;
}

void TestIniFileFaults::lineBreaksAreRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray content("[a]\nAppCaption=Title\nAppName=/bin/a\nAppParams=\"-x\"\n");
    IniFile ini = IniFile::fromBytes(content);
    // The refusal is checked by the return value, the modified flag and the bytes, so a write that
    // is turned down halfway would show too.
    QVERIFY(!ini.writeString(section, key, value));
    QVERIFY(!ini.isModified());
    QCOMPARE(ini.toBytes(), content);
    const IniFile again = IniFile::fromBytes(ini.toBytes());
    QCOMPARE(again.sectionNames(), QStringList{u"a"_s});
    QCOMPARE(again.readString(u"a"_s, u"AppName"_s), u"/bin/a"_s);
    // The same text without the break is written.
    QString plain = value;
    // With the breaks taken out each row differs from what the file holds, so the write must
    // succeed and set the modified flag. This shows that the break caused the refusal and not,
    // say, the brackets or quotes.
    plain.remove(u'\r').remove(u'\n');
    QVERIFY(ini.writeString(section.remove(u'\r').remove(u'\n'), key.remove(u'\r').remove(u'\n'),
                            plain));
    QVERIFY(ini.isModified());
}

// A U+FEFF that begins a name or a value is a character of it, not a
// byte-order mark: two codes that differ only by it are two items.
void TestIniFileFaults::leadingByteOrderMarkKept_data()
{
    QTest::addColumn<QByteArray>("start"); // the file before the writes

    QTest::newRow("new file") << QByteArray();
    QTest::newRow("file with a byte-order mark") << QByteArray("\xEF\xBB\xBF[c]\nk=1\n");
    QTest::newRow("file without one") << QByteArray("[c]\nk=1\n");
}

void TestIniFileFaults::leadingByteOrderMarkKept()
{
    QFETCH(QByteArray, start);
    const QString mark(QChar(0xFEFF));
    IniFile ini = IniFile::fromBytes(start);
    QVERIFY(ini.writeString(u"ab"_s, u"AppName"_s, u"/bin/plain"_s));
    // Must create a second section and leave the plain one alone. The value is marked as well, so
    // names and values are both covered.
    QVERIFY(ini.writeString(mark + u"ab"_s, u"AppName"_s, mark + u"/bin/marked"_s));
    // Two marks in a row reveal a reader that strips just one of them.
    QVERIFY(ini.writeString(mark + u"ab"_s, u"AppCaption"_s, mark + mark + u"two"_s));
    const IniFile again = IniFile::fromBytes(ini.toBytes());
    const QStringList names = again.sectionNames();
    QVERIFY2(names.contains(u"ab"_s) && names.contains(mark + u"ab"_s),
             qPrintable(names.join(u',')));
    QCOMPARE(again.readString(u"ab"_s, u"AppName"_s), u"/bin/plain"_s);
    QCOMPARE(again.readString(mark + u"ab"_s, u"AppName"_s), mark + u"/bin/marked"_s);
    QCOMPARE(again.readString(mark + u"ab"_s, u"AppCaption"_s), mark + mark + u"two"_s);
    // Reading the written bytes and writing them again gives the same bytes, so a mark at the very
    // start of the file is neither dropped nor doubled.
    QCOMPARE(again.toBytes(), ini.toBytes());
}

// A settings file that is a symbolic link stays one: the save writes its
// target, and creates it when the link points at nothing yet.
void TestIniFileFaults::symbolicLinks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to nothing") << u"dangling"_s;
    QTest::newRow("link to a link to nothing") << u"chain"_s;
    QTest::newRow("link to a file") << u"file"_s;
    QTest::newRow("relative link to nothing") << u"relative"_s;
}

void TestIniFileFaults::symbolicLinks()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tavolin.ini"_s);
    QVERIFY(QDir().mkdir(dir.filePath(u"real"_s)));
    const QString target = dir.filePath(u"real/settings.ini"_s);
    if (kind == u"chain") {
        QVERIFY(QFile::link(target, dir.filePath(u"middle.ini"_s)));
        QVERIFY(QFile::link(dir.filePath(u"middle.ini"_s), path));
    } else if (kind == u"relative") {
        // Calls symlink() directly so that the link stores the relative text as given. It is
        // resolved from the folder of the link, not from the working directory.
        QVERIFY(symlink("real/settings.ini", QFile::encodeName(path).constData()) == 0);
    } else {
        QVERIFY(QFile::link(target, path));
    }
    if (kind == u"file")
        QVERIFY(writeAll(target, "[a]\nk=old\nx=1\n"));

    IniFile ini;
    QVERIFY(ini.load(path)); // a link to nothing is a missing file
    QCOMPARE(ini.sectionNames().isEmpty(), kind != u"file");
    QVERIFY(ini.writeString(u"a"_s, u"k"_s, u"new"_s));
    QString error;
    QVERIFY2(ini.save(path, &error), qPrintable(error));
    // Renaming a finished file over `path` itself would turn the link into a plain file and leave
    // the target stale, so the links have to be followed before the replacement.
    QVERIFY(QFileInfo(path).isSymLink());
    // The existing target keeps its other key x=1, while the three links to nothing get a new file
    // with only the written section.
    QCOMPARE(readAll(target),
             kind == u"file" ? QByteArray("[a]\nk=new\nx=1\n") : QByteArray("[a]\nk=new\n"));
    IniFile again;
    QVERIFY(again.load(path));
    QCOMPARE(again.readString(u"a"_s, u"k"_s), u"new"_s);
}

// Supplies a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestIniFileFaults)
#include "tst_inifile_faults.moc"
