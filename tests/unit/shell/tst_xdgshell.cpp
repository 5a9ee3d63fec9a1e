/*
 * Starts programs, documents, addresses and desktop entries through XdgShell and checks what
 * really arrived at the started process. A private tree of data, config, home and program folders
 * is built first and put into the environment, so the lookups end at the recorder program instead
 * of the desktop's own applications. A test asks for a fresh record folder, calls open, then waits
 * for the record and compares arguments, program name, descriptors and signals with its
 * expectations. The folder must be chosen before the start, because the program learns it from an
 * environment variable. Refused starts are checked through the messages collected by the fake
 * dialogs, which are emptied before each test row.
 */
#include "FakePlatform.h"
#include "Recorder.h"
#include "xdg/XdgShell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// The real shell layer: programs really started (the recorder program tells
// how), the desktop's default handler really asked (a handler of our own in
// a private XDG tree), and the error box for what cannot be opened.
class TestXdgShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void argumentsArriveAsTyped_data();
    void argumentsArriveAsTyped();
    void programIsDetached();
    void endedProgramsAreReaped();
    void scriptWithoutInterpreterLine();
    void defaultHandler_data();
    void defaultHandler();
    void handlerIsDetached();
    void desktopEntryStartsItsApplication_data();
    void desktopEntryStartsItsApplication();
    void cannotOpen_data();
    void cannotOpen();

private:
    // The data rows hold placeholders because the temporary folder has a new name in each run. The
    // text is taken by value, so the replacing works on a copy.
    QString fill(QString text) const
    {
        return text.replace(QLatin1String("@TMP@"), m_root)
            .replace(QLatin1String("@REC@"), E2E::Recorder::path());
    }
    // Points the recorder of the next start at a fresh folder.
    QString nextRecord()
    {
        // The counter goes up before use, giving record-1, record-2 and so on. A folder is not
        // used twice, so a program that records late cannot be taken for a later start.
        const QString dir = m_root + QLatin1String("/record-") + QString::number(++m_records);
        // QVERIFY leaves its function with a plain return, which does not compile where a QString
        // is returned. The lambda takes that return; a failure is noted, but the function goes on.
        [&] { QVERIFY(QDir().mkpath(dir)); }();
        // Set in our own environment, from which the started program gets it. It stays in force
        // until the next call, so one call belongs before each open.
        qputenv(E2E::Recorder::DirVariable, QFile::encodeName(dir));
        return dir;
    }
    // The first start recorded in the folder; an empty record after 20 s.
    E2E::Record waitForRecord(const QString &dir)
    {
        // The wait keeps the event loop running. A timeout marks the test as failed but leaves
        // just the lambda, so value(0) then supplies a default record instead of reading past the
        // end of an empty list.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!E2E::Recorder::read(dir).isEmpty(), 20000); }();
        return E2E::Recorder::read(dir).value(0);
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_oldCwd;
    int m_records = 0;
    FakeDialogs m_dialogs;
    // Members are built in the order they are declared and the shell is given the dialogs, so
    // m_dialogs has to stay above it.
    XdgShell m_shell{m_dialogs};
};

namespace {
// A failed check here ends the helper and marks the test as failed, yet the caller continues. An
// existing file of that name is overwritten from its start.
void writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions perms)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
    f.close();
    QVERIFY(f.setPermissions(perms));
}
constexpr auto readWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto executable = readWrite | QFileDevice::ExeOwner;

// Started detached: a session of its own, our child (reaped by us), the
// standard streams on /dev/null and nothing from 3 up: none of Qt's, GLib's
// or ours.
void verifyDetached(const E2E::Record &record)
{
    // These checks return from this helper alone, which is why callers ask
    // QTest::currentTestFailed() before they go on.
    QVERIFY(record.pid != 0);
    // A process that leads its own session has a session id equal to its pid.
    QCOMPARE(record.sessionId, record.pid);
    QVERIFY(record.sessionId != ::getsid(0));
    // Still our child, not handed over to init by a second fork, so it is also ours to reap.
    QCOMPARE(record.parentPid, qint64(::getpid()));
    // The whole list is compared, so a single inherited descriptor, such as "5=" with the marker's
    // path, fails the test.
    QCOMPARE(record.descriptors,
             (QStringList{QStringLiteral("0=/dev/null"), QStringLiteral("1=/dev/null"),
                          QStringLiteral("2=/dev/null")}));
}

