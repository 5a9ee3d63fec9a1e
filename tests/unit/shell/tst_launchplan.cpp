/*
 * Builds a temporary tree of programs, documents and desktop entries, then has planLaunch() decide
 * on rows of file name, parameters and PATH contents and compares the plan it returns. Rows write
 * paths with the placeholders @TMP@ and @HOME@, which plan() replaces on both the input and the
 * expected side. The tree and the current folder are set up once and shared by the rows, so a row
 * naming "doc.txt" or "./prog" depends on that setup. Two smaller tables check splitParameters()
 * on its own and the WindowsTools entries that tool names are looked up in.
 */
#include "LaunchPlan.h"
#include "WindowsTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The decision of what opening a file means, over a real folder tree and a
// made-up PATH, without starting anything.
class TestLaunchPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test pairs the slots by name: plan_data() fills the table first, then plan() runs once
    // for each row. Renaming one of a pair without the other breaks the link.
    void plan_data();
    void plan();
    void split_data();
    void split();
    void everyNamedToolIsInTheTable_data();
    void everyNamedToolIsInTheTable();

private:
    // Takes its text by value because replace() changes the string in place; the caller's copy
    // stays as it was. "@HOME@/bin/tool" becomes the temporary folder's path followed by
    // "/home/bin/tool", and text without a placeholder comes back unchanged.
    QString fill(QString text) const
    {
        return text.replace(QLatin1String("@TMP@"), m_root)
            .replace(QLatin1String("@HOME@"), m_home);
    }
    // Drops the first and last character when the text begins with a double quote, so it expects a
    // closing quote to be there.
    static QString unquoted(const QString &text)
    {
        return text.startsWith(u'"') ? text.mid(1, text.size() - 2) : text;
    }
    // The address is fully encoded, so "@TMP@/with blank" ends in "/with%20blank". Expected
    // addresses must be built this way to equal those in the plan.
    QString uriOf(const QString &path) const
    {
        return QUrl::fromLocalFile(fill(path)).toString(QUrl::FullyEncoded);
    }

    // Owns the tree: the folder is deleted with this member, so it has to live as long as the test
    // object.
    QTemporaryDir m_dir;
    QString m_root;
    // Lies inside the temporary folder, so rows with "~" do not depend on the home folder of
    // whoever runs the tests.
    QString m_home;
    QString m_oldCwd;
};

namespace {
void makeFile(const QString &path, bool executable)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(executable ? "#!/bin/sh\nexit 0\n" : "some text\n");
    f.close();
    // setPermissions() replaces the whole set, so the owner's read and write bits are listed again
    // beside the execute bits.
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        p |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QVERIFY(f.setPermissions(p));
}
} // namespace

