// The autostart entry and the settings path under the XDG config folder.
#include "AutostartStore.h"
#include "SettingsPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Undoes the string escapes of a value the way a desktop reads it; an error
// text in *error for an escape the format does not have.
QString unescapeString(const QString &value, QString *error)
{
    // *error is written on failure only, so callers pass it in empty.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\') {
            unescaped += c;
            continue;
        }
        // Steps onto the character after the backslash; a value that ends in a backslash has none.
        if (++i == value.size()) {
            *error = u"trailing backslash"_s;
            return {};
        }
        switch (value[i].unicode()) {
        case 's':
            unescaped += u' ';
            break;
        case 'n':
            unescaped += u'\n';
            break;
        case 't':
            unescaped += u'\t';
            break;
        case 'r':
            unescaped += u'\r';
            break;
        case '\\':
            unescaped += u'\\';
            break;
        // A backslash before a double quote lands here too: that escape belongs to the quoting of
        // arguments, so the file has to hold two backslashes and the quote. This function makes
        // one backslash and the quote of it, and parseExec then the quote alone.
        default:
            *error = u"unknown string escape"_s;
            return {};
        }
    }
    return unescaped;
}

// Undoes an Exec value the way a desktop reads it: the string escapes first,
// then the quoting of arguments, then "%%". Answers the arguments, or an
// error text in *error for what the format does not allow.
QStringList parseExec(const QString &value, QString *error)
{
    // The order matters: a single backslash inside a quoted argument stands as four in the file,
    // becomes two here and one in the quote loop below.
    const QString unescaped = unescapeString(value, error);
    // An old text left in *error by the caller would be taken for a failure here.
    if (!error->isEmpty())
        return {};
    // What may not stand bare in an argument. The percent sign is not among them, so a path with
    // "%%" needs no quotes.
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    QStringList args;
    qsizetype i = 0;
    while (i < unescaped.size()) {
        // Runs of blanks make no empty arguments; only a written pair of quotes does.
        if (unescaped[i] == u' ') {
            ++i;
            continue;
        }
        QString arg;
        // Quotes count only at the start of an argument; one in the middle of a bare word is
        // refused as reserved.
        if (unescaped[i] == u'"') {
            // Starts behind the opening quote and has no end condition of its own, so that running
            // out of text is reported as an unclosed quote instead of ending the argument.
            for (++i;; ++i) {
                if (i == unescaped.size()) {
                    *error = u"unclosed quote"_s;
                    return {};
                }
                const QChar c = unescaped[i];
                if (c == u'"')
                    break;
                if (c == u'\\') {
                    if (i + 1 == unescaped.size() || !u"\"`$\\"_s.contains(unescaped[i + 1])) {
                        *error = u"bad escape in quotes"_s;
                        return {};
                    }
                    // Takes the escaped character as it is, so an escaped quote does not end the
                    // argument; the loop's own step then moves past it.
                    arg += unescaped[++i];
                    continue;
                }
                if (c == u'`' || c == u'$') {
                    *error = u"unescaped ` or $ in quotes"_s;
                    return {};
                }
                arg += c;
            }
            ++i;
        } else {
            for (; i < unescaped.size() && unescaped[i] != u' '; ++i) {
                if (reserved.contains(unescaped[i])) {
                    *error = u"reserved character outside quotes"_s;
                    return {};
                }
                arg += unescaped[i];
            }
        }
        // Done on the finished argument, so quoted and bare ones are treated alike: "100 %%f"
        // becomes "100 %f".
        QString plain;
        for (qsizetype k = 0; k < arg.size(); ++k) {
            // A single percent sign, also one at the very end, is an error: the desktop would put
            // something else in its place, and the program's path must come through unchanged.
            if (arg[k] == u'%') {
                if (k + 1 < arg.size() && arg[k + 1] == u'%') {
                    plain += u'%';
                    ++k;
                    continue;
                }
                *error = u"field code"_s;
                return {};
            }
            plain += arg[k];
        }
        args.append(plain);
    }
    return args;
}

