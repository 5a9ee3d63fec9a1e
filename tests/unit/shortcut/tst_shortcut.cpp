// The text form of a key combination as the settings file stores it.
#include "ShortCut.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks the three functions that name a key, write a stored combination as text and read that
// text back. Each slot ending in _data fills a table, and Qt Test runs the slot of the same name
// without that ending once per row; the last two slots make their own values. A layout is passed
// in as a plain function from key code to label, so no result depends on the keyboard of the
// machine. Empty text means there is no name to show, and 0 means the text is no combination.
// These three flags are OR-ed over a key code to build a value.
constexpr ShortCut S = ShortCutFlag::Shift;
constexpr ShortCut C = ShortCutFlag::Ctrl;
constexpr ShortCut A = ShortCutFlag::Alt;

// A layout that names a few keys outside the fixed table, as a US layout would.
QString usLayout(int vk)
{
    switch (vk) {
    case 0xBA:
        return u";"_s;
    case 0xBC:
        return u","_s;
    case 0xC0:
        return u"`"_s;
    case 0x6A:
        return u"Num *"_s;
    case 0x90:
        return u"Num Lock"_s;
    // A trap rather than a label: if the name lookup ever asked the layout about code 0, this text
    // would replace the empty name that the row "zero is no key" expects.
    case 0x00:
        return u"zero must never be asked"_s;
    default:
        return {};
    }
}

// A layout whose key 0xDE is labelled with a caret, as the Japanese one.
QString caretLayout(int vk)
{
    // The caret is also the parser's short form of Ctrl, so this label makes a key's text clash
    // with a prefix.
    return vk == 0xDE ? u"^"_s : QString();
}

// A layout that gives the key 0xBA another label.
QString germanLayout(int vk)
{
    // The label is a capital outside ASCII, which lets roundTrip check that case is ignored there
    // too.
    return vk == 0xBA ? u"Ü"_s : QString();
}

} // namespace

class TestShortCut : public QObject
{
    Q_OBJECT

private slots:
    void keyNames_data();
    void keyNames();
    void format_data();
    void format();
    void parse_data();
    void parse();
    void roundTrip();
    void lowNamedCodesKeepTheirHighBit();
};

void TestShortCut::keyNames_data()
{
    // Qt Test checks the type of each value streamed into a row against its column, so values
    // built from flags are cast to int below.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");

    // usLayout has no label for any of these codes, so a row passes only if the lookup has the
    // name itself.
    const QList<QPair<int, QString>> fixed = {
        {0x08, u"BkSp"_s},  {0x09, u"Tab"_s},  {0x0D, u"Enter"_s}, {0x1B, u"Esc"_s},
        {0x20, u"Space"_s}, {0x21, u"PgUp"_s}, {0x22, u"PgDn"_s},  {0x23, u"End"_s},
        {0x24, u"Home"_s},  {0x25, u"Left"_s}, {0x26, u"Up"_s},    {0x27, u"Right"_s},
        {0x28, u"Down"_s},  {0x2D, u"Ins"_s},  {0x2E, u"Del"_s}};
    for (const auto &[code, name] : fixed)
        QTest::addRow("%s", qPrintable(name)) << code << name;
    for (int d = 0; d <= 9; ++d) {
        QTest::addRow("digit %d", d) << 0x30 + d << QString::number(d);
        // Keypad digits share the names of the main row: 0x35 and 0x65 are both "5". The text
        // cannot tell them apart, so the parser has to settle on one.
        QTest::addRow("keypad %d", d) << 0x60 + d << QString::number(d);
    }
    for (int l = 0; l < 26; ++l)
        QTest::addRow("letter %c", 'A' + l) << 0x41 + l << QString(QChar(u'A' + l));
    // The count starts at 1, hence the base 0x6F: F1 is 0x70 and F24 is 0x87.
    for (int f = 1; f <= 24; ++f)
        QTest::addRow("F%d", f) << 0x6F + f << u"F"_s + QString::number(f);
    QTest::newRow("layout: semicolon key") << 0xBA << u";"_s;
    QTest::newRow("layout: keypad multiply") << 0x6A << u"Num *"_s;
    QTest::newRow("layout: no such key") << 0xFF << QString();
    QTest::newRow("zero is no key") << 0x00 << QString();
    // 0x2F lies between Del (0x2E) and the digit 0 (0x30). The layout has no label for it either,
    // so the name stays empty.
    QTest::newRow("gaps of the table go to the layout") << 0x2F << QString();
    // 0x141 cut to its low byte is 0x41, the letter A.
    QTest::newRow("only the low byte counts") << 0x141 << u"A"_s;
    QTest::newRow("flags ignored") << int(C | A | 0x70) << u"F1"_s;
}

void TestShortCut::keyNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(ShortCutKeyName(code, usLayout), name);
}

void TestShortCut::format_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << 0 << QString();
    // Prefixes without a key would not parse back to the same value, so nothing is written at all.
    QTest::newRow("flags without a key") << int(C | A) << QString();
    QTest::newRow("plain letter") << 0x51 << u"Q"_s;
    QTest::newRow("Ctrl+Alt+Q") << int(C | A | 0x51) << u"Ctrl+Alt+Q"_s;
    QTest::newRow("Shift+Ctrl+Alt+F12") << int(S | C | A | 0x7B) << u"Shift+Ctrl+Alt+F12"_s;
    QTest::newRow("Shift+Alt") << int(S | A | 0x20) << u"Shift+Alt+Space"_s;
    QTest::newRow("keypad digit under the digit's name") << int(C | 0x65) << u"Ctrl+5"_s;
    QTest::newRow("layout-named key") << int(S | 0xBC) << u"Shift+,"_s;
    // 0xE8 has neither a fixed name nor a label here; a bare "Shift+Ctrl+" would be read back as
    // 0.
    QTest::newRow("unnamed key drops the prefixes") << int(S | C | 0xE8) << QString();
    QTest::newRow("F24") << 0x87 << u"F24"_s;
}