void TestLaunchPlan::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path();
    m_home = m_root + QLatin1String("/home");
    QDir root(m_root);
    QVERIFY(root.mkpath(QStringLiteral("folder")));
    QVERIFY(root.mkpath(QStringLiteral("with blank")));
    QVERIFY(root.mkpath(QStringLiteral("home/bin")));
    makeFile(m_root + QLatin1String("/prog"), true);
    makeFile(m_root + QLatin1String("/with blank/prog2"), true);
    makeFile(m_root + QLatin1String("/doc.txt"), false);
    // The name has the form of an address with the scheme "ab"; it is there to show that an
    // existing file comes before that reading.
    makeFile(m_root + QLatin1String("/ab:cd"), false);
    makeFile(m_home + QLatin1String("/bin/tool"), true);
    // Desktop entries, each a few keys of "[Desktop Entry]".
    QVERIFY(root.mkpath(QStringLiteral("entries")));
    // File stem and keys of each entry. The stem becomes the file name, "app" giving
    // entries/app.desktop, and the rows of plan_data() refer to these names, so both have to
    // change together.
    const QList<std::pair<const char *, QByteArray>> entries{
        {"app", "Type=Application\nName=App\nExec=app --new %F\n"},
        {"absolute", "Type=Application\nName=Absolute\nExec=\"@TMP@/prog\" %u\n"},
        {"nodisplay", "Type=Application\nName=Quiet\nExec=app\nNoDisplay=true\n"},
        {"tryexec", "Type=Application\nName=T\nTryExec=app-helper\nExec=app\n"},
        {"tryexec-missing", "Type=Application\nName=T\nTryExec=nothing-here\nExec=app\n"},
        {"tryexec-absolute-missing", "Type=Application\nName=T\nTryExec=@TMP@/none\nExec=app\n"},
        {"hidden", "Type=Application\nName=H\nExec=app\nHidden=true\n"},
        {"exec-missing", "Type=Application\nName=M\nExec=not-installed %U\n"},
        {"no-exec", "Type=Application\nName=N\n"},
        {"dbus", "Type=Application\nName=D\nDBusActivatable=true\n"},
        {"exec-unsplittable", "Type=Application\nName=U\nExec=app 'open\n"},
        {"link", "Type=Link\nName=L\nURL=https://example.org/page\n"},
        {"link-empty", "Type=Link\nName=L\n"},
        {"directory", "Type=Directory\nName=Dir\n"},
    };
    for (const auto &[name, keys] : entries) {
        QFile f(m_root + QLatin1String("/entries/") + QLatin1String(name) +
                QLatin1String(".desktop"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The group header is added here, so the table above holds keys alone. fill() puts the
        // real folder into keys such as Exec="@TMP@/prog", which needs a program that exists.
        f.write("[Desktop Entry]\n" + fill(QString::fromUtf8(keys)).toUtf8());
    }
    // Holds plain text with no group header, for the row about an entry that cannot be read.
    makeFile(m_root + QLatin1String("/entries/not-an-entry.desktop"), false);
    // Executable, as on a desktop folder: still an entry, not a program.
    QVERIFY(QFile::copy(m_root + QLatin1String("/entries/app.desktop"),
                        m_root + QLatin1String("/entries/executable.desktop")));
    QVERIFY(QFile::setPermissions(m_root + QLatin1String("/entries/executable.desktop"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
    // The old folder has to be noted before the change, as cleanupTestCase() returns to it. Rows
    // with relative names resolve against the new one.
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root));
}

void TestLaunchPlan::cleanupTestCase()
{
    // Steps out of the temporary tree before m_dir deletes it.
    QDir::setCurrent(m_oldCwd);
}

using Kind = LaunchPlan::Kind;

// A row streams its eight values in the order of the columns below; a new column means extending
// the three helpers and the row that is written out by hand.
void TestLaunchPlan::plan_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QStringList>("onPath"); // names the made-up PATH holds, in /fakebin
    QTest::addColumn<Kind>("kind");
    // For a program to spawn, its full path; for a desktop entry, the path of the entry file.
    QTest::addColumn<QString>("program");
    // Serves two kinds of plan: for Spawn the argument list including the program's own name, for
    // LaunchEntry the addresses handed to the application.
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<QString>("uri");    // "@..." is a path, turned into its file: address
    QTest::addColumn<QString>("reason"); // a part of the reason

    const QStringList none;
    // Text that a shell would expand, run or cut at the semicolon. Splitting has to yield nine
    // plain words: quotes go, "$(rm" and "*.txt" stay as typed, and \$HOME loses just its
    // backslash.
    const QString tricky = QStringLiteral(R"(a "b c" 'd;e' $(rm -rf /) `id` *.txt \$HOME)");
    const QStringList trickyArgs{
        QStringLiteral("a"),    QStringLiteral("b c"),   QStringLiteral("d;e"),
        QStringLiteral("$(rm"), QStringLiteral("-rf"),   QStringLiteral("/)"),
        QStringLiteral("`id`"), QStringLiteral("*.txt"), QStringLiteral("$HOME")};
    // The program and the first word of argv are given separately because they may differ: the
    // name "gimp" is run from /fakebin/gimp but keeps "gimp" as its first argument.
    auto spawn = [&](const char *tag, const QString &file, const QString &params,
                     const QStringList &onPath, const QString &program, const QStringList &argv) {
        QTest::newRow(tag) << file << params << onPath << Kind::Spawn << program << argv
                           << QString() << QString();
    };
    // A target beginning with "@" is compared as a file address; other targets must come back
    // exactly as written.
    auto open = [&](const char *tag, const QString &file, const QString &params,
                    const QStringList &onPath, const QString &target) {
        QTest::newRow(tag) << file << params << onPath << Kind::OpenWithDefault << QString()
                           << QStringList() << target << QString();
    };
    // Only a part of the reason is given, so the rest of the message can be reworded without
    // touching the rows.
    auto failure = [&](const char *tag, const QString &file, const QString &params,
                       const QStringList &onPath, const QString &reason) {
        QTest::newRow(tag) << file << params << onPath << Kind::Fail << QString() << QStringList()
                           << QString() << reason;
    };
    auto s = [](const char *text) { return QString::fromUtf8(text); };

    // Parameters alone do not make a request: with "x" given, the empty name still fails.
    failure("empty name", s(""), s("x"), none, s("there is nothing to open"));
    failure("only quotes", s("\"\""), s(""), none, s("there is nothing to open"));

    // Addresses go to the desktop as typed; the parameters are not used.
    open("https address", s("https://example.org/a?b=c"), s("'unbalanced"), none,
         s("https://example.org/a?b=c"));
    open("mailto address", s("mailto:someone@example.org"), s(""), none,
         s("mailto:someone@example.org"));
    open("file address", s("file:///etc/hosts"), s(""), none, s("file:///etc/hosts"));
    // No double slash is needed for an address, as the mailto row shows, so it is the existing
    // file that decides here.
    open("an existing file is no address", s("ab:cd"), s(""), none, s("@TMP@/ab:cd"));
    // One letter before the colon is not taken as a scheme, so the text is treated as a program
    // name and the lookup fails.
    failure("a drive letter is no scheme", s("C:\\Windows\\notepad.exe"), s(""), none,
            s("no program of that name is on the PATH"));
    open("scheme with plus, dot, dash and digits", s("svn+ssh.v2-x://host/repo"), s(""), none,
         s("svn+ssh.v2-x://host/repo"));
    failure("a scheme begins with a letter", s("1ab:c"), s(""), none,
            s("no program of that name is on the PATH"));
    failure("no underscore in a scheme", s("a_b:c"), s(""), none,
            s("no program of that name is on the PATH"));
    failure("a colon alone is no scheme", s(":ab"), s(""), none,
            s("no program of that name is on the PATH"));

    // Folders and documents go to the desktop's handler; parameters unused.
    open("folder by full path", s("@TMP@/folder"), s("'unbalanced"), none, s("@TMP@/folder"));
    // The same name as in the row "PATH wins over the current folder"; here the PATH is empty, so
    // the folder is found.
    open("folder in the current folder", s("folder"), s(""), none, s("@TMP@/folder"));
    open("document", s("doc.txt"), s("-x"), none, s("@TMP@/doc.txt"));
    open("document by full path", s("@TMP@/doc.txt"), s(""), none, s("@TMP@/doc.txt"));
    open("folder with a blank", s("@TMP@/with blank"), s(""), none, s("@TMP@/with blank"));
    open("tilde alone is home", s("~"), s(""), none, s("@HOME@"));

    // Programs get the parameters as words, nothing expanded.
    spawn("program by full path", s("@TMP@/prog"), tricky, none, s("@TMP@/prog"),
          QStringList{s("@TMP@/prog")} + trickyArgs);
    spawn("relative program", s("./prog"), s("1 2"), none, s("@TMP@/prog"),
          {s("./prog"), s("1"), s("2")});
    // The first argument stays "prog" as typed although the program is the full path.
    spawn("program in the current folder", s("prog"), s(""), none, s("@TMP@/prog"), {s("prog")});
    // Here the first argument does change: the tilde is replaced there too, not just in the
    // program path.
    spawn("program under home", s("~/bin/tool"), s("x"), none, s("@HOME@/bin/tool"),
          {s("@HOME@/bin/tool"), s("x")});
    spawn("quoted path with a blank", s("\"@TMP@/with blank/prog2\""), s("\"one arg\""), none,
          s("@TMP@/with blank/prog2"), {s("@TMP@/with blank/prog2"), s("one arg")});
    spawn("blank parameters give no arguments", s("@TMP@/prog"), s(" \t "), none, s("@TMP@/prog"),
          {s("@TMP@/prog")});
    // Splits into "issue", "#5", "#" and "x#y": a hash starts no comment even at the beginning of
    // a word, and the quoted x joins the text right after it.
    spawn("a hash is text, not a comment", s("@TMP@/prog"), s("issue #5 # 'x'#y"), none,
          s("@TMP@/prog"), {s("@TMP@/prog"), s("issue"), s("#5"), s("#"), s("x#y")});
    spawn("name on PATH", s("gimp"), s("-n file"), {s("gimp")}, s("/fakebin/gimp"),
          {s("gimp"), s("-n"), s("file")});
    spawn("PATH wins over the current folder", s("folder"), s(""), {s("folder")},
          s("/fakebin/folder"), {s("folder")});
    failure("unbalanced double quote", s("@TMP@/prog"), s("\"abc"), none, s("cannot be split"));
    failure("unbalanced single quote", s("gimp"), s("it's"), {s("gimp")}, s("cannot be split"));
    failure("trailing backslash", s("@TMP@/prog"), s("abc\\"), none, s("cannot be split"));
    failure("missing path", s("@TMP@/nothing"), s(""), none, s("No such file or folder exists."));
    // The NUL is put in by replacing the blank, because s() reads a C string and would stop at the
    // first NUL.
    failure("a NUL in the parameters", s("@TMP@/prog"),
            QStringLiteral("a b").replace(u' ', QChar(0)), none, s("NUL"));
    // With "gimp" on the PATH, a name cut short at the NUL would find a program; the row therefore
    // tells refusing from cutting.
    failure("a NUL in the file name", QStringLiteral("gimp-x").replace(u'-', QChar(0)), s(""),
            {s("gimp")}, s("NUL"));
    failure("missing name", s("nothing-here"), s(""), none, s("no program of that name"));

    // Windows tool names.
    spawn("calc.exe: first counterpart on PATH", s("calc.exe"), s(""), {s("xcalc"), s("kcalc")},
          s("/fakebin/kcalc"), {s("kcalc")});
    spawn("tool names ignore letter case", s("CALC.EXE"), s(""), {s("gnome-calculator")},
          s("/fakebin/gnome-calculator"), {s("gnome-calculator")});
    spawn("a tool gets the parameters", s("calc.exe"), s("-x 'y z'"), {s("galculator")},
          s("/fakebin/galculator"), {s("galculator"), s("-x"), s("y z")});
    // The counterpart's own argument comes before the user's: --writer, then a.odt.
    spawn("a counterpart with its own argument", s("winword.exe"), s("a.odt"), {s("libreoffice")},
          s("/fakebin/libreoffice"), {s("libreoffice"), s("--writer"), s("a.odt")});
    // Together with the next two rows this fixes the order of lookup: the name as typed, then the
    // counterparts in the table, then the name without .exe.
    spawn("a real program of that name wins", s("calc.exe"), s(""), {s("calc.exe"), s("kcalc")},
          s("/fakebin/calc.exe"), {s("calc.exe")});
    spawn("any .exe falls back to its stem", s("gimp.EXE"), s(""), {s("gimp")}, s("/fakebin/gimp"),
          {s("gimp")});
    spawn("the table comes before the stem", s("notepad.exe"), s(""), {s("notepad"), s("gedit")},
          s("/fakebin/gedit"), {s("gedit")});
    // The PATH list names xterm first, yet x-terminal-emulator is expected: the table's order
    // decides, not the order of the names in the row.
    spawn("cmd.exe", s("cmd.exe"), s(""), {s("xterm"), s("x-terminal-emulator")},
          s("/fakebin/x-terminal-emulator"), {s("x-terminal-emulator")});
    spawn("appwiz.cpl", s("appwiz.cpl"), s(""), {s("synaptic-pkexec")},
          s("/fakebin/synaptic-pkexec"), {s("synaptic-pkexec")});
    spawn("iexplore.exe prefers the system's browser", s("iexplore.exe"), s(""),
          {s("firefox"), s("x-www-browser")}, s("/fakebin/x-www-browser"), {s("x-www-browser")});
    spawn("firefox.exe", s("firefox.exe"), s("https://example.org"),
          {s("chromium"), s("firefox-esr")}, s("/fakebin/firefox-esr"),
          {s("firefox-esr"), s("https://example.org")});
    // The reason is expected to name a counterpart, which tells the user what could be installed.
    failure("a tool with nothing installed", s("charmap.exe"), s(""), none, s("gucharmap"));
    failure("an unknown console is not found", s("foo.msc"), s(""), none,
            s("no program of that name"));
    failure("a tool with unsplittable parameters", s("calc.exe"), s("'x"), {s("kcalc")},
            s("cannot be split"));

    // explorer.exe: the file manager, through the desktop's handler for folders.
    open("explorer.exe alone: home", s("explorer.exe"), s(""), none, s("@HOME@"));
    open("explorer.exe with a folder", s("Explorer.exe"), s("@TMP@/folder"), none,
         s("@TMP@/folder"));
    // The parameter text is taken as one path although it has a blank and no quotes; a spawned
    // program would get two words.
    open("explorer.exe with blanks, no quotes", s("explorer.exe"), s("@TMP@/with blank"), none,
         s("@TMP@/with blank"));
    open("explorer.exe with a quoted folder", s("explorer.exe"), s("\"@TMP@/with blank\""), none,
         s("@TMP@/with blank"));
    open("explorer.exe with a file", s("explorer.exe"), s("doc.txt"), none, s("@TMP@/doc.txt"));
    open("explorer.exe with an address", s("explorer.exe"), s("https://example.org"), none,
         s("https://example.org"));
    failure("explorer.exe with a missing folder", s("explorer.exe"), s("@TMP@/nothing"), none,
            s("does not exist"));

    // Desktop entries start the application they describe; the parameters are
    // the files (as their addresses) and addresses it takes.
    auto entry = [&](const char *tag, const QString &file, const QString &params,
                     const QStringList &onPath, const QStringList &uris) {
        // Passes the file as the expected program as well, since an entry given by path is
        // launched from that path. For a quoted name plan() removes the quotes before comparing.
        QTest::newRow(tag) << file << params << onPath << Kind::LaunchEntry << file << uris
                           << QString() << QString();
    };
    // Both names are needed by the entry with TryExec=app-helper; the other entries using Exec=app
    // need just the first.
    const QStringList app{s("app"), s("app-helper")};
    entry("entry without parameters", s("@TMP@/entries/app.desktop"), s(""), app, none);
    // Four parameters, four addresses: relative, quoted and tilde paths become file addresses, and
    // the web address passes through unchanged.
    entry("entry with files and an address", s("@TMP@/entries/app.desktop"),
          s("doc.txt '@TMP@/with blank' ~/bin/tool https://example.org/?q=1"), app,
          {s("@@TMP@/doc.txt"), s("@@TMP@/with blank"), s("@@HOME@/bin/tool"),
           s("https://example.org/?q=1")});
    // The file is not checked for existence; its address is made from the current folder.
    entry("entry with a file that is not there yet", s("@TMP@/entries/app.desktop"), s("new.txt"),
          app, {s("@@TMP@/new.txt")});
    // Starts with an empty PATH because Exec names the full path of a file in the tree.
    entry("entry with an absolute program", s("@TMP@/entries/absolute.desktop"), s(""), none, none);
    entry("executable entry", s("@TMP@/entries/executable.desktop"), s(""), app, none);
    entry("entry hidden from menus still starts", s("@TMP@/entries/nodisplay.desktop"), s(""), app,
          none);
    entry("entry whose TryExec is there", s("@TMP@/entries/tryexec.desktop"), s(""), app, none);
    // This entry has no Exec line, and DBusActivatable=true is enough. The entry without either
    // key fails further down.
    entry("D-Bus activated entry", s("@TMP@/entries/dbus.desktop"), s(""), none, none);
    entry("entry named with quotes", s("\"@TMP@/entries/app.desktop\""), s(""), app, none);
    // Written out by hand because the typed name and the expected program differ: "app.desktop" is
    // not in the current folder and is found through findApplication.
    QTest::newRow("installed entry by its file name")
        << s("app.desktop") << s("doc.txt") << app << Kind::LaunchEntry
        << s("@TMP@/entries/app.desktop") << QStringList{s("@@TMP@/doc.txt")} << QString()
        << QString();
    failure("file name of no installed entry", s("nothing-installed.desktop"), s(""), app,
            s("no program of that name is on the PATH"));
    open("link entry opens its address", s("@TMP@/entries/link.desktop"), s("x"), none,
         s("https://example.org/page"));
    // The program "app" is on the PATH here, so it is the missing TryExec alone that makes the
    // entry fail.
    failure("entry whose TryExec is missing", s("@TMP@/entries/tryexec-missing.desktop"), s(""),
            app, s("\"nothing-here\" (TryExec), is not installed"));
    failure("entry whose TryExec path is missing",
            s("@TMP@/entries/tryexec-absolute-missing.desktop"), s(""), app,
            s("(TryExec), is not installed"));
    // Hidden=true refuses the entry, whereas NoDisplay=true in the row above still lets it start.
    failure("deleted entry", s("@TMP@/entries/hidden.desktop"), s(""), app, s("Hidden=true"));
    failure("entry whose program is missing", s("@TMP@/entries/exec-missing.desktop"), s(""), app,
            s("\"not-installed\", is not installed"));
    failure("entry without a command", s("@TMP@/entries/no-exec.desktop"), s(""), app,
            s("names no program to start"));
    failure("entry whose command cannot be split", s("@TMP@/entries/exec-unsplittable.desktop"),
            s(""), app, s("cannot be split"));
    failure("entry with unsplittable parameters", s("@TMP@/entries/app.desktop"), s("'x"), app,
            s("Its parameters cannot be split"));
    failure("link without an address", s("@TMP@/entries/link-empty.desktop"), s(""), none,
            s("without an address"));
    failure("folder entry", s("@TMP@/entries/directory.desktop"), s(""), none,
            s("of type \"Directory\""));
    failure("not a desktop entry", s("@TMP@/entries/not-an-entry.desktop"), s(""), none,
            s("not a desktop entry that can be read"));
}

void TestLaunchPlan::plan()
{
    QFETCH(QString, file);
    QFETCH(QString, params);
    QFETCH(QStringList, onPath);
    QFETCH(Kind, kind);
    QFETCH(QString, program);
    QFETCH(QStringList, argv);
    QFETCH(QString, uri);
    QFETCH(QString, reason);

    LaunchEnvironment env;
    env.homeDir = m_home;
    // Collects the names that planLaunch() asks for, for the check after the switch.
    QStringList asked;
    // Answers from the row's list, with an empty string for "not found". The folder /fakebin need
    // not exist, as the plan is compared and not carried out.
    env.findProgram = [&](const QString &name) {
        asked.append(name);
        return onPath.contains(name) ? QLatin1String("/fakebin/") + name : QString();
    };
    // The test's entries folder stands for the applications folders.
    env.findApplication = [&](const QString &name) {
        const QString path = m_root + QLatin1String("/entries/") + name;
        return QFileInfo::exists(path) ? path : QString();
    };

    const LaunchPlan plan = planLaunch(fill(file), fill(params), env);
    QCOMPARE(plan.kind, kind);
    // Compares just the fields that matter for the expected kind. The comparison above returns on
    // a mismatch, so the plan is known to be of that kind here.
    switch (kind) {
    case Kind::Spawn:
        QCOMPARE(plan.program, fill(program));
        for (QString &a : argv)
            a = fill(a);
        QCOMPARE(plan.argv, argv);
        break;
    case Kind::OpenWithDefault:
        // An expected path starts with its placeholder, and that "@" doubles as the mark, so the
        // text goes to uriOf() whole.
        QCOMPARE(plan.uri, uri.startsWith(u'@') ? uriOf(uri) : uri);
        break;
    case Kind::LaunchEntry: {
        QCOMPARE(plan.program, fill(unquoted(program)));
        QStringList uris;
        // Here the mark is an extra "@": "@@TMP@/doc.txt" loses its first character, and the
        // "@TMP@/doc.txt" left over is filled in and encoded.
        for (const QString &a : std::as_const(argv))
            uris.append(a.startsWith(QLatin1String("@@")) ? uriOf(a.mid(1)) : a);
        QCOMPARE(plan.uris, uris);
        break;
    }
    case Kind::Fail:
        QVERIFY2(plan.reason.contains(reason), qPrintable(plan.reason));
        break;
    }
    // Only bare names are looked up on PATH.
    for (const QString &name : std::as_const(asked))
        QVERIFY2(!name.contains(u'/'), qPrintable(name));
}

void TestLaunchPlan::split_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("args");
    auto s = [](const char *text) { return QString::fromUtf8(text); };

    QTest::newRow("empty") << s("") << true << QStringList();
    QTest::newRow("blanks and line breaks") << s(" \n\t ") << true << QStringList();
    QTest::newRow("escaped blank") << s("a\\ b") << true << QStringList{s("a b")};
    // Three quoted pieces with no blank between them: 'it', then "'", then 's', which join to the
    // one word it's.
    QTest::newRow("adjacent quotes join") << s("'it'\"'\"'s'") << true << QStringList{s("it's")};
    QTest::newRow("escaped quote in double quotes")
        << s("\"a\\\"b\"") << true << QStringList{s("a\"b")};
    QTest::newRow("line break separates") << s("a\nb") << true << QStringList{s("a"), s("b")};
    QTest::newRow("hash first") << s("#x y") << true << QStringList{s("#x"), s("y")};
    QTest::newRow("hash after a line break") << s("a\n#b") << true << QStringList{s("a"), s("#b")};
    // The escaped blank belongs to the word, so the hash stands inside "a #b" and does not begin a
    // new one.
    QTest::newRow("hash after an escaped blank") << s("a\\ #b") << true << QStringList{s("a #b")};
    QTest::newRow("hash after a tab") << s("a\t#b") << true << QStringList{s("a"), s("#b")};
    QTest::newRow("hash inside a word") << s("a#b") << true << QStringList{s("a#b")};
    QTest::newRow("hash in quotes") << s("'#a' \"#b\"") << true << QStringList{s("#a"), s("#b")};
    QTest::newRow("escaped hash") << s("\\#a") << true << QStringList{s("#a")};
    // Inside double quotes a backslash before a hash is kept, unlike the row above, where it is
    // outside quotes and goes.
    QTest::newRow("backslash and hash in double quotes")
        << s("\"\\#\"") << true << QStringList{s("\\#")};
    QTest::newRow("hash after a closing quote") << s("'a'#b") << true << QStringList{s("a#b")};
    QTest::newRow("non-ASCII") << s("Ünïcode 'żółw'") << true
                               << QStringList{s("Ünïcode"), s("żółw")};
    QTest::newRow("unbalanced") << s("a 'b") << false << QStringList();
    QTest::newRow("a NUL is refused, not a cut")
        << QStringLiteral("a b").replace(u' ', QChar(0)) << false << QStringList();
    // Outside quotes the pair vanishes and "ab" is one word, while a bare line break separates
    // words. Double quotes act the same way on the pair; single quotes keep both characters.
    QTest::newRow("backslash and line break join words")
        << s("a\\\nb") << true << QStringList{s("ab")};
    QTest::newRow("backslash and line break go in double quotes")
        << s("\"a\\\nb\" c") << true << QStringList{s("ab"), s("c")};
    QTest::newRow("backslash and line break stay in single quotes")
        << s("'a\\\nb'") << true << QStringList{s("a\\\nb")};
}

