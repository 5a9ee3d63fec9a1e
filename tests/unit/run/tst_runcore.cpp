/*
 * Checks the functions behind the Run command with plain values: how parameters are joined, which
 * action a code leads to, the table and text of the predefined codes, and the arithmetic and text
 * of the countdown. The inputs and expected results of most tests stand in a _data slot, and the
 * slot of the same name makes the call once per row. Times and locales are passed in as arguments,
 * so the results depend neither on the clock nor on the language of the machine. Nothing is
 * launched; a decision is only looked at.
 */
#include "Countdown.h"
#include "Predefined.h"
#include "RunDecision.h"

#include <QtTest>

using Action = RunDecision::Action;
// Makes the enum usable as a column type in the table of decisions.
Q_DECLARE_METATYPE(RunDecision::Action)

// The pure parts of the Run command and the countdown.
class TestRunCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void joinsParameters_data();
    void joinsParameters();
    void decidesRun_data();
    void decidesRun();
    void predefinedTableKeepsItsOrder();
    void predefinedMatchIsExact_data();
    void predefinedMatchIsExact();
    void listTextHasItsFifteenLines();
    void listTextShowsEachCrAsLineBreak();
    void roundsWaitHalfToEven_data();
    void roundsWaitHalfToEven();
    void secondsLeftNeverBelowZero_data();
    void secondsLeftNeverBelowZero();
    void counterTextUsesLocale_data();
    void counterTextUsesLocale();
};

// One blank is put between the two parts even when one of them is empty, so "-a" alone becomes "-a
// " and "x" alone becomes " x". Only when both are empty is there no blank.
void TestRunCore::joinsParameters_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("joined");
    QTest::newRow("item only keeps a trailing blank") << "-a"
                                                      << ""
                                                      << "-a ";
    QTest::newRow("extra only gets a leading blank") << ""
                                                     << "x"
                                                     << " x";
    QTest::newRow("both empty") << ""
                                << ""
                                << "";
    QTest::newRow("both") << "-a"
                          << "x y"
                          << "-a x y";
    // Nothing is trimmed: the blank after -a, the joining blank and the blank before x make three
    // in a row.
    QTest::newRow("blanks are kept as typed") << " -a "
                                              << " x"
                                              << " -a   x";
}

void TestRunCore::joinsParameters()
{
    QFETCH(QString, item);
    QFETCH(QString, extra);
    QFETCH(QString, joined);
    QCOMPARE(joinRunParams(item, extra), joined);
}