void TestShortCut::format()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(FormatShortCutText(ShortCut(value), usLayout), text);
}

void TestShortCut::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("canonical") << u"Ctrl+Alt+Q"_s << int(C | A | 0x51);
    QTest::newRow("any order, any case") << u"alt+ctrl+q"_s << int(C | A | 0x51);
    QTest::newRow("caret is Ctrl") << u"^Q"_s << int(C | 0x51);
    QTest::newRow("Alt and caret") << u"Alt+^Q"_s << int(C | A | 0x51);
    // Setting a flag twice changes nothing, so the four prefixes leave only Shift and Ctrl over F5
    // (0x74).
    QTest::newRow("repeated prefixes") << u"Shift+shift+^Ctrl+F5"_s << int(S | C | 0x74);
    QTest::newRow("prefix only") << u"Ctrl+"_s << 0;
    QTest::newRow("prefixes only") << u"Shift+Alt+"_s << 0;
    QTest::newRow("unknown name") << u"Ctrl+Nope"_s << 0;
    QTest::newRow("unknown bare name") << u"Pause"_s << 0;
    // Both 0x37 and 0x67 are named "7"; the main-row code wins.
    QTest::newRow("keypad name is the main digit") << u"Ctrl+7"_s << int(C | 0x37);
    QTest::newRow("fixed names ignoring case") << u"shift+pgdn"_s << int(S | 0x22);
    QTest::newRow("BkSp") << u"BKSP"_s << 0x08;
    QTest::newRow("F24") << u"f24"_s << 0x87;
    QTest::newRow("layout name") << u"Ctrl+;"_s << int(C | 0xBA);
    QTest::newRow("layout name with blank") << u"num lock"_s << 0x90;
    // Once "Ctrl+" is taken off, the name left is "+", which no key carries under this layout.
    QTest::newRow("plus as a key name is unknown") << u"Ctrl++"_s << 0;
    QTest::newRow("blanks are part of the name") << u"Ctrl+ Q"_s << 0;
    // Only the plus makes the word a prefix. Without it "Ctrl" is looked up as a key name and not
    // found.
    QTest::newRow("prefix without plus is a name") << u"Ctrl"_s << 0;
}

void TestShortCut::parse()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(int(ParseShortCutText(text, usLayout)), value);
}

void TestShortCut::roundTrip()
{
    // Every fixed-table key with every flag set comes back, the keypad digits as
    // the main-row digits.
    for (int code = 1; code < 256; ++code) {
        for (ShortCut flags : {ShortCut(0), S, C, A, ShortCut(S | C | A)}) {
            const auto value = ShortCut(code | flags);
            const QString text = FormatShortCutText(value, usLayout);
            // A code without a name has empty text, which leaves nothing to parse.
            if (text.isEmpty())
                continue;
            // Keypad 5 with Ctrl is written "Ctrl+5" and comes back as 0x65 - 0x30 = 0x35 with the
            // same flag.
            const int expected = (code >= 0x60 && code <= 0x69) ? (code - 0x30) | flags : value;
            QCOMPARE(int(ParseShortCutText(text, usLayout)), expected);
        }
    }
    // A layout-named key comes back only under a layout that names it alike.
    const QString stored = FormatShortCutText(ShortCut(C | 0xBA), usLayout);
    QCOMPARE(stored, u"Ctrl+;"_s);
    // Here 0xBA is labelled "Ü", so ";" names no key and the whole text gives 0, not a Ctrl
    // without its key.
    QCOMPARE(int(ParseShortCutText(stored, germanLayout)), 0);
    QCOMPARE(int(ParseShortCutText(u"Ctrl+ü"_s, germanLayout)), int(C | 0xBA));
    // A key labelled "^" is no Ctrl, whatever its modifiers.
    for (ShortCut flags : {ShortCut(0), S, C, A, ShortCut(S | C | A)}) {
        const QString text = FormatShortCutText(ShortCut(flags | 0xDE), caretLayout);
        // Without flags the text is a lone "^", which has to be read as the key and not as a
        // prefix with nothing after it.
        QCOMPARE(int(ParseShortCutText(text, caretLayout)), int(flags | 0xDE));
    }
    // The first caret is the Ctrl prefix and the last one the key's name.
    QCOMPARE(int(ParseShortCutText(u"^^"_s, caretLayout)), int(C | 0xDE));
}

void TestShortCut::lowNamedCodesKeepTheirHighBit()
{
    // Codes 1..7 lie below the first code tried (8); a layout that names one of
    // them is matched through 0x100 + code, which keeps that extra bit.
    const KeyNameFn layout = [](int vk) { return vk == 0x03 ? u"Break"_s : QString(); };
    // The low byte of 0x103 is 3, the code this layout names, so the match is found there and Ctrl
    // is added to it.
    QCOMPARE(int(ParseShortCutText(u"Ctrl+Break"_s, layout)), int(C | 0x103));
    QCOMPARE(FormatShortCutText(ShortCut(C | 0x103), layout), u"Ctrl+Break"_s);
    // Without a layout only the fixed names exist.
    QCOMPARE(int(ParseShortCutText(u"Break"_s, nullptr)), 0);
    // A null layout is allowed: fixed names are found without one, and a code outside the table
    // simply has no name.
    QCOMPARE(int(ParseShortCutText(u"Alt+Enter"_s, nullptr)), int(A | 0x0D));
    QCOMPARE(FormatShortCutText(ShortCut(0xBA), nullptr), QString());
}

QTEST_GUILESS_MAIN(TestShortCut)
#include "tst_shortcut.moc"