// Gives the first line that starts with the key and "=", whatever group it is in, or a null
// string. The "=" must follow directly, and asking for "Exec" does not find "TryExec=" because the
// match is at the start of the line.
QString keyValue(const QByteArray &content, const QByteArray &key)
{
    for (const QByteArray &line : content.split('\n'))
        if (line.startsWith(QByteArray(key + '=')))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

// Replaces what the file held, but creates no folders: with the parent missing, the open fails and
// the answer is false.
bool writeAll(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

// The tests work in temporary folders of their own. Only paths() changes the environment of the
// process, and it puts it back before its first check.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void execQuoting_data();
    void execQuoting();
    void isSet_data();
    void isSet();
    void enableAndDisable();
    void writeFailures();
    void removeFailure();
    void paths_data();
    void paths();
};

// The second column tells whether the Exec value must begin with a double quote.
void TestAutostart::execQuoting_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("quoted");

    QTest::newRow("plain") << u"/usr/bin/tavolin"_s << false;
    QTest::newRow("blank") << u"/opt/My Apps/tavolin"_s << true;
    QTest::newRow("double quote") << u"/opt/say \"hi\"/tavolin"_s << true;
    QTest::newRow("single quote") << u"/home/u/it's/tavolin"_s << true;
    QTest::newRow("dollar") << u"/opt/$HOME/tavolin"_s << true;
    QTest::newRow("backslash") << u"/opt/back\\slash/tavolin"_s << true;
    QTest::newRow("backtick") << u"/opt/`id`/tavolin"_s << true;
    // Needs doubling but no quotes: the value is /opt/100%%/tavolin.
    QTest::newRow("percent") << u"/opt/100%/tavolin"_s << false;
    // Left single, the "%f" in this folder name would be read as a field code.
    QTest::newRow("percent and blank") << u"/opt/100 %f/tavolin"_s << true;
    QTest::newRow("shell characters") << u"/opt/a;b&c|d(e)*?#~<>/tavolin"_s << true;
    // A raw newline would cut the value in two, as keyValue reads line by line; it has to be
    // written as an escape.
    QTest::newRow("tab and newline") << u"/opt/a\tb\nc/tavolin"_s << true;
    // The blank calls for the quotes here, not the letters; those check that the value is written
    // as UTF-8.
    QTest::newRow("non-ASCII") << u"/opt/Прога ü/tavolin"_s << true;
}

// A round trip: the value the store makes is undone by the parser above, written independently of
// the store, and must give the program's path again.
void TestAutostart::execQuoting()
{
    QFETCH(QString, program);
    QFETCH(bool, quoted);

    QTemporaryDir dir;
    const AutostartStore store(dir.filePath(u"autostart/Tavolin.desktop"_s), program);
    const QByteArray content = store.entryContent();
    const QString exec = keyValue(content, "Exec");
    QCOMPARE(exec, AutostartStore::execValue(program));
    QCOMPARE(exec.startsWith(u'"'), quoted);
    QString error;
    const QStringList args = parseExec(exec, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error + u": "_s + exec));
    // Exactly one argument: without quotes, "/opt/My Apps/tavolin" would come back as two.
    QCOMPARE(args, QStringList{program});
    // TryExec names the same program, as a plain string: a desktop skips the
    // entry once that file is gone.
    const QString tryExec = keyValue(content, "TryExec");
    // Only the string escapes are undone here, no quotes and no "%%", so a percent sign has to
    // stand single in TryExec although it is doubled in Exec.
    QCOMPARE(unescapeString(tryExec, &error), program);
    QVERIFY2(error.isEmpty(), qPrintable(error + u": "_s + tryExec));

    QString reason;
    QVERIFY2(store.setEnabled(true, &reason), qPrintable(reason));
    QFile written(store.entryPath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    // content was taken before the file existed, so this ties what entryContent answers to what
    // setEnabled writes.
    QCOMPARE(written.readAll(), content);
    QVERIFY(store.isSet());

    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    // An extra check where the tool is installed; without it the row still passes on the checks
    // above.
    if (!validator.isEmpty()) {
        QProcess p;
        p.start(validator, {store.entryPath()});
        QVERIFY(p.waitForFinished());
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        QVERIFY2(p.exitCode() == 0 && !out.contains("error"), out.constData());
    }
}

