// The text forms of booleans, integers and floats in the settings file.
#include "ValueForms.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Pins down which texts ValueForms accepts and which text it writes, as tables of rows that Qt
// Test feeds to the slot of the same name. The parsers answer an optional, empty for text they
// refuse, and are checked first for whether they accept and then for the value. Formatting and
// parsing are also chained, for integers in parseInt and for floats in floatRoundTrip, so a change
// to one side that the other does not follow is caught.
class TestValueForms : public QObject
{
    Q_OBJECT

private slots:
    void parseInt_data();
    void parseInt();
    void parseBool_data();
    void parseBool();
    void formatFloat_data();
    void formatFloat();
    void parseFloat_data();
    void parseFloat();
    void floatRoundTrip_data();
    void floatRoundTrip();
};

void TestValueForms::parseInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("decimal") << u"382"_s << true << 382;
    QTest::newRow("negative") << u"-1"_s << true << -1;
    QTest::newRow("plus sign") << u"+7"_s << true << 7;
    QTest::newRow("leading zeros") << u"007"_s << true << 7;
    QTest::newRow("zero") << u"0"_s << true << 0;
    QTest::newRow("dollar hex") << u"$1F"_s << true << 31;
    QTest::newRow("x hex") << u"x1f"_s << true << 31;
    QTest::newRow("X hex") << u"X10"_s << true << 16;
    QTest::newRow("0x hex") << u"0x0"_s << true << 0;
    QTest::newRow("0X hex mixed case digits") << u"0XaB"_s << true << 0xAB;
    QTest::newRow("negative hex") << u"-$10"_s << true << -16;
    // Hex digits are taken as a 32-bit pattern, so eight F give -1, although the same number
    // written in decimal would be out of range. Nine digits, as in $100000000, no longer fit and
    // are refused.
    QTest::newRow("hex all 32 bits") << u"$FFFFFFFF"_s << true << -1;
    QTest::newRow("largest") << u"2147483647"_s << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the minus sign would be
    // applied to a wider type.
    QTest::newRow("smallest") << u"-2147483648"_s << true << int(-2147483647 - 1);
    QTest::newRow("too large") << u"2147483648"_s << false << 0;
    QTest::newRow("hex too large") << u"$100000000"_s << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("sign only") << u"-"_s << false << 0;
    // A prefix or a sign needs at least one digit after it; it does not count as zero.
    QTest::newRow("prefix only") << u"0x"_s << false << 0;
    QTest::newRow("dollar only") << u"$"_s << false << 0;
    QTest::newRow("two signs") << u"--1"_s << false << 0;
    QTest::newRow("hex digit in decimal") << u"1A"_s << false << 0;
    QTest::newRow("bad hex digit") << u"$1G"_s << false << 0;
    QTest::newRow("word") << u"true"_s << false << 0;
    QTest::newRow("float") << u"1.5"_s << false << 0;
    QTest::newRow("inner blank") << u"1 2"_s << false << 0;
    // A digit in Unicode but not in ASCII. A test for digits by Unicode class would let it
    // through.
    QTest::newRow("non-ASCII digit") << u"١"_s << false << 0;
}

void TestValueForms::parseInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const std::optional<int> parsed = ValueForms::parseInt(text);
    // A mismatch ends the function here, so the optional is dereferenced below only when it holds
    // a value. The 0 in refused rows is a filler and is not compared.
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
    // Only text already in the form that formatInt writes can come back unchanged. Hex, a plus
    // sign and leading zeros are left out: 007 parses to 7 and would be written as 7. A single 0
    // does not start with 00 and is compared.
    if (valid && !text.contains(u'x', Qt::CaseInsensitive) && !text.contains(u'$') &&
        !text.startsWith(u'+') && !text.startsWith(u"00"))
        QCOMPARE(ValueForms::formatInt(value), text);
}

void TestValueForms::parseBool_data()
{
    QTest::addColumn<QString>("text");
    // An int instead of a bool, because there are three outcomes: 1 for true, 0 for false and -1
    // for text that is refused.
    QTest::addColumn<int>("expected"); // -1: no boolean (the key's default applies)

    QTest::newRow("1") << u"1"_s << 1;
    QTest::newRow("0") << u"0"_s << 0;
    QTest::newRow("any non-zero") << u"-5"_s << 1;
    QTest::newRow("hex zero") << u"0x0"_s << 0;
    QTest::newRow("hex non-zero") << u"$10"_s << 1;
    // Booleans follow the integer forms, so $10 is true and 0x0 is false, while the words
    // themselves are refused. Accepting them would change the meaning of files in which they now
    // fall back to the default.
    QTest::newRow("true is no integer") << u"true"_s << -1;
    QTest::newRow("false is no integer") << u"false"_s << -1;
    QTest::newRow("yes") << u"yes"_s << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestValueForms::parseBool()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const std::optional<bool> parsed = ValueForms::parseBool(text);
    QCOMPARE(parsed.has_value(), expected >= 0);
    if (parsed)
        QCOMPARE(*parsed, expected == 1);
    QCOMPARE(ValueForms::formatBool(true), u"1"_s);
    QCOMPARE(ValueForms::formatBool(false), u"0"_s);
}