// The processes whose parent we are and that have ended without being reaped.
QList<qint64> zombieChildren()
{
    QList<qint64> zombies;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return zombies;
    while (const dirent *entry = ::readdir(proc)) {
        // Processes are the entries of /proc that begin with a digit; the others, such as "self"
        // or "meminfo", are passed over.
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QLatin1String(entry->d_name)));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // Cutting after the last ")" copes with odd names: "42 (a) b) Z 7 1" leaves "Z 7 1", so
        // the state is at index 0 and the parent at index 1. The 2 skips the parenthesis and the
        // blank after it.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(0) == "Z" && rest.at(1).toLongLong() == ::getpid())
            zombies.append(QByteArray(entry->d_name).toLongLong());
    }
    ::closedir(proc);
    return zombies;
}
} // namespace

// The environment has to be complete before the first open, since GLib reads and keeps parts of it
// on first use. The working directory is changed last, when all paths have been created.
void TestXdgShell::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path();
    QDir root(m_root);
    for (const char *sub : {"data/applications", "config", "etc", "bin", "home", "cwd/folder"})
        QVERIFY(root.mkpath(QString::fromLatin1(sub)));

    // Before GIO first looks: a private tree of desktop folders whose only
    // handler is the recorder, no session bus, no VFS daemon.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root + QLatin1String("/data")));
    // The system's MIME database, but none of the system's programs.
    QVERIFY(root.mkpath(QStringLiteral("share")));
    // Needed to tell types by name and content, for example that notes.txt is text/plain, which
    // the handler below is registered for.
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), m_root + QLatin1String("/share/mime")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root + QLatin1String("/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root + QLatin1String("/config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root + QLatin1String("/etc")));
    qputenv("GIO_USE_VFS", "local");
    // The address names a socket that does not exist, so connecting fails instead of reaching the
    // session bus of whoever runs the tests.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QLatin1String("unix:path=") + m_root + QLatin1String("/no-bus")));
    qunsetenv("DISPLAY");
    // "~" in the test rows stands for this folder: "~/rec" becomes the link home/rec made below.
    qputenv("HOME", QFile::encodeName(m_root + QLatin1String("/home")));
    // Our bin folder comes first so that its links win over installed programs of the same name;
    // the rest of PATH stays usable.
    qputenv("PATH", QFile::encodeName(m_root + QLatin1String("/bin:")) + qgetenv("PATH"));

    // %u passes one file or address for each start, which is why defaultHandler expects exactly
    // one argument. The invented tavolintest scheme cannot clash with a handler in real use.
    writeFile(m_root + QLatin1String("/data/applications/tavolin-test-handler.desktop"),
              "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" +
                  QFile::encodeName(E2E::Recorder::path()) +
                  " %u\nMimeType=text/plain;inode/directory;x-scheme-handler/tavolintest;\n"
                  "NoDisplay=true\n",
              readWrite);
    // Names the handler as the default for the three types, so that the choice does not hang on
    // the order in which applications are found.
    writeFile(m_root + QLatin1String("/config/mimeapps.list"),
              "[Default Applications]\ntext/plain=tavolin-test-handler.desktop\n"
              "inode/directory=tavolin-test-handler.desktop\n"
              "x-scheme-handler/tavolintest=tavolin-test-handler.desktop\n",
              readWrite);

    // Links rather than copies: the recorder runs under another name, and the tests can tell by
    // the recorded program name how it was started.
    QVERIFY(QFile::link(E2E::Recorder::path(), m_root + QLatin1String("/bin/tavolin-recorder")));
    QVERIFY(QFile::link(E2E::Recorder::path(), m_root + QLatin1String("/home/rec")));
    // The first counterparts of two Windows tools, so no real one is started.
    QVERIFY(QFile::link(E2E::Recorder::path(), m_root + QLatin1String("/bin/gnome-calculator")));
    QVERIFY(QFile::link(E2E::Recorder::path(), m_root + QLatin1String("/bin/lowriter")));
    writeFile(m_root + QLatin1String("/cwd/notes.txt"), "plain text\n", readWrite);
    writeFile(m_root + QLatin1String("/cwd/a file.txt"), "plain text\n", readWrite);
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end.
    writeFile(m_root + QLatin1String("/cwd/blob.tavolinunknown"),
              QByteArray("\x7f\x01\x02\x00\xff", 5), readWrite);
    // The file exists and may be executed, but its interpreter does not exist, so the failure
    // shows up no earlier than at the exec itself.
    writeFile(m_root + QLatin1String("/cwd/broken"), "#!/nonexistent/interpreter\n", executable);
    // Desktop entries of the user's applications folder, each starting the recorder.
    const QByteArray recorder = QFile::encodeName(E2E::Recorder::path());
    // Pairs of a name and the keys that differ between entries. The last three are meant to be
    // refused and serve cannotOpen; the others must start the recorder.
    const QList<std::pair<const char *, QByteArray>> entries{
        {"files", "Exec=" + recorder + " --files %F\n"},
        {"file", "Exec=tavolin-recorder --one %f\n"},
        {"uris", "Exec=tavolin-recorder --uris %U\n"},
        {"plain", "Exec=tavolin-recorder 'fixed arg' \"two words\"\n"},
        {"quiet", "Exec=tavolin-recorder quiet\nNoDisplay=true\n"},
        {"tryexec", "Exec=tavolin-recorder t\nTryExec=tavolin-recorder\n"},
        {"hidden", "Exec=tavolin-recorder\nHidden=true\n"},
        {"tryexec-missing", "Exec=tavolin-recorder\nTryExec=tavolin-no-such-program\n"},
        {"exec-missing", "Exec=tavolin-no-such-program %U\n"},
    };
    // "files" becomes tavolin-entry-files.desktop with the visible name "Entry files"; the shared
    // keys are added here.
    for (const auto &[name, keys] : entries)
        writeFile(m_root + QLatin1String("/data/applications/tavolin-entry-") +
                      QLatin1String(name) + QLatin1String(".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Entry " + QByteArray(name) + "\n" + keys,
                  readWrite);

    m_oldCwd = QDir::currentPath();
    // Relative names such as "notes.txt" and "./broken" in the rows are resolved against this
    // folder.
    QVERIFY(QDir::setCurrent(m_root + QLatin1String("/cwd")));
}

