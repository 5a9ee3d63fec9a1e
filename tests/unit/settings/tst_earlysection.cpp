/*
 * Checks that the options section of a settings file can be had before the rest of the file is
 * parsed, with the same answers as a full parse. The tests write a small or large settings file
 * into a temporary folder, hand its path to SettingsPreload or to the callback form of
 * IniFile::load, and compare the result with a plain load. In each preload test the early section
 * is taken first and the whole document after it. Further cases cover a read that throws, a
 * process that may start no thread, a folder in place of a file and a missing file.
 */
#include "IniFile.h"
#include "SettingsKeys.h"
#include "SettingsPreload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The options section handed over before the whole settings file is parsed
// reads exactly what the whole document reads.
class TestEarlySection : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every call writes to the same name, so a later file replaces the earlier one and a path
    // stays good only until the next call. An empty string reports failure. The QFile is closed,
    // and so flushed, when it goes out of scope on return, before the caller opens the path.
    QString writeFile(const QByteArray &content)
    {
        const QString path = m_dir.path() + QStringLiteral("/settings.ini");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size())
            return {};
        return path;
    }

    // The keys of the options and a few that the files below use.
    static QStringList keysToCompare()
    {
        QStringList keys;
        for (const SettingsKeys::Entry &entry : SettingsKeys::Table)
            keys << QString::fromLatin1(entry.name);
        keys << QStringLiteral("Name") << QStringLiteral("AppName") << QStringLiteral("Größe");
        return keys;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // An empty QString in the expected column means the key is absent: readString() without a
    // default gives an empty string then, and QCOMPARE treats null and empty strings as equal.
    void sameAsTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // what the whole document reads

        QTest::newRow("first") << QByteArray(
                                      "[DovraneCommonSettings]\nExitOnESC=0\n[a]\nAppName=x\n")
                               << "ExitOnESC"
                               << "0";
        // ExitOnESC stands in [a] as 7 as well, so a search by key alone would give 7 instead of
        // 1.
        QTest::newRow("not first")
            << QByteArray("; notes\n[a]\nExitOnESC=7\n[DovraneCommonSettings]\nExitOnESC=1\n[b]\n")
            << "ExitOnESC"
            << "1";
        QTest::newRow("twice: the first answers")
            << QByteArray("[DovraneCommonSettings]\nFormTop=5\n[x]\n[DovraneCommonSettings]\n"
                          "FormTop=9\nFormLeft=3\n")
            << "FormTop"
            << "5";
        // Sections of one name are not merged. The search ends with the first of them, which holds
        // only FormTop, so FormLeft counts as missing although the second one has it.
        QTest::newRow("twice: a key only in the second is absent")
            << QByteArray(
                   "[DovraneCommonSettings]\nFormTop=5\n[DovraneCommonSettings]\nFormLeft=3\n")
            << "FormLeft" << QString();
        // Section and key match in any letter case. The value loses the blanks around it and then
        // its pair of quotes, so hotkey = "Ctrl+K" reads as Ctrl+K.
        QTest::newRow("other letter case")
            << QByteArray("[a]\n[dovranecommonSETTINGS]\nhotkey = \"Ctrl+K\" \n") << "HotKey"
            << "Ctrl+K";
        QTest::newRow("blanks in the header")
            << QByteArray("[a]\nHotKey=no\n  \t[ \tDovraneCommonSettings\t ] trailing\nHotKey=F2\n")
            << "HotKey"
            << "F2";
        QTest::newRow("a bracket inside a line is no header")
            << QByteArray("[a]\nAppName=x [DovraneCommonSettings]\n[DovraneCommonSettings]\n"
                          "AppName=y\n")
            << "AppName"
            << "y";
        QTest::newRow("a later key of the same name")
            << QByteArray("[DovraneCommonSettings]\nFormTop=1\nformtop=2\n") << "FormTop"
            << "1";
        // The literal is cut after \xDF because a hex escape takes in every hex digit that
        // follows, and the e of the word would become part of it.
        QTest::newRow("8-bit code page") << QByteArray("[DovraneCommonSettings]\nName=Gr\xF6\xDF"
                                                       "e M\xFC"
                                                       "ller\n[\xC4pfel]\nAppName=\xE4\n")
                                         << "Name" << QString::fromUtf8("Größe Müller");
        QTest::newRow("8-bit key") << QByteArray("[a]\nGr\xF6\xDF"
                                                 "e=no\n[DovraneCommonSettings]\nGR\xD6\xDF"
                                                 "E=ja\n")
                                   << QString::fromUtf8("Größe") << "ja";
        QTest::newRow("CR-only line ends")
            << QByteArray(
                   "[a]\rExitOnESC=5\r[DovraneCommonSettings]\rExitOnESC=1\r[b]\rExitOnESC=4\r")
            << "ExitOnESC"
            << "1";
        QTest::newRow("CR LF, no end on the last line")
            << QByteArray("[a]\r\n[DovraneCommonSettings]\r\nHotKey=F3") << "HotKey"
            << "F3";
        QTest::newRow("byte-order mark, header on the first line")
            << QByteArray("\xEF\xBB\xBF[DovraneCommonSettings]\nHotKey=F4\n") << "HotKey"
            << "F4";
        // The name must match as a whole: a section whose name merely begins with the wanted one
        // is another section.
        QTest::newRow("no options section")
            << QByteArray("[a]\nExitOnESC=0\n[DovraneCommonSettingsX]\nExitOnESC=0\n")
            << "ExitOnESC" << QString();
        // The semicolon makes the first line a comment, so no section is open and the ExitOnESC
        // line belongs to none.
        QTest::newRow("a comment looking like a header")
            << QByteArray(";[DovraneCommonSettings]\nExitOnESC=0\n") << "ExitOnESC" << QString();
        QTest::newRow("empty file") << QByteArray() << "ExitOnESC" << QString();
    }

    void sameAsTheWholeFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString path = writeFile(content);
        QVERIFY(!path.isEmpty());
        const QString section = SettingsKeys::CommonSection;

        // The plain load is the yardstick. It is checked against the expected column first, so
        // that two readings that are wrong in the same way cannot pass by agreeing with each
        // other.
        IniFile whole;
        QVERIFY(whole.load(path));
        QCOMPARE(whole.readString(section, key), expected);

        // Through the engine's own load, and through the read-ahead.
        IniFile early;
        // Both start at values that fail the checks below, so a load that never runs the callback
        // is noticed.
        bool earlyReadable = false;
        int calls = 0;
        IniFile loaded;
        QVERIFY(loaded.load(path, section, [&](bool readable, IniFile &&part) {
            earlyReadable = readable;
            early = std::move(part);
            ++calls;
        }));
        QCOMPARE(calls, 1);
        QVERIFY(earlyReadable);
        QCOMPARE(loaded.toBytes(), whole.toBytes());
        QCOMPARE(loaded.encoding(), whole.encoding());

        SettingsPreload preload(path, section);
        IniFile ahead;
        // The early section is taken before the whole document. The second call has to fail
        // without touching ahead, since the loop below still reads from it.
        QVERIFY(preload.takeEarlySection(&ahead));
        QVERIFY(!preload.takeEarlySection(&ahead)); // only once
        IniFile rest;
        QVERIFY(preload.take(&rest));
        QCOMPARE(rest.toBytes(), whole.toBytes());

        // The default "absent" tells a missing key from one with an empty value; with an empty
        // default the two would compare equal.
        for (const QString &k : keysToCompare()) {
            QCOMPARE(early.readString(section, k, u"absent"_qs),
                     whole.readString(section, k, u"absent"_qs));
            QCOMPARE(ahead.readString(section, k, u"absent"_qs),
                     whole.readString(section, k, u"absent"_qs));
        }
        // Only that section is in it.
        QVERIFY(early.sectionNames().size() <= 1);
    }

    // A large file is read on its own thread; the options come all the same.
    void largeFileOnAThread()
    {
        // The wanted section comes near the end and in capitals, followed by a [last] section with
        // the opposite value, so reading too little or too far gives a wrong answer. One round of
        // the loop adds up to 67 bytes, about 400,000 in all, well over the 262,144 checked below.
        QByteArray content = "[first]\nAppName=/bin/first\n";
        for (int i = 0; i < 6000; ++i)
            content += "[code" + QByteArray::number(i) + "]\nAppCaption=caption number " +
                       QByteArray::number(i) + "\nAppName=/usr/bin/program\n";
        content += "[DOVRANECOMMONSETTINGS]\nCaseSensitivity=1\n[last]\nCaseSensitivity=0\n";
        QVERIFY(content.size() > 256 * 1024);
        const QString path = writeFile(content);
        SettingsPreload preload(path, SettingsKeys::CommonSection);
        IniFile options;
        QVERIFY(preload.takeEarlySection(&options));
        QCOMPARE(options.readString(SettingsKeys::CommonSection, u"CaseSensitivity"_qs), u"1"_qs);
        IniFile whole;
        QVERIFY(preload.take(&whole));
        // 6003 is [first], the 6000 numbered sections, the options section and [last].
        QCOMPARE(whole.sectionNames().size(), 6003);
    }

    // A read that throws, on a thread or not, reaches the side that waits
    // for it (the options first) as a file that could not be read.
    void aThrowingReadReachesTheTaker_data()
    {
        QTest::addColumn<int>("size");
        // The size is the count of semicolons after the 24-byte header line. The files have 124
        // and 307,224 bytes, clearly on either side of 256 * 1024.
        QTest::newRow("small file, read when taken") << 100;
        QTest::newRow("large file, on a thread") << 300 * 1024;
    }
    void aThrowingReadReachesTheTaker()
    {
        QFETCH(int, size);
        const QString path = writeFile("[DovraneCommonSettings]\n" + QByteArray(size, ';'));
        // Stands in for the real load and throws before it calls the callback, so whoever waits
        // for the options has to be released by the preload itself. The return type is written out
        // because a body that only throws would be deduced as void.
        const auto throwing = [](IniFile &, const QString &, const QString &,
                                 const std::function<void(bool, IniFile &&)> &) -> bool {
            throw std::runtime_error("the disk is on fire");
        };
        SettingsPreload preload(path, SettingsKeys::CommonSection, throwing);
        QCOMPARE(preload.onThread(), size > 256 * 1024);
        // Filled beforehand, so that the empty section list below proves that a failed take clears
        // the target.
        IniFile part = IniFile::fromBytes("[x]\nk=1\n");
        QVERIFY(!preload.takeEarlySection(&part));
        QVERIFY(part.sectionNames().isEmpty());
        QCOMPARE(part.unreadReason(), QStringLiteral("the disk is on fire"));
        IniFile whole;
        // The reason is still there for the second taker; handing out the options does not use it
        // up.
        QVERIFY(!preload.take(&whole));
        QCOMPARE(whole.unreadReason(), QStringLiteral("the disk is on fire"));
    }

    // Where no thread can be started, a large file is read on the taking side.
    void noThreadToBeHad()
    {
        QByteArray content = "[DovraneCommonSettings]\nCaseSensitivity=0\n";
        for (int i = 0; i < 6000; ++i)
            content += "[code" + QByteArray::number(i) + "]\nAppName=/usr/bin/program\n";
        // The sections alone come to roughly 215,000 bytes, which is under 256 * 1024. One long
        // comment line lifts the file over that size without adding a section.
        content += QByteArray(300 * 1024, ';');
        const QString path = writeFile(content);
        // Readable by the user the child becomes.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755)));
        // These are Qt's flags, with one hex digit each for owner, user, group and others: 0x6644
        // gives everyone read access, and 0x7755 on the folder lets others enter it.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
        // The change of user and the limit would stay with the test process for good, so a child
        // takes them on. It has to leave through _exit: returning would run the remaining tests a
        // second time and remove the temporary folder under the parent. For the same reason it
        // reports by exit code instead of QVERIFY, which returns.
        const pid_t pid = fork();
        // The group is changed before the user, because a process that has given up root may no
        // longer change its group.
        if (pid == 0) {
            // No new process or thread for this user (root is not held by the limit).
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(100);
            const rlimit none{0, 0};
            if (setrlimit(RLIMIT_NPROC, &none) != 0)
                _exit(101);
            // Built only once the limit holds, since onThread() is asked straight after the
            // constructor.
            SettingsPreload preload(path, SettingsKeys::CommonSection);
            if (preload.onThread())
                _exit(102);
            IniFile options;
            IniFile whole;
            if (!preload.takeEarlySection(&options) ||
                options.readString(SettingsKeys::CommonSection,
                                   QStringLiteral("CaseSensitivity")) != QStringLiteral("0"))
                _exit(103);
            _exit(preload.take(&whole) && whole.sectionNames().size() == 6001 ? 0 : 104);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        QVERIFY(WIFEXITED(status));
        // A mismatch names the step that failed: 100 change of user, 101 limit, 102 a thread was
        // started, 103 options, 104 whole document. 6001 sections are the options and the 6000
        // numbered ones.
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A file that cannot be read answers so at once; a missing one is empty.
    void unreadableOrMissing()
    {
        // A folder cannot be read as a file even by root, whereas taking away read permission
        // would not stop a test run as root.
        const QString folder = m_dir.path() + u"/a-folder.ini"_qs;
        QVERIFY(QDir().mkpath(folder));
        SettingsPreload unreadable(folder, SettingsKeys::CommonSection);
        IniFile part;
        QVERIFY(!unreadable.takeEarlySection(&part));
        QVERIFY(part.sectionNames().isEmpty());
        QVERIFY(!unreadable.take(&part));

        // Unlike the folder, a missing file counts as read: both calls succeed and hand over a
        // document without sections.
        SettingsPreload missing(m_dir.path() + u"/missing.ini"_qs, SettingsKeys::CommonSection);
        QVERIFY(missing.takeEarlySection(&part));
        QVERIFY(part.sectionNames().isEmpty());
        QVERIFY(missing.take(&part));
    }
};

QTEST_MAIN(TestEarlySection)
#include "tst_earlysection.moc"
