/*
 * Checks that a key pressed in the code field starts a timed wait, after which the typed code is
 * run, and how later keys, the Run command and odd wait values affect it. Each test builds its own
 * RunFixture, activates the window, enters a wait through startWaiting and then presses keys. Two
 * clocks are in play: the fake one decides the deadline and the counter's text, while Timer1,
 * which launches, runs on real time. Moving the fake clock therefore launches nothing; a test that
 * wants a launch uses a wait of 0.05 s and lets the event loop run.
 */
#include "FloatSpinEdit.h"
#include "RunFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

// The countdown driven by real key presses in the code field, with the fake
// monotonic clock for the counter and real timers kept short for launches.
class TestCountdown : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

    // Types a wait into the seconds field as the user would.
    static void typeWait(FloatSpinEdit *spin, const QString &text)
    {
        // The old text is selected and deleted first, so an empty text leaves the field blank. Key
        // clicks pass through the field's own input filter, which a direct setter could bypass.
        spin->setFocus();
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Backspace);
        QTest::keyClicks(spin, text);
    }
    // Needs an active window, because moving the focus to the code field is what makes the wait
    // field finish its edit and reformat 3 as 3.00. Keep that step last, or tests that compare the
    // field's text see it as typed.
    static void startWaiting(RunFixture &f, const QString &wait)
    {
        typeWait(f.form->SecondToWaitSpin, wait);
        f.form->TimeCheckBox->setChecked(true);
        f.form->Combination->setFocus();
    }

private Q_SLOTS:
    void initTestCase() { useEmptyConfigHome(m_home); }
    // The default locale belongs to the whole process, so the German one set by a test would turn
    // 3.00 into 3,00 in the tests after it. Qt Test calls this after each test function and data
    // row, failed ones included.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void startsAndCountsDown();
    void launchesByItself();
    void runStopsIt_data();
    void runStopsIt();
    void waitsThatNeverLaunch_data();
    void waitsThatNeverLaunch();
    void roundsTheWait_data();
    void roundsTheWait();
    void counterUsesTheLocaleSeparator();
    void keysThatRestart_data();
    void keysThatRestart();
    void keysThatDoNotStart_data();
    void keysThatDoNotStart();
    void switchingWaitingOffDoesNotStopIt();
    void escapeClosesAndTheCountdownGoesOn();
};