void TestXdgShell::cleanupTestCase()
{
    // Leaves the temporary tree before m_dir removes it.
    QDir::setCurrent(m_oldCwd);
}

void TestXdgShell::init()
{
    // Runs before each data row. cannotOpen counts exactly one message, and the other tests none,
    // so a box left from an earlier row would spoil them.
    m_dialogs.messages.clear();
}

void TestXdgShell::argumentsArriveAsTyped_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<QStringList>("args");
    auto s = [](const char *text) { return QString::fromUtf8(text); };

    QTest::newRow("no parameters") << s("@REC@") << s("") << s("@REC@") << QStringList();
    // Splitting happens at blanks and quotes alone, so "a;touch" stays one word. Had a shell read
    // the line, the pwned files would appear in the working directory.
    QTest::newRow("shell operators stay text")
        << s("@REC@") << s("a;touch @TMP@/cwd/pwned1 && b | c > @TMP@/cwd/pwned2") << s("@REC@")
        << QStringList{s("a;touch"), s("@TMP@/cwd/pwned1"), s("&&"), s("b"), s("|"), s("c"),
                       s(">"),       s("@TMP@/cwd/pwned2")};
    // A dollar sign or backquote has no meaning here; "$(touch" and the path with its closing
    // parenthesis are two ordinary words.
    QTest::newRow("substitutions are not run")
        << s("@REC@") << s("$(touch @TMP@/cwd/pwned3) `touch @TMP@/cwd/pwned4` $HOME ${PATH}")
        << s("@REC@") << QStringList{s("$(touch"), s("@TMP@/cwd/pwned3)"),
                                     s("`touch"),  s("@TMP@/cwd/pwned4`"),
                                     s("$HOME"),   s("${PATH}")};
    // The working directory holds notes.txt and "a file.txt", so an expanded "*.txt" would be
    // noticed.
    QTest::newRow("globs are not expanded") << s("@REC@") << s("* *.txt ? [a-z]*") << s("@REC@")
                                            << QStringList{s("*"), s("*.txt"), s("?"), s("[a-z]*")};
    QTest::newRow("quotes and blanks")
        << s("@REC@") << s(R"(  "two words"  'single $(x)' "it's" '' "a\"b" back\ slash  )")
        << s("@REC@") << QStringList{s("two words"), s("single $(x)"), s("it's"),
                                     s(""),          s("a\"b"),        s("back slash")};
    // In parameters of a program "~/x" is passed on untouched, whereas in the name of the program
    // "~" is replaced, as the row "program under home" shows.
    QTest::newRow("hash and tilde are text") << s("@REC@") << s("issue #5 ~ ~/x") << s("@REC@")
                                             << QStringList{s("issue"), s("#5"), s("~"), s("~/x")};
    QTest::newRow("non-ASCII") << s("@REC@") << s("żółw 'Ünï code'") << s("@REC@")
                               << QStringList{s("żółw"), s("Ünï code")};
    // The program sees the name as it was typed, not the path at which it was found.
    QTest::newRow("name on PATH") << s("tavolin-recorder") << s("x 'y z'") << s("tavolin-recorder")
                                  << QStringList{s("x"), s("y z")};
    QTest::newRow("program under home")
        << s("~/rec") << s("1") << s("@TMP@/home/rec") << QStringList{s("1")};
    // The upper-case spelling shows that the case of a Windows tool's name does not matter.
    QTest::newRow("Windows tool") << s("CALC.exe") << s("") << s("gnome-calculator")
                                  << QStringList();
    QTest::newRow("Windows tool with parameters")
        << s("winword.exe") << s("'my letter.odt'") << s("lowriter")
        << QStringList{s("my letter.odt")};
    QTest::newRow("quoted program name")
        << s("\"@REC@\"") << s("q") << s("@REC@") << QStringList{s("q")};
}

