// Whether the user's sway configuration already binds a combination: binding
// it again at run time would replace the user's own binding until sway
// reloads, so the program must refuse it instead.
#include "sway/SwayConfig.h"
#include "sway/SwayHotkeyService.h"

#include <QtTest>

// Gives whole configuration texts to the check for an existing binding, and modifier and key
// numbers to the function that writes a combination in sway's notation. Both are called as static
// functions on plain values, so neither a running sway nor a configuration file is needed. The
// second function's output, such as "Ctrl+Mod1+q", has the form in which the first takes its
// combination. Combinations that sway would keep apart must count as free, or the user would be
// refused a usable one.
class TestSwayConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bindsCombination_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("combination");
        QTest::addColumn<bool>("bound");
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
        row("variable key", stock, "Mod4+h", true);
        // The configuration says $mod+Shift+q; modifiers are compared as a set, not as text.
        row("modifiers in another order", stock, "Shift+Mod4+q", true);
        row("Alt is Mod1, Control is Ctrl", stock, "Ctrl+Mod1+Delete", true);
        row("key letter case", stock, "Mod4+Shift+Q", true);
        row("other modifiers", stock, "Ctrl+Mod1+Return", false);
        // Mod4+Shift+q is bound, but Mod4+q is another combination: the modifiers have to match in
        // full.
        row("a subset of the modifiers", stock, "Mod4+q", false);
        row("free", stock, "Ctrl+Mod1+q", false);
        row("flags that bind the same", "bindsym --to-code --no-warn Ctrl+Mod1+q exec x\n",
            "Ctrl+Mod1+q", true);
        row("on release: a binding of its own", "bindsym --release Ctrl+Mod1+q exec x\n",
            "Ctrl+Mod1+q", false);
        row("for one device: a binding of its own",
            "bindsym --input-device=1:1:kbd Ctrl+Mod1+q exec x\n", "Ctrl+Mod1+q", false);
        row("commented out", "# bindsym Ctrl+Mod1+q exec x\n", "Ctrl+Mod1+q", false);
        // The text holds a backslash before the line break, so the two lines must be joined before
        // the words are split.
        row("continued line", "bindsym \\\n  Ctrl+Mod1+q exec x\n", "Ctrl+Mod1+q", true);
        // Lines inside the block carry no bindsym of their own, and the asked combination stands
        // in the second of them.
        row("binding block", "bindsym {\n  Ctrl+Mod1+q exec x\n  Mod4+d exec y\n}\n", "Mod4+d",
            true);
        // Such a binding works only while its mode is active, so it does not take the combination
        // in the default mode.
        row("another mode's binding", "mode \"resize\" {\n  bindsym Ctrl+Mod1+q mode default\n}\n",
            "Ctrl+Mod1+q", false);
        // The closing brace must end the mode, or the bindings after it would be skipped as well.
        row("after another mode's block",
            "mode \"resize\" {\n  bindsym Left resize shrink\n}\nbindsym Ctrl+Mod1+q exec x\n",
            "Ctrl+Mod1+q", true);
        // $m is also the start of $mod. Replaced first, it would turn "$mod+d" into "Mod1od+d" and
        // the binding on Mod4+d would be missed.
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

    void combinationText_data()
    {
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<quint32>("virtualKey");
        QTest::addColumn<QString>("text");
        using H = HotkeyService;
        // The virtual key is the capital 'Q' (0x51), while the keysym in the text is lower case.
        QTest::newRow("Ctrl+Alt+Q")
            << quint32(H::ModControl | H::ModAlt) << quint32('Q') << QStringLiteral("Ctrl+Mod1+q");
        QTest::newRow("Shift+Win+F12") << quint32(H::ModShift | H::ModWin) << quint32(0x7B)
                                       << QStringLiteral("Shift+Mod4+F12");
        QTest::newRow("digit") << quint32(H::ModAlt) << quint32('1') << QStringLiteral("Mod1+1");
        // Key 0 leaves the plus at the end, ready for a key code to be appended.
        QTest::newRow("modifiers alone, for a key code")
            << quint32(H::ModControl | H::ModAlt) << quint32(0) << QStringLiteral("Ctrl+Mod1+");
        // A key without a keysym gives empty text, not "Mod1+", which would look like the row
        // above.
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
