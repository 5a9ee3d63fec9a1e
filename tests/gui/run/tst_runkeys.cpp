/*
 * Sends real key events to the controls of the main form and checks whether a code is launched, a
 * focused button is clicked, the window is closed or a field is edited. A test builds a
 * RunFixture, activates its window, fills the code field Combination, moves the focus with
 * focusControl and presses the key in the widget which that function answers. The outcome is read
 * from the fixture's list of launches, from the fake platform and from the form's own controls.
 * The window has to be active before the focus is moved, because Qt gives keyboard focus to
 * widgets of the active window.
 */
#include "FileNameEdit.h"
#include "FloatSpinEdit.h"
#include "RunFixture.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

// Enter and Esc, pressed in the focused control of the real window.
class TestRunKeys : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

    // Shows the control's page and gives it the focus; answers the widget
    // that now has the focus (the key's first receiver).
    static QWidget *focusControl(TMainForm &w, QWidget *control)
    {
        // The page comes to the front before setFocus, since a widget on a hidden tab page does
        // not get the focus at once. A control outside TabSheet1 is taken to be on TabSheet2.
        w.PageControl1->setCurrentWidget(w.TabSheet1->isAncestorOf(control) ? w.TabSheet1
                                                                            : w.TabSheet2);
        control->setFocus();
        // This can be another widget than the one asked for, or null when nothing has the focus,
        // so callers that depend on a certain receiver compare the answer first.
        return QApplication::focusWidget();
    }

private Q_SLOTS:
    // QtTest calls this once before the first test, so the tests share one directory, which lives
    // as long as the test object.
    void initTestCase() { useEmptyConfigHome(m_home); }
    void enterRunsFromAnyControl_data();
    void enterRunsFromAnyControl();
    void enterRunsInEditMode();
    void undoAfterALaunchBringsNothingBack();
    void enterClicksAFocusedButton_data();
    void enterClicksAFocusedButton();
    void enterWithShiftOnAButtonRuns();
    void enterOnRunButtonRunsOnce();
    void escape_data();
    void escape();
    void layoutOptionKeepsTheEditingKeys();
};

void TestRunKeys::enterRunsFromAnyControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    const char *controls[] = {"Combination",       "AdditParamsEdit",      "ItemsList",
                              "HotCombEdit",       "AppCaptionEdit",       "TimeCheckBox",
                              "swtCaseInsens",     "SecondToWaitSpin",     "lstLayoutsList",
                              "AlwaysOnTopSwitch", "chbUsePredefinedCombs"};
    // Eleven controls with two keys each make 22 rows; the two rows below bring the table to 24.
    // The names are object names, which the test looks up with findChild.
    for (const char *c : controls) {
        QTest::addRow("Return in %s", c) << QString::fromLatin1(c) << int(Qt::Key_Return);
        QTest::addRow("keypad Enter in %s", c) << QString::fromLatin1(c) << int(Qt::Key_Enter);
    }
    QTest::newRow("Return in the file field") << "edAppFile" << int(Qt::Key_Return);
    QTest::newRow("Return in the parameters field") << "edAppParams" << int(Qt::Key_Return);
}

void TestRunKeys::enterRunsFromAnyControl()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    // The entry reads code, file, parameters. Typing "np" with "x" as additional parameters must
    // give "/bin/np|-a x": the stored parameters first, then the typed ones after a blank.
    RunFixture f({QStringLiteral("np|/bin/np|-a")});
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    w.Combination->setText(QStringLiteral("np"));
    w.AdditParamsEdit->setText(QStringLiteral("x"));
    auto *target = w.findChild<QWidget *>(control);
    QVERIFY(target);
    // The file field is a compound widget, and the user types into the line edit inside it, so
    // that one has to receive the key.
    if (auto *edit = qobject_cast<FileNameEdit *>(target))
        target = edit->lineEdit();
    QWidget *focused = focusControl(w, target);
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key(key));
    QCOMPARE(f.launches(), QStringList{QStringLiteral("/bin/np|-a x")});
    QCOMPARE(f.fake.shell.beeps, 1);
}

