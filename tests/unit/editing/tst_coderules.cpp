/*
 * Checks the text helpers of CodeRules and the ordering of Collation against tables of inputs and
 * expected results. Qt Test fills a table from the slot ending in _data, then calls the slot of
 * the same name once per row, where QFETCH reads the columns by the names given to addColumn. The
 * fault table also covers the message that goes with a fault, and the ordering table also checks
 * that sort keys agree with direct comparison. The slots share no state, so their order does not
 * matter.
 */
#include "CodeRules.h"
#include "Collation.h"

#include <QtTest>

#include <algorithm>

using namespace CodeRules;
// The enum is a column type in the fault table, so it needs a metatype. The macro has to stand at
// global scope, hence the qualified name in spite of the using directive.
Q_DECLARE_METATYPE(CodeRules::CodeFault)

// The text rules of the item editor and the order of the list.
class TestCodeRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void trimsCharactersUpToBlank_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("empty") << u""_qs << u""_qs;
        QTest::newRow("blanks only") << u"   "_qs << u""_qs;
        QTest::newRow("blanks both ends") << u"  a b  "_qs << u"a b"_qs;
        QTest::newRow("tab, line feed, CR") << u"\t\na\r"_qs << u"a"_qs;
        QTest::newRow("control 0x01 and 0x1f") << u"\x01x\x1f"_qs << u"x"_qs;
        // Only codes up to 32 go: a no-break space and DEL stay.
        QTest::newRow("no-break space kept") << u"\u00a0a\u00a0"_qs << u"\u00a0a\u00a0"_qs;
        // The literal is split because a hex escape takes every hex digit that follows: written in
        // one piece, the letter a would be read as part of the escape and not as text.
        QTest::newRow("DEL kept") << u"\x7f"
                                     "a"_qs
                                  << u"\x7f"
                                     "a"_qs;
        QTest::newRow("inner blanks kept") << u"a  b"_qs << u"a  b"_qs;
    }
    void trimsCharactersUpToBlank()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(trimControl(text), trimmed);
    }

    void stripsOneQuoteAtEachEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("empty") << u""_qs << u""_qs;
        // The single quote is both the first and the last character. It may be taken off only
        // once, and the result is empty.
        QTest::newRow("one quote") << u"\""_qs << u""_qs;
        QTest::newRow("two quotes") << u"\"\""_qs << u""_qs;
        // One quote goes from each end, so three leave the middle one. Stripping in a loop would
        // leave nothing and fail here and in the row with two at each end.
        QTest::newRow("three quotes") << u"\"\"\""_qs << u"\""_qs;
        QTest::newRow("quoted path") << u"\"/a b/c\""_qs << u"/a b/c"_qs;
        QTest::newRow("two at each end") << u"\"\"x\"\""_qs << u"\"x\""_qs;
        QTest::newRow("leading only") << u"\"x"_qs << u"x"_qs;
        QTest::newRow("trailing only") << u"x\""_qs << u"x"_qs;
        QTest::newRow("inner quotes kept") << u"a\"b\"c"_qs << u"a\"b\"c"_qs;
    }
    void stripsOneQuoteAtEachEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(stripOuterQuotes(text), stripped);
    }

    // The reserved section name is matched as a whole and without regard to case, so the same name
    // with a 2 behind it is accepted. Brackets count only when closing: "[np" passes and "a]b"
    // does not.
    void findsCodesTheFileCannotKeep_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<CodeFault>("fault");
        QTest::newRow("plain") << u"np"_qs << CodeFault::None;
        QTest::newRow("inner blank") << u"n p"_qs << CodeFault::None;
        QTest::newRow("opening bracket") << u"[np"_qs << CodeFault::None;
        QTest::newRow("equals and semicolon") << u";a=b"_qs << CodeFault::None;
        QTest::newRow("non-ASCII") << u"\u00e9t\u00e9"_qs << CodeFault::None;
        QTest::newRow("common section")
            << u"DovraneCommonSettings"_qs << CodeFault::CommonSectionName;
        QTest::newRow("common section, lower case")
            << u"dovranecommonsettings"_qs << CodeFault::CommonSectionName;
        QTest::newRow("common section, mixed case")
            << u"DOVRANEcommonSETTINGS"_qs << CodeFault::CommonSectionName;
        QTest::newRow("common section with more")
            << u"DovraneCommonSettings2"_qs << CodeFault::None;
        QTest::newRow("leading blank") << u" np"_qs << CodeFault::BlankAtEnd;
        QTest::newRow("trailing blank") << u"np "_qs << CodeFault::BlankAtEnd;
        QTest::newRow("bracket") << u"a]b"_qs << CodeFault::ClosingBracket;
        QTest::newRow("bracket alone") << u"]"_qs << CodeFault::ClosingBracket;
        QTest::newRow("tab") << u"a\tb"_qs << CodeFault::ControlCharacter;
        // A line feed at the end is reported as a control character, not as a blank at the end;
        // BlankAtEnd is expected here for the space character.
        QTest::newRow("line feed") << u"a\n"_qs << CodeFault::ControlCharacter;
        QTest::newRow("carriage return") << u"\ra"_qs << CodeFault::ControlCharacter;
        QTest::newRow("DEL") << u"a\x7f"_qs << CodeFault::ControlCharacter;
        QTest::newRow("C1 control") << u"a\u0085"_qs << CodeFault::ControlCharacter;
    }
    void findsCodesTheFileCannotKeep()
    {
        QFETCH(QString, code);
        QFETCH(CodeFault, fault);
        QCOMPARE(codeFault(code), fault);
        // Every refusal names its reason; an accepted code has no message.
        QCOMPARE(codeFaultText(fault).isEmpty(), fault == CodeFault::None);
    }

    // Case is ignored beyond ASCII too, as the accented pair shows, but blanks count: "np" and "
    // np" are different sections.
    void sectionsMatchIgnoringCase()
    {
        QVERIFY(sameSection(u"np"_qs, u"NP"_qs));
        QVERIFY(sameSection(u"\u00e9t\u00e9"_qs, u"\u00c9T\u00c9"_qs));
        QVERIFY(!sameSection(u"np"_qs, u" np"_qs));
        QVERIFY(!sameSection(u"np"_qs, u"npx"_qs));
    }

    // Letters are ordered before their case; the locale's collation decides.
    void ordersLinguistically_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("sorted");
        const QStringList bAa{u"b"_qs, u"A"_qs, u"a"_qs};
        const QStringList aAb{u"a"_qs, u"A"_qs, u"b"_qs};
        QTest::newRow("en_US") << u"en_US"_qs << bAa << aAb;
        QTest::newRow("de_DE") << u"de_DE"_qs << bAa << aAb;
        // The C locale has no collation of its own: the common one is used.
        QTest::newRow("C") << u"C"_qs << bAa << aAb;
        // Plain code order would put both capitalised words first, since Z (0x5A) comes before a
        // (0x61).
        QTest::newRow("capital word before small after")
            << u"en_US"_qs << QStringList{u"Zeta"_qs, u"alpha"_qs, u"Beta"_qs}
            << QStringList{u"alpha"_qs, u"Beta"_qs, u"Zeta"_qs};
        // Case decides only when the letters are the same: "ab" goes before "Ab", yet both go
        // before "AC" because b comes before c.
        QTest::newRow("case only between otherwise equal")
            << u"en_US"_qs << QStringList{u"ab"_qs, u"Ab"_qs, u"aa"_qs, u"AC"_qs}
            << QStringList{u"aa"_qs, u"ab"_qs, u"Ab"_qs, u"AC"_qs};
        QTest::newRow("German umlaut as a")
            << u"de_DE"_qs << QStringList{u"b"_qs, u"\u00e4"_qs, u"a"_qs}
            << QStringList{u"a"_qs, u"\u00e4"_qs, u"b"_qs};
        // A word sort: hyphens and apostrophes weigh less than letters, so a
        // word keeps its place among the others ("co-op" by "coop"); other
        // signs and blanks still come before every letter.
        QTest::newRow("hyphen weighs less")
            << u"en_US"_qs << QStringList{u"cop"_qs, u"co-op"_qs, u"con"_qs, u"cook"_qs}
            << QStringList{u"con"_qs, u"cook"_qs, u"co-op"_qs, u"cop"_qs};
        // Read without the apostrophe the word is "oneil", and its second letter n falls between
        // the m of "oman" and the z of "oz".
        QTest::newRow("apostrophe weighs less")
            << u"de_DE"_qs << QStringList{u"oz"_qs, u"o'neil"_qs, u"oman"_qs}
            << QStringList{u"oman"_qs, u"o'neil"_qs, u"oz"_qs};
        // The hyphen is not ignored altogether: it breaks the tie between otherwise equal words,
        // and "co-op" goes before "coop".
        QTest::newRow("a word with a hyphen beside the same word without")
            << u"en_US"_qs << QStringList{u"coop"_qs, u"cop"_qs, u"co-op"_qs, u"coo"_qs}
            << QStringList{u"coo"_qs, u"co-op"_qs, u"coop"_qs, u"cop"_qs};
        QTest::newRow("other signs and blanks before letters")
            << u"en_US"_qs << QStringList{u"ab"_qs, u"a_b"_qs, u"aa"_qs, u"a b"_qs}
            << QStringList{u"a b"_qs, u"a_b"_qs, u"aa"_qs, u"ab"_qs};
    }
    void ordersLinguistically()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, input);
        QFETCH(QStringList, sorted);
        const Collation collation{QLocale(locale)};
        // The sort goes through compare(), while the loop below uses order() and sortKey(), so a
        // row covers all three. The sort is stable: words that compare() calls equal would stay in
        // input order and show up as a mismatch where the table wants them swapped.
        std::stable_sort(input.begin(), input.end(), [&](const QString &a, const QString &b) {
            return collation.compare(a, b) < 0;
        });
        QCOMPARE(input, sorted);
        // The sort keys give the same order as the comparison.
        for (qsizetype i = 0; i + 1 < sorted.size(); ++i) {
            const int byCompare = collation.order(sorted.at(i), sorted.at(i + 1));
            // Comparing keys promises only a sign, while order() gives exactly -1, 0 or 1. The
            // line below folds the number to its sign: 7 becomes 1 - 0 = 1, and -7 becomes 0 - 1 =
            // -1.
            const int byKeys =
                collation.sortKey(sorted.at(i)).compare(collation.sortKey(sorted.at(i + 1)));
            QCOMPARE((byKeys > 0) - (byKeys < 0), byCompare);
        }
    }

    void ordersWithSigns()
    {
        const Collation collation{QLocale(u"en_US"_qs)};
        QCOMPARE(collation.order(u"a"_qs, u"b"_qs), -1);
        QCOMPARE(collation.order(u"b"_qs, u"a"_qs), 1);
        QCOMPARE(collation.order(u"a"_qs, u"a"_qs), 0);
        // Case-sensitive: equal letters of different case are not equal.
        QCOMPARE(collation.order(u"a"_qs, u"A"_qs), -1);
    }
};

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TestCodeRules)
#include "tst_coderules.moc"