void TestAutostart::isSet_data()
{
    QTest::addColumn<QByteArray>("content"); // "<none>": no file, "<folder>": a folder
    QTest::addColumn<bool>("set");
    QTest::addColumn<bool>("invalid");

    // Has no Exec, so the rows add their own and the bare head serves as the row without one.
    const QByteArray head("[Desktop Entry]\nType=Application\nName=Tavolin\n");
    QTest::newRow("no entry") << QByteArray("<none>") << false << false;
    QTest::newRow("entry") << head + "Exec=/usr/bin/tavolin\n" << true << false;
    QTest::newRow("CR LF and blanks around =")
        << QByteArray("[Desktop Entry]\r\nExec = /usr/bin/tavolin\r\n") << true << false;
    QTest::newRow("hidden") << head + "Exec=/x\nHidden=true\n" << false << false;
    QTest::newRow("not hidden") << head + "Exec=/x\nHidden=false\n" << true << false;
    // Hidden counts only in the [Desktop Entry] group; the same key under an action leaves the
    // entry set.
    QTest::newRow("Hidden of another group") << head + "Exec=/x\n[Desktop Action a]\nHidden=true\n"
                                             << true << false;
    QTest::newRow("empty Exec") << head + "Exec=\n" << false << false;
    QTest::newRow("blank Exec") << head + "Exec=   \n" << false << false;
    QTest::newRow("no Exec") << head << false << false;
    QTest::newRow("Exec of another group only")
        << QByteArray("[Other]\nExec=/x\n[Desktop Entry]\nName=T\n") << false << false;
    QTest::newRow("comments and other groups first")
        << QByteArray("# c\n[Other]\nk=v\n[Desktop Entry]\nExec=/x\n") << true << false;
    // An empty file is just not set, while text ahead of the first group, as in the next row, is
    // reported as invalid.
    QTest::newRow("empty file") << QByteArray() << false << false;
    QTest::newRow("text that is no desktop entry")
        << QByteArray("hello\nExec=/x\n") << false << true;
    // The length is given because the bytes hold NULs: without it the array would end after 7 of
    // the 10. The literal is split after \x7F since the E that follows is a hex digit and would be
    // read as part of the escape.
    QTest::newRow("binary") << QByteArray("\x7F"
                                          "ELF\x02\x01\x01\0\0\0",
                                          10)
                            << false << true;
    QTest::newRow("a folder") << QByteArray("<folder>") << false << true;
}

void TestAutostart::isSet()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, set);
    QFETCH(bool, invalid);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tavolin.desktop"_s);
    // Turns the two marker values into a folder or no file; other content is written as it stands.
    if (content == "<folder>")
        QVERIFY(QDir().mkdir(path));
    else if (content != "<none>")
        QVERIFY(writeAll(path, content));
    const AutostartStore store(path, u"/usr/bin/tavolin"_s);
    // A text set beforehand shows that isSet writes to the error for invalid entries only, and
    // leaves it alone for one that is merely absent, hidden or without a command.
    QString error = u"untouched"_s;
    QCOMPARE(store.isSet(&error), set);
    QCOMPARE(error, invalid ? u"Invalid data type for 'Tavolin'"_s : u"untouched"_s);
}

void TestAutostart::enableAndDisable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config/autostart/Tavolin.desktop"_s);
    const AutostartStore store(path, u"/opt/Tavolin 2/tavolin"_s);
    QVERIFY(!store.isSet());
    QString error;
    QVERIFY(store.setEnabled(false, &error));                    // nothing to remove is fine
    QVERIFY2(store.setEnabled(true, &error), qPrintable(error)); // creates the folders
    QVERIFY(store.isSet());
    const QByteArray content = store.entryContent();
    // "Comment=" goes without a line end because only the key is required, not a certain text.
    for (const char *line : {"[Desktop Entry]\n", "Type=Application\n", "Name=Tavolin\n",
                             "X-GNOME-Autostart-enabled=true\n", "Icon=tavolin\n", "Comment="})
        QVERIFY2(content.contains(line), line);
    // The loop above would accept the group header anywhere; it has to come first.
    QVERIFY(content.startsWith("[Desktop Entry]\n"));

    // Another copy's entry is replaced by this one's.
    QVERIFY(writeAll(path, "[Desktop Entry]\nExec=/old/place/tavolin\nHidden=true\n"));
    // Hidden=true makes the entry count as off though the file exists, so enabling must rewrite it
    // and may not stop at finding a file.
    QVERIFY(!store.isSet());
    QVERIFY(store.setEnabled(true, &error));
    QVERIFY(store.isSet());
    // Hidden files are listed too, so a temporary file left by the write would be found.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"Tavolin.desktop"_s});

    QVERIFY(store.setEnabled(false, &error));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!store.isSet());
}

