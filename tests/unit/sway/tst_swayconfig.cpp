// Whether the user's sway configuration already binds a combination: binding
// it again at run time would replace the user's own binding until sway
// reloads, so the program must refuse it instead.
#include "sway/SwayConfig.h"
#include "sway/SwayHotkeyService.h"

#include <QProcess>
#include <QtTest>

#include <initializer_list>

// Feeds small configurations to SwayConfig::bindsCombination and asks whether one combination is
// taken. The first table needs only the text; the later ones pass a Context that supplies what
// text alone cannot give: the key behind a code, the main file's path and the environment. The
// last tests cover finding the main file and building the combination text in the same Ctrl+Mod1+q
// form.
class TestSwayConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bindsCombination_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("combination");
        QTest::addColumn<bool>("bound");
        // Shared by the rows down to "free", so each of them also has to pass over the lines that
        // do not match.
        const char *stock = "set $mod Mod4\n"
                            "set $left h\n"
                            "bindsym $mod+Return exec foot\n"
                            "bindsym $mod+Shift+q kill\n"
                            "bindsym $mod+$left focus left\n"
                            "bindsym Ctrl+Alt+Delete exec swaynag\n";
        auto row = [](const char *name, const char *config, const char *combination, bool bound) {
            QTest::newRow(name) << QString::fromUtf8(config) << QString::fromUtf8(combination)
                                << bound;
        };
        row("variable modifier", stock, "Mod4+Return", true);
        // Both parts come from variables: $mod+$left becomes Mod4+h.
        row("variable key", stock, "Mod4+h", true);
        row("modifiers in another order", stock, "Shift+Mod4+q", true);
        // The configuration says Ctrl+Alt+Delete and the question says Mod1, so the names must be
        // made equal before comparing.
        row("Alt is Mod1, Control is Ctrl", stock, "Ctrl+Mod1+Delete", true);
        row("key letter case", stock, "Mod4+Shift+Q", true);
        row("other modifiers", stock, "Ctrl+Mod1+Return", false);
        // The stock text binds Mod4+Shift+q. The modifier sets must be equal; one containing the
        // other is not enough.
        row("a subset of the modifiers", stock, "Mod4+q", false);
        row("free", stock, "Ctrl+Mod1+q", false);
        row("flags that bind the same", "bindsym --to-code --no-warn Ctrl+Mod1+q exec x\n",
            "Ctrl+Mod1+q", true);
        // Sway keeps release bindings apart from press bindings, so a press binding of the same
        // keys would not replace this one.
        row("on release: a binding of its own", "bindsym --release Ctrl+Mod1+q exec x\n",
            "Ctrl+Mod1+q", false);
        row("for one device: a binding of its own",
            "bindsym --input-device=1:1:kbd Ctrl+Mod1+q exec x\n", "Ctrl+Mod1+q", false);
        row("commented out", "# bindsym Ctrl+Mod1+q exec x\n", "Ctrl+Mod1+q", false);
        // The text holds a backslash before the line break, so both lines have to be joined before
        // the binding is parsed.
        row("continued line", "bindsym \\\n  Ctrl+Mod1+q exec x\n", "Ctrl+Mod1+q", true);
        // Asks for the second entry, so reading only the first line of a block would fail.
        row("binding block", "bindsym {\n  Ctrl+Mod1+q exec x\n  Mod4+d exec y\n}\n", "Mod4+d",
            true);
        row("another mode's binding", "mode \"resize\" {\n  bindsym Ctrl+Mod1+q mode default\n}\n",
            "Ctrl+Mod1+q", false);
        // The closing brace ends the mode; if it were missed, the last line would count as part of
        // "resize" and the answer would be false.
        row("after another mode's block",
            "mode \"resize\" {\n  bindsym Left resize shrink\n}\nbindsym Ctrl+Mod1+q exec x\n",
            "Ctrl+Mod1+q", true);
        // Replacing $m first would turn $mod+d into Mod1od+d, and the Mod4+d binding would be
        // missed.
        row("longest variable name first", "set $m Mod1\nset $mod Mod4\nbindsym $mod+d exec x\n",
            "Mod4+d", true);
    }

    void bindsCombination()
    {
        QFETCH(QString, config);
        QFETCH(QString, combination);
        QFETCH(bool, bound);
        QCOMPARE(SwayConfig::bindsCombination(config, combination), bound);
    }

    // bindcode lines count by the key their code gives in the keymap's
    // first layout (here a US one: 24 is q, 26 is e).
    void bindcodeLines_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("bound");
        auto row = [](const char *name, const char *config, bool bound) {
            QTest::newRow(name) << QString::fromUtf8(config) << bound;
        };
        row("the same key by its code", "bindcode Ctrl+Mod1+24 exec x\n", true);
        row("flags that bind the same, modifiers reordered",
            "bindcode --no-warn Mod1+Control+24 exec x\n", true);
        row("another key", "bindcode Ctrl+Mod1+26 exec x\n", false);
        row("other modifiers", "bindcode Mod4+24 exec x\n", false);
        row("on release: a binding of its own", "bindcode --release Ctrl+Mod1+24 exec x\n", false);
        // Two steps: $q becomes 24, then the keymap callback turns 24 into q.
        row("a code from a variable", "set $q 24\nbindcode Ctrl+Mod1+$q exec x\n", true);
        row("binding block", "bindcode {\n  Mod4+26 exec y\n  Ctrl+Mod1+24 exec x\n}\n", true);
        // The same text would match in a bindsym line; after bindcode, q is no code and the line
        // binds nothing.
        row("not a number", "bindcode Ctrl+Mod1+q exec x\n", false);
    }
    void bindcodeLines()
    {
        QFETCH(QString, config);
        QFETCH(bool, bound);
        SwayConfig::Context context;
        // Stands in for the keymap, so the rows do not depend on the machine's layout. Codes other
        // than 24 and 26 give an empty name, meaning no key.
        context.keyOfCode = [](quint32 code) {
            return code == 24 ? QStringLiteral("q") : code == 26 ? QStringLiteral("e") : QString();
        };
        QCOMPARE(SwayConfig::bindsCombination(config, QStringLiteral("Ctrl+Mod1+q"), context),
                 bound);
    }

    // Included files, as sway finds them: next to the file that includes
    // them, with wildcards, "~", the environment's and the configuration's
    // variables; each file read at its place, once.
    void includedFiles_data()
    {
        QTest::addColumn<QString>("config");
        // A flat list of pairs: even indexes hold paths below the temporary folder, odd ones the
        // text of the file before them.
        QTest::addColumn<QStringList>("files"); // name, text, name, text...
        QTest::addColumn<QString>("combination");
        QTest::addColumn<bool>("bound");
        const char *q = "Ctrl+Mod1+q";
        const char *binds = "bindsym Ctrl+Mod1+q exec x\n";
        const char *other = "bindsym Mod4+d exec y\n";
        auto row = [](const char *name, const char *config,
                      std::initializer_list<const char *> files, const char *combination,
                      bool bound) {
            QStringList texts;
            for (const char *text : files)
                texts.append(QString::fromUtf8(text));
            QTest::newRow(name) << QString::fromUtf8(config) << texts
                                << QString::fromUtf8(combination) << bound;
        };
        row("next to the main file", "include extra.conf\n", {"extra.conf", binds}, q, true);
        // The binding sits in the second match, so stopping after the first file would miss it.
        row("wildcards", "include conf.d/*\n", {"conf.d/10-other", other, "conf.d/20-binds", binds},
            q, true);
        row("a configuration variable", "set $dir conf.d\ninclude $dir/binds\n",
            {"conf.d/binds", binds}, q, true);
        row("an environment variable", "include $SWAYTEST/extra\n", {"extra", binds}, q, true);
        row("braces around it", "include ${SWAYTEST}/extra\n", {"extra", binds}, q, true);
        row("the home folder", "include ~/extra\n", {"extra", binds}, q, true);
        // b.conf exists only in sub/, so looking next to the main file would not find it.
        row("nested, next to the file that includes it", "include sub/a.conf\n",
            {"sub/a.conf", "include b.conf\n", "sub/b.conf", binds}, q, true);
        row("a variable of the main file", "set $mod Mod4\ninclude extra\n",
            {"extra", "bindsym $mod+d exec y\n"}, "Mod4+d", true);
        // Variables set in an included file stay in force for the lines after the include, so the
        // file has to be read at that point and not after the main text.
        row("a variable of the included file", "include vars\nbindsym $mod+d exec y\n",
            {"vars", "set $mod Mod4\n"}, "Mod4+d", true);
        row("free in every file", "include extra.conf\n", {"extra.conf", other}, q, false);
        // Checks above all that reading ends: loop is read once and its include of itself adds
        // nothing.
        row("a file that includes itself", "include loop\n", {"loop", "include loop\n"}, q, false);
        // extra.conf binds the combination but is never named, so a missing include must neither
        // fail nor pull in its neighbours.
        row("a file that is not there", "include missing.conf\n", {"extra.conf", binds}, q, false);
        row("another mode in the included file", "include modes\n",
            {"modes", "mode \"resize\" {\n  bindsym Ctrl+Mod1+q mode default\n}\n"}, q, false);
        row("commented out", "# include extra.conf\n", {"extra.conf", binds}, q, false);
    }
    void includedFiles()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, files);
        QFETCH(QString, combination);
        QFETCH(bool, bound);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
            const QString path = dir.filePath(files.at(i));
            // QFile::open does not create folders, and names such as conf.d/binds need one.
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            // Local to the loop body: its destructor closes the file and writes out the buffer
            // before the configuration is examined.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(files.at(i + 1).toUtf8());
        }
        const QString main = dir.filePath(QStringLiteral("config"));
        QFile file(main);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config.toUtf8());
        // This object lives until the end of the test, so the text must be flushed to disk by hand
        // first.
        file.close();
        SwayConfig::Context context;
        context.path = main;
        // Both variables point at the temporary folder, so "~/extra" and "$SWAYTEST/extra" name
        // the same file and the user's real home is not involved.
        context.environment = {{QStringLiteral("SWAYTEST"), dir.path()},
                               {QStringLiteral("HOME"), dir.path()}};
        QCOMPARE(SwayConfig::bindsCombination(config, combination, context), bound);
    }

    // Without the main file's place, includes are not followed.
    void includesWithoutAPlace()
    {
        QCOMPARE(SwayConfig::bindsCombination(QStringLiteral("include /nonexistent/*\n"),
                                              QStringLiteral("Ctrl+Mod1+q")),
                 false);
    }

    // The main file of a running sway: the one its command line names.
    void mainConfigPathFromTheCommandLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sway.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bindsym Mod4+d exec y\n");
        file.close();
        // A process started with that option.
        QProcess sleeper;
        // After "--" perl takes "-c" and the path as arguments for the script and ignores them,
        // yet they stand in the process's command line as they would for sway. The sleep keeps the
        // process alive while it is looked at.
        sleeper.start(QStringLiteral("perl"), {QStringLiteral("-e"), QStringLiteral("sleep 10"),
                                               QStringLiteral("--"), QStringLiteral("-c"), path});
        QVERIFY(sleeper.waitForStarted());
        // (Asked again until the child runs the program, which it may not yet
        // when it counts as started.)
        QTRY_COMPARE(SwayConfig::mainConfigPath(QString(), sleeper.processId(), {}), path);
        sleeper.kill();
        sleeper.waitForFinished();
        // Else sway's own places, in its order.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("xdg/sway"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("home/.i3"))));
        // Both files are left empty and both exist, so only the order of the places can decide
        // between them.
        for (const char *name : {"xdg/sway/config", "home/.i3/config"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QHash<QString, QString> environment{
            {QStringLiteral("HOME"), dir.filePath(QStringLiteral("home"))},
            {QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg"))}};
        // Process id 0 gives no command line to read, so the search goes to the known places,
        // where sway/config under XDG_CONFIG_HOME comes before .i3/config under HOME.
        QCOMPARE(SwayConfig::mainConfigPath(QString(), 0, environment),
                 dir.filePath(QStringLiteral("xdg/sway/config")));
    }

    void combinationText_data()
    {
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<quint32>("virtualKey");
        QTest::addColumn<QString>("text");
        using H = HotkeyService;
        // The virtual key is the capital letter, while the text carries the lower-case keysym q.
        QTest::newRow("Ctrl+Alt+Q")
            << quint32(H::ModControl | H::ModAlt) << quint32('Q') << QStringLiteral("Ctrl+Mod1+q");
        QTest::newRow("Shift+Win+F12") << quint32(H::ModShift | H::ModWin) << quint32(0x7B)
                                       << QStringLiteral("Shift+Mod4+F12");
        QTest::newRow("digit") << quint32(H::ModAlt) << quint32('1') << QStringLiteral("Mod1+1");
        // Key 0 leaves the trailing plus, so a code can be appended, as in Ctrl+Mod1+24.
        QTest::newRow("modifiers alone, for a key code")
            << quint32(H::ModControl | H::ModAlt) << quint32(0) << QStringLiteral("Ctrl+Mod1+");
        // A key without a keysym empties the whole text; a bare "Mod1+" would look like the
        // modifiers-only case above.
        QTest::newRow("no keysym") << quint32(H::ModAlt) << quint32(0xFF) << QString();
    }

    void combinationText()
    {
        QFETCH(quint32, modifiers);
        QFETCH(quint32, virtualKey);
        QFETCH(QString, text);
        QCOMPARE(SwayHotkeyService::combinationText(modifiers, virtualKey), text);
    }
};

QTEST_GUILESS_MAIN(TestSwayConfig)
#include "tst_swayconfig.moc"