void TestCountdown::startsAndCountsDown()
{
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    startWaiting(f, QStringLiteral("3"));
    QCOMPARE(w.SecondToWaitSpin->text(), QStringLiteral("3.00"));

    // The deadline is the clock at the key press plus the wait: 10000 + 3000 = 13000 ms. A start
    // other than zero shows that the clock is really added.
    f.fake.clock.now = 10'000;
    QTest::keyClick(w.Combination, Qt::Key_A);
    QCOMPARE(w.Combination->text(), QStringLiteral("a"));
    QCOMPARE(w.CountdownDeadlineMs, 13'000);
    QCOMPARE(w.SecondsCounter->text(), QStringLiteral("3.00"));
    QVERIFY(w.Timer1->isActive());
    QVERIFY(w.Timer1->isSingleShot());
    QCOMPARE(w.Timer1->interval(), 3000);
    QVERIFY(w.Timer2->isActive());
    QCOMPARE(w.Timer2->interval(), 16);

    // Between keys the counter changes when Timer2 fires, so these checks retry while the event
    // loop runs. With 1245 ms left (13000 - 11755) the text is 1.25, hence rounded and not cut
    // off.
    f.fake.clock.now = 11'000;
    QTRY_COMPARE(w.SecondsCounter->text(), QStringLiteral("2.00"));
    f.fake.clock.now = 11'755;
    QTRY_COMPARE(w.SecondsCounter->text(), QStringLiteral("1.25"));

    // Each key starts it again from the beginning.
    f.fake.clock.now = 12'000;
    // The counter is compared without retrying here, because the key press itself has to refresh
    // it, ahead of the next Timer2 tick.
    QTest::keyClick(w.Combination, Qt::Key_B);
    QCOMPARE(w.CountdownDeadlineMs, 15'000);
    QCOMPARE(w.SecondsCounter->text(), QStringLiteral("3.00"));
    QCOMPARE(w.Timer1->interval(), 3000);

    // Past the deadline the counter stays at zero.
    f.fake.clock.now = 40'000;
    // 15000 - 40000 is negative and is shown as zero. Nothing is launched even so, since Timer1
    // counts real time and its three seconds from the last key are not over.
    QTRY_COMPARE(w.SecondsCounter->text(), QStringLiteral("0.00"));
    QVERIFY(f.launches().isEmpty());
}

void TestCountdown::launchesByItself()
{
    RunFixture f({QStringLiteral("ab|/bin/ab|-x")});
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    // Each of the two keys restarts the 50 ms wait, so the launch comes after the whole code. Both
    // must arrive within one wait, or "a" alone would be run.
    startWaiting(f, QStringLiteral("0.05"));
    QTest::keyClicks(w.Combination, QStringLiteral("ab"));
    QTRY_COMPARE(f.launches(), QStringList{QStringLiteral("/bin/ab|-x ")});
    QCOMPARE(f.fake.shell.beeps, 1);
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(!w.Timer2->isActive());
    QCOMPARE(w.Combination->text(), QString());
    // Once only.
    QTest::qWait(150);
    QCOMPARE(f.launches().size(), 1);
}

void TestCountdown::runStopsIt_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Enter") << true;
    QTest::newRow("&Run") << false;
}

void TestCountdown::runStopsIt()
{
    QFETCH(bool, byEnter);
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    startWaiting(f, QStringLiteral("3"));
    f.fake.clock.now = 10'000;
    QTest::keyClick(w.Combination, Qt::Key_Z);
    f.fake.clock.now = 11'000;
    // The counter has to show 2.00 before the stop, since that is the value expected to be frozen
    // at the end.
    QTRY_COMPARE(w.SecondsCounter->text(), QStringLiteral("2.00"));

    if (byEnter)
        QTest::keyClick(w.Combination, Qt::Key_Return);
    else
        QTest::mouseClick(w.btnRun, Qt::LeftButton);

    QVERIFY(!w.Timer1->isActive());
    QVERIFY(!w.Timer2->isActive());
    QCOMPARE(f.launches(), QStringList{QStringLiteral("z|")}); // typed text to the shell
    // The counter keeps what it last showed.
    f.fake.clock.now = 12'000;
    // 50 ms leaves room for about three Timer2 ticks; a timer still running would change the text
    // to 1.00 (13000 - 12000).
    QTest::qWait(50);
    QCOMPARE(w.SecondsCounter->text(), QStringLiteral("2.00"));
}

void TestCountdown::waitsThatNeverLaunch_data()
{
    QTest::addColumn<QString>("wait");
    QTest::addColumn<QString>("shown"); // once the field is left
    QTest::newRow("zero") << "0"
                          << "0.00";
    QTest::newRow("empty text") << ""
                                << "0.00";
    QTest::newRow("a sign only") << "-"
                                 << "0.00";
    QTest::newRow("an exponent without digits") << "1e"
                                                << "0.00";
    QTest::newRow("a separator only") << "."
                                      << "0.00";
    // 0.4 ms rounds to 0 ms and so counts as no wait, although the field keeps all four decimals.
    QTest::newRow("below half a millisecond") << "0.0004"
                                              << "0.0004";
    QTest::newRow("negative") << "-2"
                              << "-2.00";
    QTest::newRow("negative half a second") << "-0.5"
                                            << "-0.50";
}

// The catalogue holds q, so a launch by mistake would show up in the list. Blank, unfinished, zero
// and negative waits all end alike: Timer1 stays off while Timer2 runs with the counter held at
// 0.00.
void TestCountdown::waitsThatNeverLaunch()
{
    QFETCH(QString, wait);
    RunFixture f({QStringLiteral("q|/bin/q|")});
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    startWaiting(f, wait);
    QTEST(w.SecondToWaitSpin->text(), "shown");

    f.fake.clock.now = 10'000;
    QTest::keyClick(w.Combination, Qt::Key_Q);
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(w.Timer2->isActive());
    QCOMPARE(w.SecondsCounter->text(), QStringLiteral("0.00"));
    f.fake.clock.now = 10'500;
    QTest::qWait(100);
    QCOMPARE(w.SecondsCounter->text(), QStringLiteral("0.00"));
    QVERIFY(f.launches().isEmpty());
    QVERIFY(w.Timer2->isActive()); // refreshing on until the next Run command
}

void TestCountdown::roundsTheWait_data()
{
    QTest::addColumn<QString>("wait");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("shown"); // once the field is left: every digit kept
    // Half milliseconds go to the even neighbour: 62.5 gives 62, 187.5 gives 188 and 1.5 gives 2.
    QTest::newRow("0.0625 to the even 62") << "0.0625" << 62 << "0.0625";
    QTest::newRow("0.1875 to the even 188") << "0.1875" << 188 << "0.1875";
    QTest::newRow("0.0015 up to 2") << "0.0015" << 2 << "0.0015";
    QTest::newRow("exponent") << "2e-1" << 200 << "0.20";
    QTest::newRow("two and a half") << "2.5" << 2500 << "2.50";
}

void TestCountdown::roundsTheWait()
{
    QFETCH(QString, wait);
    QFETCH(int, ms);
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    startWaiting(f, wait);
    f.fake.clock.now = 10'000;
    // Shift starts the countdown without entering text, so the closing Run command finds an empty
    // code and launches nothing.
    QTest::keyClick(w.Combination, Qt::Key_Shift);
    QCOMPARE(w.CountdownDeadlineMs - w.CountdownNowMs, ms);
    // In the 2 ms row these checks must come before the event loop runs again, or the single-shot
    // timer may have fired and gone inactive.
    QCOMPARE(w.Timer1->interval(), ms);
    QVERIFY(w.Timer1->isActive());
    QTEST(w.SecondToWaitSpin->text(), "shown");
    w.btnRunClick();
}

void TestCountdown::counterUsesTheLocaleSeparator()
{
    // Set before the fixture, so that the window is built with the comma as its separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    typeWait(w.SecondToWaitSpin, QStringLiteral("2.5")); // the point is no separator here
    QCOMPARE(w.SecondToWaitSpin->text(), QStringLiteral("25"));
    QCOMPARE(f.fake.shell.beeps, 1);
    startWaiting(f, QStringLiteral("2,5"));
    f.fake.clock.now = 10'000;
    QTest::keyClick(w.Combination, Qt::Key_A);
    QCOMPARE(w.Timer1->interval(), 2500);
    QCOMPARE(w.SecondsCounter->text(), QStringLiteral("2,50"));
    f.fake.clock.now = 11'250;
    QTRY_COMPARE(w.SecondsCounter->text(), QStringLiteral("1,25"));
    w.btnRunClick();
}

void TestCountdown::keysThatRestart_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("escOn");
    QTest::newRow("a letter") << int(Qt::Key_K) << "k" << false << true;
    QTest::newRow("a held key's repeat") << int(Qt::Key_K) << "k" << true << true;
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << "" << false << true;
    QTest::newRow("Control alone") << int(Qt::Key_Control) << "" << false << true;
    QTest::newRow("an arrow") << int(Qt::Key_Left) << "" << false << true;
    QTest::newRow("Home") << int(Qt::Key_Home) << "" << false << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "" << false << true;
    // With the switch off, Esc restarts the wait like the other keys and leaves the window open.
    QTest::newRow("Esc with ESC off") << int(Qt::Key_Escape) << "" << false << false;
}