void TestAutostart::writeFailures()
{
    QTemporaryDir dir;
    // The autostart "folder" is a file: the folder cannot be created.
    QVERIFY(writeAll(dir.filePath(u"autostart"_s), "x"));
    const QString blocked = dir.filePath(u"autostart/Tavolin.desktop"_s);
    QString error;
    // The error carries the system's reason, here that a part of the path is no directory.
    QVERIFY(!AutostartStore(blocked, u"/usr/bin/tavolin"_s).setEnabled(true, &error));
    QCOMPARE(error, u"Unable to write to %1: Not a directory."_s.arg(blocked));

    // A read-only autostart folder (as an ordinary user: root writes anyway).
    const QString folder = dir.filePath(u"ro"_s);
    QVERIFY(QDir().mkdir(folder));
    // One hex digit each for owner, user, group and others, so this is rwxr-xr-x. QTemporaryDir
    // lets only its owner in, and a child that has given up root would be stopped here instead of
    // at the read-only folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x5555)));
    const QString path = folder + u"/Tavolin.desktop"_s;
    // Giving up root cannot be undone, so it happens in a child; the parent keeps its rights for
    // the cleanup.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: after setuid the process may no longer change it. Exit code 100
        // tells that root could not be given up.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        QString reason;
        const bool ok = AutostartStore(path, u"/usr/bin/tavolin"_s).setEnabled(true, &reason);
        // 0 is the expected refusal with the right text, 1 a write that went through, 2 another
        // text. _exit skips the exit handlers and buffered output the child shares with the
        // parent's test run.
        _exit(ok ? 1 : reason == u"Unable to write to %1: Permission denied."_s.arg(path) ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Before the checks, because a failed one returns at once and the temporary folder must still
    // be removable with whatever is in it.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7700));
    // The exit code means something only if the child ended by itself and not by a signal.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // A refused write leaves nothing behind, no partial file either.
    QVERIFY(QDir(folder).isEmpty());
}

void TestAutostart::removeFailure()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tavolin.desktop"_s);
    QVERIFY(QDir().mkdir(path));
    QVERIFY(writeAll(path + u"/inside"_s, "x")); // a folder that cannot be removed as a file
    QString error;
    // A missing entry is fine to disable, as enableAndDisable shows; here something still stands
    // at the path afterwards, so it must be an error.
    QVERIFY(!AutostartStore(path, u"/usr/bin/tavolin"_s).setEnabled(false, &error));
    QCOMPARE(error, u"Unable to remove %1."_s.arg(path));
}

void TestAutostart::paths_data()
{
    // A "~" in either column is replaced by the temporary home, whose path is not known until the
    // row runs.
    QTest::addColumn<QString>("xdgConfigHome"); // "<unset>" to unset
    QTest::addColumn<QString>("expectedBase");  // relative to the fake home, or absolute

    QTest::newRow("unset") << u"<unset>"_s << u"~/.config"_s;
    // Set but empty, which must give the same folder as not set at all.
    QTest::newRow("empty") << QString() << u"~/.config"_s;
    QTest::newRow("relative is ignored") << u"rel/conf"_s << u"~/.config"_s;
    QTest::newRow("absolute") << u"~/xdg conf"_s << u"~/xdg conf"_s;
}

void TestAutostart::paths()
{
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, expectedBase);

    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    // Asked separately because qgetenv answers an empty array both for an unset variable and for
    // an empty one, and the two are restored differently.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    xdgConfigHome.replace(u"~"_s, home.path());
    if (xdgConfigHome == u"<unset>")
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdgConfigHome));
    const QString base = expectedBase.replace(u"~"_s, home.path());

    // The results are gathered while the environment is changed and compared after it is restored:
    // a failed QCOMPARE returns at once and would leave the fake home to the rows that follow.
    const QString settings = GetSettingsFilePath();
    const QString entry = AutostartStore::defaultEntryPath();
    // Looked at after GetSettingsFilePath, which is expected to make this folder; the fresh home
    // does not have it.
    const bool folderMade = QFileInfo(base + u"/Tavolin"_s).isDir();

    qputenv("HOME", oldHome);
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", oldXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");

    QCOMPARE(settings, base + u"/Tavolin/tavolin.ini"_s);
    QCOMPARE(entry, base + u"/autostart/Tavolin.desktop"_s);
    QVERIFY(folderMade);
    QVERIFY(!QFileInfo::exists(settings)); // only the folder is made
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