void TestXdgShell::argumentsArriveAsTyped()
{
    QFETCH(QString, file);
    QFETCH(QString, params);
    QFETCH(QString, argv0);
    QFETCH(QStringList, args);

    const QString out = nextRecord();
    m_shell.open(fill(file), fill(params), Shell::ShowMode::Normal);
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.value(0).text));
    const E2E::Record record = waitForRecord(out);
    QVERIFY(record.pid != 0);
    QStringList expected;
    for (const QString &a : std::as_const(args))
        expected.append(fill(a));
    QCOMPARE(record.program, fill(argv0));
    QCOMPARE(record.arguments, expected);
    // The names are relative, and the working directory is the same @TMP@/cwd in which the rows
    // would have created them.
    for (const char *name : {"pwned1", "pwned2", "pwned3", "pwned4"})
        QVERIFY2(!QFile::exists(QLatin1String(name)), name);
}

void TestXdgShell::programIsDetached()
{
    // A descriptor of ours that is not close-on-exec must not reach the program.
    const QByteArray marker = QFile::encodeName(m_root + QLatin1String("/marker"));
    // Opened without O_CLOEXEC on purpose: a plain fork and exec would hand this descriptor on.
    const int fd = ::open(marker.constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    // Neither must a blocked or an ignored signal of ours.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    QCOMPARE(::sigprocmask(SIG_BLOCK, &blocked, &before), 0);
    // An ignored signal stays ignored across exec, unlike one with a handler, which falls back to
    // its default action.
    const auto oldUsr2 = std::signal(SIGUSR2, SIG_IGN);
    const QString out = nextRecord();
    // The hidden mode is accepted and changes nothing here.
    m_shell.open(E2E::Recorder::path(), QStringLiteral("x"), Shell::ShowMode::Hidden);
    // Both signal settings are put back before the first check that could leave the test,
    // otherwise a failure would carry them into the tests that follow.
    std::signal(SIGUSR2, oldUsr2);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    const E2E::Record record = waitForRecord(out);
    ::close(fd);
    QVERIFY(m_dialogs.messages.isEmpty());
    QCOMPARE(record.arguments, QStringList{QStringLiteral("x")});
    verifyDetached(record); // the marker included
    // verifyDetached can only end itself, so without this the checks below would run on a record
    // already known to be wrong.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(record.cwd, QDir::currentPath());
    QCOMPARE(record.blockedSignals, QStringLiteral("0000000000000000"));
    // glibc's posix_spawn leaves its two own signals (32 and 33, below
    // SIGRTMIN, which no program reaches through glibc) ignored; every other
    // signal has its default action.
    bool hex = false;
    const quint64 ignored = record.ignoredSignals.toULongLong(&hex, 16);
    QVERIFY2(hex, qPrintable(record.ignoredSignals));
    // Signal n is bit n-1 of the mask, so 32 and 33 are bits 31 and 32. Clearing these two must
    // leave zero; an inherited SIGUSR2, ignored above, would remain as a set bit.
    QCOMPARE(ignored & ~((quint64(1) << 31) | (quint64(1) << 32)), quint64(0));
}

void TestXdgShell::endedProgramsAreReaped()
{
    QList<QString> outs;
    for (int i = 0; i < 3; ++i) {
        // All three are started before any record is awaited, so each needs a folder of its own,
        // and reaping has to cope with several children at once.
        outs.append(nextRecord());
        m_shell.open(E2E::Recorder::path(), QString::number(i), Shell::ShowMode::Normal);
    }
    QList<qint64> pids;
    for (const QString &out : std::as_const(outs)) {
        const E2E::Record record = waitForRecord(out);
        QCOMPARE(record.parentPid, qint64(::getpid()));
        pids.append(record.pid);
    }
    // Each ends right after its record; the event loop reaps it.
    QTRY_VERIFY2_WITH_TIMEOUT(zombieChildren().isEmpty(),
                              qPrintable(QStringLiteral("zombies %1, started %2")
                                             .arg(QString::number(zombieChildren().size()),
                                                  QString::number(pids.size()))),
                              10000);
    // A zombie keeps its folder in /proc until it is reaped, so the folder's absence shows that
    // the process is entirely gone.
    for (const qint64 pid : std::as_const(pids))
        QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    QVERIFY(m_dialogs.messages.isEmpty());
}

void TestXdgShell::scriptWithoutInterpreterLine()
{
    // A script that names no interpreter is run by /bin/sh, as execvp runs it.
    const QString script = m_root + QLatin1String("/cwd/no-interpreter-line");
    // exec puts the recorder in the place of the shell, and "$@" in quotes keeps 'b c' as one
    // argument. "$0" is passed on to show under which path the script was run.
    writeFile(script, "exec '" + QFile::encodeName(E2E::Recorder::path()) + "' \"$0\" \"$@\"\n",
              executable);
    const QString out = nextRecord();
    m_shell.open(QStringLiteral("./no-interpreter-line"), QStringLiteral("a 'b c'"),
                 Shell::ShowMode::Normal);
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.value(0).text));
    const E2E::Record record = waitForRecord(out);
    QCOMPARE(record.program, E2E::Recorder::path());
    // The script was opened as "./no-interpreter-line", yet its "$0" is expected to be the
    // absolute path.
    QCOMPARE(record.arguments, (QStringList{script, QStringLiteral("a"), QStringLiteral("b c")}));
}