// The first five columns are what goes in, the other six are the expected fields of the decision.
// The rows follow the order of precedence: an item that was found, then a predefined code, then
// the text taken as a file name, then nothing.
void TestRunCore::decidesRun_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("usePredefined");
    QTest::addColumn<bool>("closeOnRun");
    QTest::addColumn<RunDecision::Action>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("beep");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("clear");

    // The found item is always file "item.bin" with parameters "-a".
    QTest::newRow("item, close on") << true << "np"
                                    << "x" << true << true << Action::CatalogueItem << "item.bin"
                                    << "-a x" << true << true << true;
    QTest::newRow("item, close off") << true << "np"
                                     << "" << true << false << Action::CatalogueItem << "item.bin"
                                     << "-a " << true << false << true;
    // The code is also in the predefined table, but the item that was found decides; the file is
    // item.bin and not calc.exe.
    QTest::newRow("item wins over the predefined code")
        << true << "ca"
        << "" << true << true << Action::CatalogueItem << "item.bin"
        << "-a " << true << true << true;
    QTest::newRow("item found with predefined codes off")
        << true << "np"
        << "" << false << true << Action::CatalogueItem << "item.bin"
        << "-a " << true << true << true;
    // The typed parameters are dropped, and the window stays open even though closing on run is
    // switched on. Only the fields are cleared.
    QTest::newRow("predefined ca: no params, no beep, no close")
        << false << "ca"
        << "ignored" << true << true << Action::Predefined << "calc.exe"
        << "" << false << false << true;
    QTest::newRow("predefined ff") << false << "ff"
                                   << "" << true << true << Action::Predefined << "firefox.exe"
                                   << "" << false << false << true;
    // Predefined codes are matched with their case, so this one falls through to a file of that
    // name. For a typed file the fields are kept, and there is neither a beep nor a close.
    QTest::newRow("CA is no predefined code") << false << "CA"
                                              << "-p" << true << true << Action::TypedFile << "CA"
                                              << "-p" << false << false << false;
    QTest::newRow("blank before ca goes as typed")
        << false << " ca"
        << "" << true << true << Action::TypedFile << " ca"
        << "" << false << false << false;
    // The parameters do not go through the joining used for items, which would put one more blank
    // in front.
    QTest::newRow("typed file keeps extra params unchanged")
        << false << "/usr/bin/env"
        << " a  b " << true << true << Action::TypedFile << "/usr/bin/env"
        << " a  b " << false << false << false;
    QTest::newRow("empty code does nothing") << false << ""
                                             << "x" << true << true << Action::Nothing << ""
                                             << "" << false << false << false;
    // The switch turns off more than the table: with it off, an unknown code is not tried as a
    // file name either.
    QTest::newRow("predefined codes off: unknown does nothing")
        << false << "zz"
        << "x" << false << true << Action::Nothing << ""
        << "" << false << false << false;
    QTest::newRow("predefined codes off: ca does nothing")
        << false << "ca"
        << "" << false << true << Action::Nothing << ""
        << "" << false << false << false;
}

void TestRunCore::decidesRun()
{
    QFETCH(bool, found);
    QFETCH(QString, code);
    QFETCH(QString, extra);
    QFETCH(bool, usePredefined);
    QFETCH(bool, closeOnRun);
    QFETCH(RunDecision::Action, action);
    QFETCH(QString, file);
    QFETCH(QString, params);
    QFETCH(bool, beep);
    QFETCH(bool, close);
    QFETCH(bool, clear);

    // The item is built for every row, but the call gets its address only when the row says it was
    // found; otherwise a null pointer stands for no match.
    const LaunchItem item{code, QStringLiteral("caption"), QStringLiteral("item.bin"),
                          QStringLiteral("-a")};
    // The request is filled by position, and its last two values are both bool. Swapping them
    // would still compile, so their order has to follow the declaration.
    const RunDecision d =
        decideRun(found ? &item : nullptr, {code, extra, usePredefined, closeOnRun});
    QCOMPARE(d.action, action);
    QCOMPARE(d.file, file);
    QCOMPARE(d.params, params);
    QCOMPARE(d.beep, beep);
    QCOMPARE(d.close, close);
    QCOMPARE(d.clearFields, clear);
}

// The order is part of what is promised, because findPredefinedCombination() answers with a row
// number. A row put in the middle shifts the numbers behind it.
void TestRunCore::predefinedTableKeepsItsOrder()
{
    const QStringList expected = {
        QStringLiteral("wd=winword.exe=WinWord"),
        QStringLiteral("ex=excel.exe=MS Excel"),
        QStringLiteral("ca=calc.exe=Calculator"),
        QStringLiteral("ii=iexplore.exe=Internet Explorer"),
        QStringLiteral("ss=services.msc=Services"),
        QStringLiteral("cd=cmd.exe=Command line (cmd.exe)"),
        QStringLiteral("cf=config.exe=Control Panel"),
        QStringLiteral("az=appwiz.cpl=Install/Remove console"),
        QStringLiteral("as=msaccess.exe=Microsoft Access"),
        QStringLiteral("cm=charmap.exe=Character map"),
        QStringLiteral("rd=mstsc.exe=Remote Desktop"),
        QStringLiteral("sr=lusrmgr.msc=Users management console"),
        QStringLiteral("rg=regedit.exe=Regedit"),
        QStringLiteral("ff=firefox.exe=FireFox"),
    };
    QStringList actual;
    // Each row becomes one string such as "ca=calc.exe=Calculator", so that a single list
    // comparison covers code, file, label and order.
    for (const PredefinedCombination &row : PredefinedCombinations())
        actual << QLatin1String(row.code) + QLatin1Char('=') + QLatin1String(row.file) +
                      QLatin1Char('=') + QLatin1String(row.label);
    QCOMPARE(actual, expected);
}