void TestCountdown::keysThatRestart()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, escOn);
    RunFixture f;
    TMainForm &w = *f.form;
    w.ExitOnESCSwitch->setChecked(escOn);
    QVERIFY(f.activate());
    startWaiting(f, QStringLiteral("3"));
    f.fake.clock.now = 10'000;
    QTest::keyClick(w.Combination, Qt::Key_X);
    QCOMPARE(w.CountdownDeadlineMs, 13'000);

    f.fake.clock.now = 11'000;
    // The event is made by hand because the auto-repeat flag has to be set. No release follows, so
    // the press alone moves the deadline to 11000 + 3000 = 14000.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(w.Combination, &press);
    QCOMPARE(w.CountdownDeadlineMs, 14'000);
    QCOMPARE(w.SecondsCounter->text(), QStringLiteral("3.00"));
    QVERIFY(w.Timer1->isActive());
    QVERIFY(w.isVisible());
    w.btnRunClick();
}

void TestCountdown::keysThatDoNotStart_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::newRow("Tab in the code field") << "Combination" << int(Qt::Key_Tab);
    QTest::newRow("a letter in the extra parameters") << "AdditParamsEdit" << int(Qt::Key_A);
    QTest::newRow("a letter in the editor's code") << "HotCombEdit" << int(Qt::Key_A);
    QTest::newRow("a digit in the wait") << "SecondToWaitSpin" << int(Qt::Key_1);
    QTest::newRow("a letter in the list") << "ItemsList" << int(Qt::Key_A);
}

void TestCountdown::keysThatDoNotStart()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    startWaiting(f, QStringLiteral("3"));
    auto *target = w.findChild<QWidget *>(control);
    QVERIFY(target);
    // A widget on a hidden page cannot take the focus, so the page holding the target is brought
    // forward first.
    w.PageControl1->setCurrentWidget(w.TabSheet1->isAncestorOf(target) ? w.TabSheet1 : w.TabSheet2);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(!w.Timer2->isActive());

    // And with waiting off, the code field starts nothing either.
    w.TimeCheckBox->setChecked(false);
    QTest::keyClick(w.Combination, Qt::Key_A);
    QVERIFY(!w.Timer2->isActive());
}

// The check box and the focus count at the moment of the key press; changing them within the 50 ms
// wait does not call off the launch.
void TestCountdown::switchingWaitingOffDoesNotStopIt()
{
    RunFixture f({QStringLiteral("w|/bin/w|")});
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    startWaiting(f, QStringLiteral("0.05"));
    QTest::keyClick(w.Combination, Qt::Key_W);
    w.TimeCheckBox->setChecked(false);
    w.AdditParamsEdit->setFocus();
    QTRY_COMPARE(f.launches(), QStringList{QStringLiteral("/bin/w|")});
}

// Esc hides the window without restarting: a restart at 11000 would have moved the deadline to
// 14000. The final Run command ends the countdown that closing leaves running.
void TestCountdown::escapeClosesAndTheCountdownGoesOn()
{
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    startWaiting(f, QStringLiteral("3"));
    f.fake.clock.now = 10'000;
    QTest::keyClick(w.Combination, Qt::Key_E);
    f.fake.clock.now = 11'000;
    QTest::keyClick(w.Combination, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.CountdownDeadlineMs, 13'000); // not restarted
    QVERIFY(w.Timer1->isActive());
    QVERIFY(w.Timer2->isActive());
    w.btnRunClick();
}

// The class is declared in a .cpp file, so its moc output has to be included below for the program
// to link.
QTEST_MAIN(TestCountdown)
#include "tst_countdown.moc"