void TestXdgShell::defaultHandler_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("target"); // what the handler is given; "@..." a path, as its address

    QTest::newRow("document") << QStringLiteral("notes.txt") << QStringLiteral("-x 'unused")
                              << QStringLiteral("@TMP@/cwd/notes.txt");
    QTest::newRow("document with a blank") << QStringLiteral("@TMP@/cwd/a file.txt") << QString()
                                           << QStringLiteral("@TMP@/cwd/a file.txt");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("y")
                            << QStringLiteral("@TMP@/cwd/folder");
    QTest::newRow("address") << QStringLiteral("tavolintest:hello?a=b") << QStringLiteral("z")
                             << QStringLiteral("tavolintest:hello?a=b");
    // Here the parameter is the thing to open: the handler must get the folder, not the name
    // explorer.exe.
    QTest::newRow("explorer.exe with a folder")
        << QStringLiteral("explorer.exe") << QStringLiteral("@TMP@/cwd/folder")
        << QStringLiteral("@TMP@/cwd/folder");
}

void TestXdgShell::defaultHandler()
{
    QFETCH(QString, file);
    QFETCH(QString, params);
    QFETCH(QString, target);

    const QString out = nextRecord();
    m_shell.open(fill(file), fill(params), Shell::ShowMode::Normal);
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.value(0).text));
    const E2E::Record record = waitForRecord(out);
    QVERIFY(record.pid != 0);
    // The handler gets the one file or address, never the parameters. A
    // local file may come as its path or as its address.
    QCOMPARE(record.arguments.size(), 1);
    const QString given = record.arguments.at(0);
    // The unexpanded target is tested: a leading "@" means a path, which may come in two forms,
    // and anything else must match exactly.
    if (target.startsWith(u'@')) {
        const QString path = fill(target);
        QVERIFY2(given == path || QUrl(given).toLocalFile() == path, qPrintable(given));
    } else {
        QCOMPARE(given, target);
    }
}