// The result is the row in the table counted from 0, or -1 for no match. With fourteen rows the
// last one is 13.
void TestRunCore::predefinedMatchIsExact_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("row");
    QTest::newRow("first") << "wd" << 0;
    QTest::newRow("last") << "ff" << 13;
    QTest::newRow("cf") << "cf" << 6;
    QTest::newRow("upper case") << "WD" << -1;
    QTest::newRow("mixed case") << "Ca" << -1;
    QTest::newRow("leading blank") << " ca" << -1;
    QTest::newRow("trailing blank") << "ca " << -1;
    // The code must match in full; beginning with "ca" is not enough.
    QTest::newRow("longer") << "cal" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestRunCore::predefinedMatchIsExact()
{
    QFETCH(QString, code);
    QFETCH(int, row);
    QCOMPARE(findPredefinedCombination(code), row);
}

// The text has an order of its own, different from the table: cf is the fourth code here and the
// seventh there. The last five codes also have a blank between colon and tab, and that is compared
// too.
void TestRunCore::listTextHasItsFifteenLines()
{
    const QString text = PredefinedListText();
    QVERIFY(!text.contains(QLatin1Char('\n')));
    QVERIFY(text.endsWith(QLatin1Char('\r')));
    // Every line ends in a carriage return, so splitting gives one piece more than there are
    // lines: fifteen lines make sixteen pieces, the last one empty.
    const QStringList lines = text.split(QLatin1Char('\r'));
    const QStringList expected = {
        QStringLiteral("Predefined following combinations:"),
        QStringLiteral("wd:\tWinWord"),
        QStringLiteral("ex:\tMS Excel"),
        QStringLiteral("ca:\tCalculator"),
        QStringLiteral("cf:\tControl Panel"),
        QStringLiteral("cd:\tCommand line (cmd.exe)"),
        QStringLiteral("cm:\tCharacter map"),
        QStringLiteral("ss:\tServices"),
        QStringLiteral("as:\tMicrosoft Access"),
        QStringLiteral("az:\tInstall/Remove console"),
        QStringLiteral("sr: \tUsers management console"),
        QStringLiteral("rg: \tRegedit"),
        QStringLiteral("rd: \tRemote Desktop"),
        QStringLiteral("ii: \tInternet Explorer"),
        QStringLiteral("ff: \tFireFox"),
        QString(), // after the CR that ends the last line
    };
    QCOMPARE(lines, expected);
}

// Each carriage return becomes exactly one line feed, including the one at the very end, so the
// fifteen lines give fifteen line feeds.
void TestRunCore::listTextShowsEachCrAsLineBreak()
{
    const QString shown = crLinesForDisplay(PredefinedListText());
    QVERIFY(!shown.contains(QLatin1Char('\r')));
    QCOMPARE(shown.count(QLatin1Char('\n')), 15);
    QCOMPARE(crLinesForDisplay(QStringLiteral("a\rb\r")), QStringLiteral("a\nb\n"));
}

