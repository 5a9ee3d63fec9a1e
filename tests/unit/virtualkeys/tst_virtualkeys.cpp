// The virtual-key numbering: what a registration asks of the system, the
// keys the capture field records, the keysyms the X grab looks for, and the
// language tags of the layout list.
#include "VirtualKeys.h"
#include "x11/X11KeyboardLayouts.h"
#include "xkb/VkKeysyms.h"

#include <QtTest>

#include <xkbcommon/xkbcommon-keysyms.h>

// Checks the tables that tie one key's numbers together: the stored value, the virtual key, Qt's
// key code and the X keysym. A captured Qt key becomes a virtual key, which is stored with its
// modifier flags, split again for a registration and turned into a keysym for the grab.
// Throughout, 0 stands for a key without a counterpart. Most slots are table-driven, while
// everyCapturedKeyHasAKeysym chains two of the conversions to show that no captured key is lost on
// the way. The language tags are a separate lookup from a layout code to a short label.
class TestVirtualKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modifierMapping_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("withWin");
        QTest::addColumn<int>("key");
        QTest::addColumn<quint32>("modifiers");
        QTest::newRow("none") << 0 << false << 0 << 0u;
        // WIN has no bit in the stored value; it comes in through the separate argument and adds
        // 8.
        QTest::newRow("WIN only") << 0 << true << 0 << 8u;
        QTest::newRow("Q") << 0x51 << false << 0x51 << 0u;
        // The order of the bits turns round: Shift is the lowest of the three flags (0x2000) but
        // gives 4, while Alt, the highest (0x8000), gives 1. A plain shift of the bits would swap
        // the two.
        QTest::newRow("Shift+Q") << (0x2000 | 0x51) << false << 0x51 << 4u;
        QTest::newRow("Ctrl+Q") << (0x4000 | 0x51) << false << 0x51 << 2u;
        QTest::newRow("Alt+Q") << (0x8000 | 0x51) << false << 0x51 << 1u;
        QTest::newRow("Ctrl+Alt+Q") << (0xC000 | 0x51) << false << 0x51 << 3u;
        // 4 + 2 + 1 for the three flags in 0xE000, and 8 for WIN, make 15.
        QTest::newRow("Shift+Ctrl+Alt+F12 with WIN") << (0xE000 | 0x7B) << true << 0x7B << 15u;
        // The key is the value without the three flags: its low 13 bits.
        QTest::newRow("a code above the byte") << (0x4000 | 0x155) << false << 0x155 << 2u;
        // 0xFFFF without its top three bits is 0x1FFF, and those three bits give 4 + 2 + 1 = 7.
        QTest::newRow("all 13 bits") << 0xFFFF << false << 0x1FFF << 7u;
    }
    void modifierMapping()
    {
        QFETCH(int, value);
        QFETCH(bool, withWin);
        QFETCH(int, key);
        QFETCH(quint32, modifiers);
        const HotKeyCode code = ShortCutToHotKeyModifiers(ShortCut(value), withWin);
        QCOMPARE(int(code.key), key);
        QCOMPARE(code.modifiers, modifiers);
    }

    void qtKeys_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("vk");
        QTest::newRow("A") << int(Qt::Key_A) << false << 0x41;
        QTest::newRow("Z") << int(Qt::Key_Z) << false << 0x5A;
        QTest::newRow("0") << int(Qt::Key_0) << false << 0x30;
        QTest::newRow("9") << int(Qt::Key_9) << false << 0x39;
        // Qt reports the same key code for both zeros; only the keypad argument separates 0x60
        // from 0x30.
        QTest::newRow("keypad 0") << int(Qt::Key_0) << true << 0x60;
        QTest::newRow("keypad 9") << int(Qt::Key_9) << true << 0x69;
        QTest::newRow("F1") << int(Qt::Key_F1) << false << 0x70;
        QTest::newRow("F12") << int(Qt::Key_F12) << false << 0x7B;
        QTest::newRow("F24") << int(Qt::Key_F24) << false << 0x87;
        QTest::newRow("Left") << int(Qt::Key_Left) << false << 0x25;
        QTest::newRow("Up") << int(Qt::Key_Up) << false << 0x26;
        QTest::newRow("Right") << int(Qt::Key_Right) << false << 0x27;
        QTest::newRow("Down") << int(Qt::Key_Down) << false << 0x28;
        // With NumLock off the keypad sends navigation keys, which share the codes of the ordinary
        // ones, so the keypad argument must not change the result.
        QTest::newRow("keypad Home (NumLock off)") << int(Qt::Key_Home) << true << 0x24;
        QTest::newRow("Home") << int(Qt::Key_Home) << false << 0x24;
        QTest::newRow("End") << int(Qt::Key_End) << false << 0x23;
        QTest::newRow("PgUp") << int(Qt::Key_PageUp) << false << 0x21;
        QTest::newRow("PgDn") << int(Qt::Key_PageDown) << false << 0x22;
        QTest::newRow("Ins") << int(Qt::Key_Insert) << false << 0x2D;
        QTest::newRow("Del") << int(Qt::Key_Delete) << false << 0x2E;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false << 0x1B;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << false << 0x09;
        // Qt reports Shift+Tab as a key code of its own, though the same key is pressed. Shift is
        // stored as a flag, so the key has to be plain Tab.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << false << 0x09;
        QTest::newRow("BkSp") << int(Qt::Key_Backspace) << false << 0x08;
        QTest::newRow("Enter") << int(Qt::Key_Return) << false << 0x0D;
        // Qt tells the two Enter keys apart, but they share one virtual key.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true << 0x0D;
        QTest::newRow("Space") << int(Qt::Key_Space) << false << 0x20;
        QTest::newRow("Pause") << int(Qt::Key_Pause) << false << 0x13;
        QTest::newRow("PrintScreen") << int(Qt::Key_Print) << false << 0x2C;
        QTest::newRow("Menu") << int(Qt::Key_Menu) << false << 0x5D;
        QTest::newRow(";") << int(Qt::Key_Semicolon) << false << 0xBA;
        // Qt gives the character that Shift produced, so it is led back to its key on a US layout:
        // the colon to the semicolon key, 0xBA.
        QTest::newRow(": (Shift+;)") << int(Qt::Key_Colon) << false << 0xBA;
        QTest::newRow("=") << int(Qt::Key_Equal) << false << 0xBB;
        QTest::newRow("+ (Shift+=)") << int(Qt::Key_Plus) << false << 0xBB;
        QTest::newRow(",") << int(Qt::Key_Comma) << false << 0xBC;
        QTest::newRow("-") << int(Qt::Key_Minus) << false << 0xBD;
        QTest::newRow(".") << int(Qt::Key_Period) << false << 0xBE;
        QTest::newRow("/") << int(Qt::Key_Slash) << false << 0xBF;
        QTest::newRow("`") << int(Qt::Key_QuoteLeft) << false << 0xC0;
        QTest::newRow("[") << int(Qt::Key_BracketLeft) << false << 0xDB;
        QTest::newRow("\\") << int(Qt::Key_Backslash) << false << 0xDC;
        QTest::newRow("]") << int(Qt::Key_BracketRight) << false << 0xDD;
        QTest::newRow("'") << int(Qt::Key_Apostrophe) << false << 0xDE;
        // The signs above the digits are led back in the same way, here to the digit 1 (0x31).
        QTest::newRow("! (Shift+1)") << int(Qt::Key_Exclam) << false << 0x31;
        QTest::newRow(") (Shift+0)") << int(Qt::Key_ParenRight) << false << 0x30;
        QTest::newRow("* (Shift+8)") << int(Qt::Key_Asterisk) << false << 0x38;
        // The same Qt key as in the row before, but the keypad has a separate multiply key: 0x6A
        // in place of 0x38.
        QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << true << 0x6A;
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << true << 0x6B;
        QTest::newRow("keypad -") << int(Qt::Key_Minus) << true << 0x6D;
        QTest::newRow("keypad .") << int(Qt::Key_Period) << true << 0x6E;
        QTest::newRow("keypad /") << int(Qt::Key_Slash) << true << 0x6F;
        // 0 tells the caller that there is no key to record.
        QTest::newRow("a key with no virtual key") << 0x0416 << false << 0; // Cyrillic Zhe
        QTest::newRow("Shift itself has none here") << int(Qt::Key_Shift) << false << 0;
    }
    void qtKeys()
    {
        QFETCH(int, qtKey);
        QFETCH(bool, keypad);
        QFETCH(int, vk);
        QCOMPARE(QtKeyToVirtualKey(qtKey, keypad), vk);
    }

    void modifierKeys()
    {
        // A loop has no row name to show in a failure, so the message gives the key code in
        // hexadecimal.
        for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_AltGr,
                        Qt::Key_Super_L})
            QVERIFY2(IsQtModifierKey(key), qPrintable(QString::number(key, 16)));
        // CapsLock is in this list on purpose: it is a lock, not a modifier that can be held in a
        // combination.
        for (int key : {Qt::Key_A, Qt::Key_F1, Qt::Key_CapsLock, Qt::Key_Escape})
            QVERIFY2(!IsQtModifierKey(key), qPrintable(QString::number(key, 16)));
    }

    void keysyms_data()
    {
        QTest::addColumn<int>("vk");
        QTest::addColumn<quint32>("keysym");
        // Letters give the lower-case keysym, the one their key carries without Shift.
        QTest::newRow("A") << 0x41 << quint32(XKB_KEY_a);
        QTest::newRow("Z") << 0x5A << quint32(XKB_KEY_z);
        QTest::newRow("0") << 0x30 << quint32(XKB_KEY_0);
        // The keypad keeps keysyms of its own, so 0x65 must not give the main row's 5.
        QTest::newRow("keypad 5") << 0x65 << quint32(XKB_KEY_KP_5);
        QTest::newRow("F1") << 0x70 << quint32(XKB_KEY_F1);
        QTest::newRow("F24") << 0x87 << quint32(XKB_KEY_F24);
        QTest::newRow("BkSp") << 0x08 << quint32(XKB_KEY_BackSpace);
        QTest::newRow("Enter") << 0x0D << quint32(XKB_KEY_Return);
        QTest::newRow("Space") << 0x20 << quint32(XKB_KEY_space);
        QTest::newRow("PgUp") << 0x21 << quint32(XKB_KEY_Prior);
        QTest::newRow("Del") << 0x2E << quint32(XKB_KEY_Delete);
        QTest::newRow("PrintScreen") << 0x2C << quint32(XKB_KEY_Print);
        QTest::newRow("Pause") << 0x13 << quint32(XKB_KEY_Pause);
        QTest::newRow("keypad *") << 0x6A << quint32(XKB_KEY_KP_Multiply);
        QTest::newRow(";") << 0xBA << quint32(XKB_KEY_semicolon);
        QTest::newRow("'") << 0xDE << quint32(XKB_KEY_apostrophe);
        QTest::newRow("<> of ISO keyboards") << 0xE2 << quint32(XKB_KEY_less);
        QTest::newRow("none") << 0 << 0u;
        QTest::newRow("unassigned") << 0xE9 << 0u;
        // The code is not cut to its low byte, which would have turned 0x141 into the letter A
        // (0x41).
        QTest::newRow("above the byte") << 0x141 << 0u;
    }
    void keysyms()
    {
        QFETCH(int, vk);
        QFETCH(quint32, keysym);
        QCOMPARE(virtualKeyToKeysym(vk), keysym);
    }

    void keysymsBack_data()
    {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<int>("vk");
        QTest::newRow("q") << quint32(XKB_KEY_q) << 0x51;
        // Both cases of a letter lead to one virtual key, so the way back is not exact: Q gives
        // 0x51, and 0x51 gives q.
        QTest::newRow("Q") << quint32(XKB_KEY_Q) << 0x51;
        QTest::newRow("7") << quint32(XKB_KEY_7) << 0x37;
        // Unlike the text form of a combination, keysyms tell the keypad's 7 (0x67) from the main
        // row's (0x37).
        QTest::newRow("keypad 7") << quint32(XKB_KEY_KP_7) << 0x67;
        QTest::newRow("F13") << quint32(XKB_KEY_F13) << 0x7C;
        QTest::newRow(";") << quint32(XKB_KEY_semicolon) << 0xBA;
        // Under a Cyrillic layout a key's keysym is no Latin letter, and 0 says that this symbol
        // alone does not identify the key.
        QTest::newRow("Cyrillic letter") << quint32(XKB_KEY_Cyrillic_shorti) << 0;
        QTest::newRow("no symbol") << 0u << 0;
    }
    void keysymsBack()
    {
        QFETCH(quint32, keysym);
        QFETCH(int, vk);
        QCOMPARE(keysymToVirtualKey(keysym), vk);
    }

    // Every key the capture field records can be grabbed.
    void everyCapturedKeyHasAKeysym()
    {
        // This range covers the printable ASCII characters, shifted signs included. Codes that
        // give 0 are passed over, since such a key is not recorded.
        for (int qtKey = Qt::Key_Space; qtKey <= Qt::Key_AsciiTilde; ++qtKey) {
            const int vk = QtKeyToVirtualKey(qtKey, false);
            if (vk)
                QVERIFY2(virtualKeyToKeysym(vk) != 0, qPrintable(QString::number(vk, 16)));
        }
        // Qt numbers its special keys far above the characters, so they need a range of their own.
        // It has gaps, and the check for 0 skips those too.
        for (int qtKey = Qt::Key_Escape; qtKey <= Qt::Key_F24; ++qtKey) {
            const int vk = QtKeyToVirtualKey(qtKey, false);
            if (vk)
                QVERIFY2(virtualKeyToKeysym(vk) != 0, qPrintable(QString::number(vk, 16)));
        }
    }

    void languageTags_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("tag");
        // The tag depends on the country as well as the language: us and gb are both English but
        // get ENU and ENG.
        QTest::newRow("us") << QStringLiteral("us") << QStringLiteral("ENU");
        QTest::newRow("gb") << QStringLiteral("gb") << QStringLiteral("ENG");
        QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("RUS");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("DEU");
        QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("FRA");
        QTest::newRow("ua") << QStringLiteral("ua") << QStringLiteral("UKR");
        // The lookup ignores the case of the layout code.
        QTest::newRow("upper case code") << QStringLiteral("RU") << QStringLiteral("RUS");
        // A code outside the table becomes its own tag in capitals, cut to three letters: "xx"
        // gives XX and "brai" gives BRA.
        QTest::newRow("unknown short code") << QStringLiteral("xx") << QStringLiteral("XX");
        QTest::newRow("unknown long code") << QStringLiteral("brai") << QStringLiteral("BRA");
    }
    void languageTags()
    {
        QFETCH(QString, layout);
        QFETCH(QString, tag);
        QCOMPARE(X11KeyboardLayouts::languageTag(layout), tag);
    }
};

// No application object is created, as nothing tested here needs an event loop or a display.
QTEST_APPLESS_MAIN(TestVirtualKeys)
#include "tst_virtualkeys.moc"