// What the desktop's handler starts is detached as the programs we spawn are.
void TestXdgShell::handlerIsDetached()
{
    const QByteArray marker = QFile::encodeName(m_root + QLatin1String("/marker-handler"));
    const int fd = ::open(marker.constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // The handler would inherit this mask unless it is reset on the way; it is put back right
    // after open.
    QCOMPARE(::sigprocmask(SIG_BLOCK, &blocked, &before), 0);
    const QString out = nextRecord();
    m_shell.open(QStringLiteral("notes.txt"), QString(), Shell::ShowMode::Normal);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    const E2E::Record record = waitForRecord(out);
    ::close(fd);
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.value(0).text));
    verifyDetached(record); // the marker included
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(record.blockedSignals, QStringLiteral("0000000000000000"));
    // Stricter than in programIsDetached: no signal at all may be ignored, not even 32 and 33.
    QCOMPARE(record.ignoredSignals, QStringLiteral("0000000000000000"));
    QTRY_VERIFY_WITH_TIMEOUT(zombieChildren().isEmpty(), 10000);
}

void TestXdgShell::desktopEntryStartsItsApplication_data()
{
    // In the user's applications folder; "=name": given by its file name alone.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("params");
    // "@..." a path (GIO gives a local file as its path, for %u and %U too)
    QTest::addColumn<QStringList>("args");
    auto s = [](const char *text) { return QString::fromUtf8(text); };

    // Parameters are treated as documents here: they are split as usual, then relative names
    // become absolute paths.
    QTest::newRow("files") << s("files") << s("notes.txt 'a file.txt'")
                           << QStringList{s("--files"), s("@TMP@/cwd/notes.txt"),
                                          s("@TMP@/cwd/a file.txt")};
    // With no documents %F vanishes and does not leave an empty argument behind.
    QTest::newRow("no parameters") << s("files") << s("") << QStringList{s("--files")};
    // Unlike the parameters of a program, a document given to an entry has its "~" replaced by the
    // home folder.
    QTest::newRow("one file") << s("file") << s("~/rec")
                              << QStringList{s("--one"), s("@TMP@/home/rec")};
    // A web address passes unchanged, while the file name beside it becomes a path.
    QTest::newRow("addresses") << s("uris") << s("https://example.org/a?b=c notes.txt")
                               << QStringList{s("--uris"), s("https://example.org/a?b=c"),
                                              s("@TMP@/cwd/notes.txt")};
    QTest::newRow("fixed arguments")
        << s("plain") << s("") << QStringList{s("fixed arg"), s("two words")};
    // NoDisplay just keeps an entry out of menus, so it must still start; Hidden, tested in
    // cannotOpen, means deleted.
    QTest::newRow("hidden from menus") << s("quiet") << s("") << QStringList{s("quiet")};
    QTest::newRow("TryExec there") << s("tryexec") << s("") << QStringList{s("t")};
    // Named by its file name alone, it is found in the applications folders.
    QTest::newRow("by its file name") << s("=tavolin-entry-plain.desktop") << s("")
                                      << QStringList{s("fixed arg"), s("two words")};
}

void TestXdgShell::desktopEntryStartsItsApplication()
{
    QFETCH(QString, entry);
    QFETCH(QString, params);
    QFETCH(QStringList, args);

    const QString out = nextRecord();
    const QString folder = m_root + QLatin1String("/data/applications/");
    // "=tavolin-entry-plain.desktop" loses its "=" and is opened by that bare name, while "plain"
    // becomes the full path in the applications folder.
    const QString file = entry.startsWith(u'=') ? entry.mid(1)
                                                : folder + QLatin1String("tavolin-entry-") + entry +
                                                      QLatin1String(".desktop");
    m_shell.open(file, params, Shell::ShowMode::Normal);
    QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.messages.value(0).text));
    const E2E::Record record = waitForRecord(out);
    QVERIFY(record.pid != 0);
    QStringList expected;
    for (const QString &a : std::as_const(args))
        expected.append(fill(a));
    QCOMPARE(record.arguments, expected);
    verifyDetached(record); // like every program we start
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(zombieChildren().isEmpty(), 10000);
}