// Seconds become whole milliseconds, and an exact half goes to the even neighbour: 62.5 gives 62,
// 187.5 gives 188. Both inputs are sums of powers of two, which a double holds exactly, so these
// are true halves and not rounding noise.
void TestRunCore::roundsWaitHalfToEven_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("ms");
    QTest::newRow("0.0625 down to even") << 0.0625 << 62;
    QTest::newRow("0.1875 up to even") << 0.1875 << 188;
    // Half a millisecond goes to 0 and not to 1, which also means that this wait does not arm a
    // launch.
    QTest::newRow("half a millisecond to even zero") << 0.0005 << 0;
    QTest::newRow("0.0015") << 0.0015 << 2;
    QTest::newRow("three seconds") << 3.0 << 3000;
    QTest::newRow("half a second") << 0.5 << 500;
    QTest::newRow("zero") << 0.0 << 0;
    // The rule holds below zero as well: -62.5 goes to the even -62.
    QTest::newRow("negative half to even") << -0.0625 << -62;
    QTest::newRow("negative") << -2.0 << -2000;
    // 1e12 seconds are 1e15 milliseconds, far more than 32 bits can hold, so the result stops at
    // the largest value. Converting such a double to int directly would be undefined behaviour.
    QTest::newRow("huge stays in range") << 1e12 << std::numeric_limits<qint32>::max();
    QTest::newRow("hugely negative stays in range") << -1e12 << std::numeric_limits<qint32>::min();
    // Not a number compares false with everything and would slip past simple range checks; it has
    // to come out as 0.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestRunCore::roundsWaitHalfToEven()
{
    QFETCH(double, seconds);
    QFETCH(int, ms);
    QCOMPARE(Countdown::waitMs(seconds), ms);
    // A launch is armed by the rounded value and only when it is above zero, so zero, negative and
    // vanishingly small waits arm nothing.
    QCOMPARE(Countdown::armsLaunch(Countdown::waitMs(seconds)), ms > 0);
}

// Deadline and current time are in milliseconds and the result is in seconds: (13000 - 10000) /
// 1000 = 3.0. A deadline already passed gives 0 and not a negative number.
void TestRunCore::secondsLeftNeverBelowZero_data()
{
    QTest::addColumn<qint64>("deadline");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<double>("left");
    QTest::newRow("three seconds") << qint64(13000) << qint64(10000) << 3.0;
    QTest::newRow("a quarter") << qint64(10250) << qint64(10000) << 0.25;
    QTest::newRow("at the deadline") << qint64(10000) << qint64(10000) << 0.0;
    QTest::newRow("past the deadline") << qint64(10000) << qint64(12000) << 0.0;
    // A day has 86,400,000 milliseconds and both values lie beyond it. Times must therefore keep
    // counting and not start again at midnight; the difference of 2000 still gives 2.0.
    QTest::newRow("past midnight of a day clock")
        << qint64(86'403'000) << qint64(86'401'000) << 2.0;
}

void TestRunCore::secondsLeftNeverBelowZero()
{
    QFETCH(qint64, deadline);
    QFETCH(qint64, now);
    QFETCH(double, left);
    QCOMPARE(Countdown::secondsLeft(deadline, now), left);
}

// The text has two decimals with the decimal sign of the locale and no sign between thousands.
void TestRunCore::counterTextUsesLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("C") << "C" << 3.0 << "3.00";
    QTest::newRow("C, a quarter") << "C" << 0.25 << "0.25";
    // The value is rounded: 2.996 shows as 3.00, while dropping the third decimal would give 2.99.
    QTest::newRow("C, ms cut to two decimals") << "C" << 2.996 << "3.00";
    QTest::newRow("German comma") << "de_DE" << 2.5 << "2,50";
    // By default a German locale would write 86.400,00, so grouping has to be switched off
    // explicitly. The English row checks the same for the comma.
    QTest::newRow("German, no grouping") << "de_DE" << 86400.0 << "86400,00";
    QTest::newRow("English, no grouping") << "en_US" << 12345.67 << "12345.67";
    QTest::newRow("zero") << "en_US" << 0.0 << "0.00";
}

void TestRunCore::counterTextUsesLocale()
{
    QFETCH(QString, locale);
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(Countdown::counterText(seconds, QLocale(locale)), text);
}

// No application object is created, so what is tested here has to work without an event loop.
QTEST_APPLESS_MAIN(TestRunCore)
#include "tst_runcore.moc"