void TestRunKeys::enterRunsInEditMode()
{
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    // Edit mode as the item editor leaves it.
    w.btnRun->setEnabled(false);
    w.ItemsList->setEnabled(false);
    w.AddItmBttn->setEnabled(false);
    w.btnChangeItem->setEnabled(false);
    w.btnUpdateItem->setEnabled(true);
    w.btnStopEditing->setEnabled(true);
    w.Combination->setText(QStringLiteral("ca"));
    // The launch has to work although btnRun is disabled. A disabled button ignores click(), so
    // the key cannot reach the Run command by way of that button.
    QTest::keyClick(focusControl(w, w.HotCombEdit), Qt::Key_Return);
    QCOMPARE(f.launches(), QStringList{QStringLiteral("calc.exe|")});
    // With an empty code it only stops the countdown.
    w.Timer2->start();
    // No code is typed again: this press relies on the first launch having emptied the field. The
    // launch count therefore stays at 1 while the timer started above stops.
    QTest::keyClick(focusControl(w, w.AppCaptionEdit), Qt::Key_Return);
    QCOMPARE(f.launches().size(), 1);
    QVERIFY(!w.Timer2->isActive());
}

// The fields are emptied for the next code with their undo history: Ctrl+Z
// does not bring a launched code back, and no launch is kept in memory.
void TestRunKeys::undoAfterALaunchBringsNothingBack()
{
    RunFixture f({QStringLiteral("np|/bin/np|-a")});
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    for (int launch = 0; launch < 2; ++launch) {
        // The text is typed key by key because QLineEdit::setText clears the undo history, which
        // would leave nothing to check. The second round shows that the fields were empty again
        // after the first.
        QTest::keyClicks(focusControl(w, w.AdditParamsEdit), QStringLiteral("x"));
        QTest::keyClicks(focusControl(w, w.Combination), QStringLiteral("np"));
        QTest::keyClick(w.Combination, Qt::Key_Return);
    }
    QCOMPARE(f.launches(),
             (QStringList{QStringLiteral("/bin/np|-a x"), QStringLiteral("/bin/np|-a x")}));
    for (QLineEdit *field : {w.Combination, w.AdditParamsEdit}) {
        QCOMPARE(field->text(), QString());
        QVERIFY2(!field->isUndoAvailable(), qPrintable(field->objectName()));
        QTest::keyClick(focusControl(w, field), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QString());
    }
}

void TestRunKeys::enterClicksAFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("List, Return") << "btnListPredefined" << int(Qt::Key_Return);
    QTest::newRow("List, keypad Enter") << "btnListPredefined" << int(Qt::Key_Enter);
    QTest::newRow("Change") << "btnChangeItem" << int(Qt::Key_Return);
    QTest::newRow("Add new") << "AddItmBttn" << int(Qt::Key_Return);
    QTest::newRow("About...") << "btnAbout" << int(Qt::Key_Return);
    QTest::newRow("folder picture button") << "SpeedButton1" << int(Qt::Key_Return);
    QTest::newRow("hotkey picture button") << "ApplyNewHotKey" << int(Qt::Key_Return);
}

void TestRunKeys::enterClicksAFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    // The answer is queued before the key press, so a button that opens a message box finds its
    // reply waiting.
    f.fake.dialogs.answers.enqueue(Dialogs::Button::Ok);
    w.Combination->setText(QStringLiteral("ca"));
    // The running timer serves as a detector: a Run command would stop it, as enterRunsInEditMode
    // shows, so it must still be active at the end.
    w.Timer2->start();
    auto *b = w.findChild<QAbstractButton *>(button);
    QVERIFY(b);
    QSignalSpy clicks(b, &QAbstractButton::clicked);
    QWidget *focused = focusControl(w, b);
    QCOMPARE(focused, b);
    QTest::keyClick(focused, Qt::Key(key));
    QCOMPARE(clicks.size(), 1);
    QVERIFY(f.launches().isEmpty());
    QVERIFY(w.Timer2->isActive()); // no Run command
}