void TestXdgShell::cannotOpen_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("params");
    // A part of the expected message. An empty reason is contained in any text, so for such a row
    // the length check in the test does the work.
    QTest::addColumn<QString>("reason");

    QTest::newRow("unbalanced quote")
        << QStringLiteral("@REC@") << QStringLiteral("a \"b") << QStringLiteral("cannot be split");
    QTest::newRow("missing file") << QStringLiteral("@TMP@/cwd/nothing") << QString()
                                  << QStringLiteral("No such file");
    QTest::newRow("missing program") << QStringLiteral("no-such-program-here") << QString()
                                     << QStringLiteral("no program of that name");
    QTest::newRow("empty name") << QString() << QString() << QStringLiteral("nothing to open");
    QTest::newRow("exec fails") << QStringLiteral("./broken") << QString()
                                << QStringLiteral("Failed to execute");
    QTest::newRow("address nothing handles")
        << QStringLiteral("tavolinnohandler:x") << QString()
        << QStringLiteral("No program is set to open \"tavolinnohandler:\" addresses.");
    // The type has no handler, and the wording is left open: the row asks just for some reason
    // after the first line.
    QTest::newRow("document nothing handles")
        << QStringLiteral("blob.tavolinunknown") << QString() << QString();
    QTest::newRow("deleted desktop entry")
        << QStringLiteral("@TMP@/data/applications/tavolin-entry-hidden.desktop") << QString()
        << QStringLiteral("marked as deleted");
    QTest::newRow("desktop entry whose TryExec is missing")
        << QStringLiteral("@TMP@/data/applications/tavolin-entry-tryexec-missing.desktop")
        << QString() << QStringLiteral("\"tavolin-no-such-program\" (TryExec), is not installed");
    // Without a TryExec key the program named in Exec is itself looked for, and the message names
    // it.
    QTest::newRow("desktop entry whose program is missing")
        << QStringLiteral("@TMP@/data/applications/tavolin-entry-exec-missing.desktop")
        << QStringLiteral("x") << QStringLiteral("\"tavolin-no-such-program\", is not installed");
}

void TestXdgShell::cannotOpen()
{
    QFETCH(QString, file);
    QFETCH(QString, params);
    QFETCH(QString, reason);

    const QString bad = nextRecord();
    m_shell.open(fill(file), fill(params), Shell::ShowMode::Normal);
    // No event loop runs between open and this check, so the box must have been shown by the time
    // open returns, and just once.
    QCOMPARE(m_dialogs.messages.size(), 1);
    const FakeDialogs::Message &box = m_dialogs.messages.first();
    QCOMPARE(box.caption, QStringLiteral("Tavolin"));
    QCOMPARE(box.icon, Dialogs::Icon::Error);
    QCOMPARE(box.buttons, QList<Dialogs::Button>{Dialogs::Button::Ok});
    QVERIFY2(box.text.startsWith(u'"' + fill(file) + QLatin1String("\" cannot be opened.\n")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    // The first line without a name is 21 characters long, so for the name "x" the text must be
    // longer than 22: some explanation has to follow.
    QVERIFY(box.text.size() >
            QStringLiteral("\"\" cannot be opened.\n").size() + fill(file).size());

    // Nothing was started: a start made after it has recorded, this one not.
    const QString good = nextRecord();
    m_shell.open(E2E::Recorder::path(), QString(), Shell::ShowMode::Normal);
    QVERIFY(waitForRecord(good).pid != 0);
    // A folder without any record reads as an empty list, which is the expected result for the
    // refused start.
    QVERIFY(E2E::Recorder::read(bad).isEmpty());
}

// Needs no display, but still creates the application object whose event loop the timed waits and
// the reaping depend on.
QTEST_GUILESS_MAIN(TestXdgShell)
#include "tst_xdgshell.moc"