void TestValueForms::formatFloat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");

    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("zero") << 0.0 << c << u"0"_s;
    // The sign of a negative zero is dropped, so that both zeros give the same text.
    QTest::newRow("negative zero") << -0.0 << c << u"0"_s;
    QTest::newRow("whole") << 3.0 << c << u"3"_s;
    QTest::newRow("half") << 2.5 << c << u"2.5"_s;
    QTest::newRow("negative") << -2.5 << c << u"-2.5"_s;
    QTest::newRow("comma locale") << 0.0625 << german << u"0,0625"_s;
    QTest::newRow("comma locale whole") << 10.0 << german << u"10"_s;
    QTest::newRow("smallest fixed") << 0.0001 << c << u"0.0001"_s;
    // Fixed notation ends at 0.0001 on the small side and below 10^15 on the large side; beyond
    // that the exponent form takes over, with a capital E and neither a plus sign nor padding
    // zeros, as in 1E-5 and 1.5E20.
    QTest::newRow("below 0.0001") << 0.00001 << c << u"1E-5"_s;
    QTest::newRow("below 0.0001 with mantissa") << 0.000015 << german << u"1,5E-5"_s;
    QTest::newRow("negative exponent form") << -0.0000002 << c << u"-2E-7"_s;
    QTest::newRow("largest fixed") << 999999999999999.0 << c << u"999999999999999"_s;
    QTest::newRow("10^15") << 1e15 << c << u"1E15"_s;
    QTest::newRow("exponent without plus or zeros") << 1.5e20 << c << u"1.5E20"_s;
    QTest::newRow("three-digit exponent") << 1e300 << c << u"1E300"_s;
    // The 15 digits kept are 1.23456789012345, and the next digit, 6, rounds the last one up to 6.
    QTest::newRow("15 significant digits") << 123456789012345678.0 << c << u"1.23456789012346E17"_s;
    // The sum is stored as about 0.30000000000000004. Cutting to 15 significant digits hides that
    // error, and trailing zeros are dropped.
    QTest::newRow("rounded to 15 digits") << 0.1 + 0.2 << c << u"0.3"_s;
    QTest::newRow("15 digits fixed") << 1234.56789012345 << c << u"1234.56789012345"_s;
    // The value is below 10^15, but rounding to 15 digits lifts it to 10^15. The form must
    // therefore be chosen after rounding, or a 16-digit fixed number would appear.
    QTest::newRow("rounds up into exponent form") << 999999999999999.9 << c << u"1E15"_s;
}

void TestValueForms::formatFloat()
{
    QFETCH(double, value);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QCOMPARE(ValueForms::formatFloat(value, locale), text);
}

void TestValueForms::parseFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("point") << u"2.5"_s << c << true << 2.5;
    QTest::newRow("locale comma") << u"0,0625"_s << german << true << 0.0625;
    // The point is accepted whatever the locale, so a file written under a point locale can still
    // be read under a comma locale.
    QTest::newRow("point under comma locale") << u"0.0625"_s << german << true << 0.0625;
    QTest::newRow("comma under point locale") << u"0,5"_s << english << false << 0.0;
    // Group separators are refused and not skipped. Under the English locale a comma is one, which
    // is why 0,5 fails there and does not turn into 5.
    QTest::newRow("group separator refused") << u"1.234,5"_s << german << false << 0.0;
    QTest::newRow("english group separator refused") << u"1,234.5"_s << english << false << 0.0;
    QTest::newRow("whole") << u"3"_s << c << true << 3.0;
    QTest::newRow("negative") << u"-1.5"_s << c << true << -1.5;
    QTest::newRow("plus") << u"+1.5"_s << c << true << 1.5;
    QTest::newRow("exponent") << u"1E-5"_s << c << true << 1e-5;
    QTest::newRow("exponent with comma") << u"1,5E20"_s << german << true << 1.5e20;
    QTest::newRow("lower-case exponent") << u"2e3"_s << c << true << 2000.0;
    QTest::newRow("leading point") << u".5"_s << c << true << 0.5;
    QTest::newRow("empty") << QString() << c << false << 0.0;
    QTest::newRow("word") << u"abc"_s << c << false << 0.0;
    QTest::newRow("two points") << u"1.2.3"_s << c << false << 0.0;
    QTest::newRow("two signs") << u"--1"_s << c << false << 0.0;
    QTest::newRow("trailing text") << u"1.5x"_s << c << false << 0.0;
    // The usual number conversions accept inf and nan, so these need a refusal of their own. 1E999
    // is beyond the largest double, about 1.8E308, and must not come back as infinity.
    QTest::newRow("infinity") << u"inf"_s << c << false << 0.0;
    QTest::newRow("not a number") << u"nan"_s << c << false << 0.0;
    QTest::newRow("out of range") << u"1E999"_s << c << false << 0.0;
    QTest::newRow("inner blank") << u"1 5"_s << c << false << 0.0;
}

void TestValueForms::parseFloat()
{
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const std::optional<double> parsed = ValueForms::parseFloat(text, locale);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestValueForms::floatRoundTrip_data()
{
    // The values have at most 15 significant digits, as many as formatFloat keeps, so nothing is
    // lost on the way to text. A value such as 0.1 + 0.2 would not come back exactly.
    QTest::addColumn<double>("value");
    QTest::newRow("tenth") << 0.1;
    QTest::newRow("spin value") << 2.75;
    QTest::newRow("tiny") << 3.25e-12;
    QTest::newRow("huge") << -6.02214076e23;
    QTest::newRow("15 digits") << 0.123456789012345;
}

void TestValueForms::floatRoundTrip()
{
    QFETCH(double, value);
    // Covers a point locale and two comma locales, in fixed and in exponent form. The same locale
    // is used for writing and reading, as a comma written under one may be refused under another.
    for (const QLocale &locale :
         {QLocale::c(), QLocale(QLocale::German), QLocale(QLocale::French)}) {
        const QString text = ValueForms::formatFloat(value, locale);
        const std::optional<double> back = ValueForms::parseFloat(text, locale);
        // Stops before the dereference below if the text was refused, and prints that text, since
        // the row name alone does not tell the locale.
        QVERIFY2(back.has_value(), qPrintable(text));
        QCOMPARE(*back, value);
    }
}

QTEST_GUILESS_MAIN(TestValueForms)
#include "tst_valueforms.moc"