void TestLaunchPlan::split()
{
    QFETCH(QString, params);
    QFETCH(bool, ok);
    QFETCH(QStringList, args);
    // Starts with a leftover value so that the test notices if splitParameters() appends to the
    // list or leaves it untouched, on success as well as on failure.
    QStringList got{QStringLiteral("stale")};
    QString error;
    QCOMPARE(splitParameters(params, &got, &error), ok);
    if (ok) {
        QCOMPARE(got, args);
    } else {
        QVERIFY(!error.isEmpty());
        QVERIFY(got.isEmpty());
    }
}

// The predefined codes and the folder button name these files; each must
// lead somewhere on Linux.
void TestLaunchPlan::everyNamedToolIsInTheTable_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name :
         {"winword.exe", "excel.exe", "calc.exe", "iexplore.exe", "services.msc", "cmd.exe",
          "config.exe", "appwiz.cpl", "msaccess.exe", "charmap.exe", "mstsc.exe", "lusrmgr.msc",
          "regedit.exe", "firefox.exe", "explorer.exe"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestLaunchPlan::everyNamedToolIsInTheTable()
{
    QFETCH(QString, name);
    const WindowsTools::Tool *tool = WindowsTools::find(name);
    QVERIFY(tool);
    // The names in the list are lower case and must equal the table's own spelling, not merely
    // match without regard to case.
    QCOMPARE(tool->name, name);
    // A tool without counterparts is acceptable only if it opens a folder, which needs no program
    // from the PATH.
    QVERIFY(tool->opensFolder || !tool->counterparts.isEmpty());
    // Counterparts are bare names because they are looked up on the PATH, and plan() rejects
    // lookups that contain a slash.
    for (const WindowsTools::Counterpart &c : tool->counterparts)
        QVERIFY2(!c.program.isEmpty() && !c.program.contains(u'/'), qPrintable(c.program));
}

// Runs with a core application object and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestLaunchPlan)
#include "tst_launchplan.moc"