void TestRunKeys::enterWithShiftOnAButtonRuns()
{
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    w.Combination->setText(QStringLiteral("ca"));
    QSignalSpy clicks(w.btnListPredefined, &QAbstractButton::clicked);
    // With Shift held the same key on the same button no longer clicks it but runs the code, hence
    // no click and one launch.
    QTest::keyClick(focusControl(w, w.btnListPredefined), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(clicks.size(), 0);
    QCOMPARE(f.launches(), QStringList{QStringLiteral("calc.exe|")});
}

void TestRunKeys::enterOnRunButtonRunsOnce()
{
    RunFixture f;
    TMainForm &w = *f.form;
    QVERIFY(f.activate());
    w.Combination->setText(QStringLiteral("/bin/true"));
    QTest::keyClick(focusControl(w, w.btnRun), Qt::Key_Return);
    // A list with one entry also rules out a double run, in which the button and the window would
    // both act on the same key press.
    QCOMPARE(f.launches(), QStringList{QStringLiteral("/bin/true|")});
}

void TestRunKeys::escape_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("escOn");
    QTest::newRow("ESC on, code field") << "Combination" << true;
    QTest::newRow("ESC on, an option") << "TimeCheckBox" << true;
    QTest::newRow("ESC on, the list") << "ItemsList" << true;
    QTest::newRow("ESC off, code field") << "Combination" << false;
    QTest::newRow("ESC off, an option") << "TimeCheckBox" << false;
}

void TestRunKeys::escape()
{
    QFETCH(QString, control);
    QFETCH(bool, escOn);
    RunFixture f;
    TMainForm &w = *f.form;
    w.ExitOnESCSwitch->setChecked(escOn);
    QVERIFY(f.activate());
    w.Combination->setText(QStringLiteral("ca"));
    QTest::keyClick(focusControl(w, w.findChild<QWidget *>(control)), Qt::Key_Escape);
    // The window stays visible exactly when the option is off; in both cases the code remains and
    // nothing is launched.
    QCOMPARE(w.isVisible(), !escOn);
    QVERIFY(f.launches().isEmpty());
    QCOMPARE(w.Combination->text(), QStringLiteral("ca"));
}

void TestRunKeys::layoutOptionKeepsTheEditingKeys()
{
    // With "Type on selected language" on, the code field still gets the
    // keys that act without a character, and they still restart the countdown.
    RunFixture f;
    TMainForm &w = *f.form;
    w.SwitchKeybLayout->setChecked(true);
    w.TimeCheckBox->setChecked(true);
    w.SecondToWaitSpin->setValue(3);
    QVERIFY(f.activate());
    QWidget *code = focusControl(w, w.Combination);
    QCOMPARE(code, w.Combination);
    QTest::keyClicks(code, QStringLiteral("abc"));
    QCOMPARE(w.Combination->text(), QStringLiteral("abc"));
    QTest::keyClick(code, Qt::Key_Left);
    QCOMPARE(w.Combination->cursorPosition(), 2);
    QTest::keyClick(code, Qt::Key_Home);
    QCOMPARE(w.Combination->cursorPosition(), 0);
    QTest::keyClick(code, Qt::Key_Delete);
    QCOMPARE(w.Combination->text(), QStringLiteral("bc"));
    // The clock moves on so that a restart can be told from an old deadline. If the earlier keys
    // were pressed at T, they left T + 3000; after End the deadline must be T + 4000.
    f.fake.clock.now += 1000;
    QTest::keyClick(code, Qt::Key_End);
    QCOMPARE(w.Combination->cursorPosition(), 2);
    QCOMPARE(w.CountdownDeadlineMs, f.fake.clock.now + 3000);
    QTest::keyClick(code, Qt::Key_Backspace);
    QCOMPARE(w.Combination->text(), QStringLiteral("b"));
    w.btnRunClick();
}

QTEST_MAIN(TestRunKeys)
#include "tst_runkeys.moc"
