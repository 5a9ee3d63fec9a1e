/*
 * Runs codes through the main window over the fake shell and compares the launches with the state
 * the window is left in. The cases trace one order of look-up: the catalogue first, then, with the
 * predefined codes switched on, those codes, and last the typed text itself as a file name. A
 * catalogue match beeps, clears both fields and closes the window if that option is on; a
 * predefined code just clears the fields; text sent to the shell leaves them alone. Other tests
 * cover the double click, rows differing only in case and the list of codes.
 */
#include "RunFixture.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

// The Run command through the real window: "&Run" clicked with the mouse,
// the catalogue look-ups, the predefined codes, codes that match nothing,
// the double click in the list and the "List" box.
template<typename... T> QStringList L(T... texts)
{
    // Each argument becomes one entry, so L("|") is a list with one launch whose file and
    // parameters are empty, not an empty list.
    return {QString::fromUtf8(texts)...};
}

// What a real double click delivers to a widget: a click, then the double
// click and its release.
void doubleClickAt(QWidget *widget, QPoint pos)
{
    // The first click is needed: an item view takes a double click on a row that was not pressed
    // before as a plain press, and would report no double click.
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

class TestRunCommand : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase() { useEmptyConfigHome(m_home); }
    void runCommand_data();
    void runCommand();
    void ignoringCaseTakesTheUpperRow();
    void doubleClick_data();
    void doubleClick();
    void doubleClickOutsideRowsWithoutSelectionDoesNothing();
    void listButtonShowsTheCodes();
};

// Each row streams its values in the order of the columns: seven inputs, then five expected
// results. The four switches stand side by side as bools, so two of them swapped still compile and
// quietly test another case.
void TestRunCommand::runCommand_data()
{
    QTest::addColumn<QStringList>("items"); // "code|file|params"
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("usePredefined");
    QTest::addColumn<bool>("closeOnRun");
    QTest::addColumn<bool>("unknownAsApp");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QStringList>("launches"); // "file|params"
    QTest::addColumn<int>("beeps");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("codeAfter");
    QTest::addColumn<QString>("extraAfter");

    const QStringList none;
    // The codes np and NP differ only in case, to tell exact from case-blind matching; ca has the
    // same code as a predefined entry, to show which of the two wins.
    const QStringList np = {QStringLiteral("np|/bin/np|-a"), QStringLiteral("NP|/bin/NP|")};
    const QStringList ca = {QStringLiteral("ca|/bin/mycalc|-m")};

    // The item's parameters and the extra ones are joined by a blank unless both are empty: "-a"
    // and "" give "-a ", "" and "x" give " x", "" and "" give "".
    QTest::newRow("exact: item params and empty extra keep the blank")
        << np << false << true << true << true << "np"
        << "" << L("/bin/np|-a ") << 1 << true << ""
        << "";
    QTest::newRow("exact: NP is its own row") << np << false << true << true << true << "NP"
                                              << "x" << L("/bin/NP| x") << 1 << true << ""
                                              << "";
    QTest::newRow("exact: no params on either side") << np << false << true << true << true << "NP"
                                                     << "" << L("/bin/NP|") << 1 << true << ""
                                                     << "";
    QTest::newRow("exact: both params joined by one blank")
        << np << false << true << true << true << "np"
        << "x y" << L("/bin/np|-a x y") << 1 << true << ""
        << "";
    // Text that matches nothing is launched as a file name with the extra parameters as they are.
    // There is no beep, the window stays open and both fields keep their text, even with closing
    // switched on.
    QTest::newRow("exact: Np matches no row and goes to the shell")
        << np << false << true << true << true << "Np"
        << "-q" << L("Np|-q") << 0 << false << "Np"
        << "-q";
    QTest::newRow("close off: the window stays, fields cleared")
        << np << false << true << false << true << "np"
        << "" << L("/bin/np|-a ") << 1 << false << ""
        << "";
    // With case respected, the predefined codes are compared exactly too, so CA does not open the
    // calculator.
    QTest::newRow("exact: CA is neither the item ca nor a predefined code")
        << ca << false << true << true << true << "CA"
        << "-p" << L("CA|-p") << 0 << false << "CA"
        << "-p";
    QTest::newRow("ignoring case: CA finds ca") << ca << true << true << true << true << "CA"
                                                << "" << L("/bin/mycalc|-m ") << 1 << true << ""
                                                << "";
    QTest::newRow("catalogue ca beats the predefined ca")
        << ca << false << true << true << true << "ca"
        << "" << L("/bin/mycalc|-m ") << 1 << true << ""
        << "";
    // A predefined code drops the extra parameters instead of passing them on, yet still clears
    // their field.
    QTest::newRow("predefined ca: no params, no beep, no close, cleared")
        << none << false << true << true << true << "ca"
        << "ignored" << L("calc.exe|") << 0 << false << ""
        << "";
    QTest::newRow("predefined cf opens config.exe") << none << false << true << true << true << "cf"
                                                    << "" << L("config.exe|") << 0 << false << ""
                                                    << "";
    QTest::newRow("predefined ff with the window kept whatever close says")
        << none << true << true << true << true << "ff"
        << "" << L("firefox.exe|") << 0 << false << ""
        << "";
    // Blanks are part of the code and are not trimmed, neither for the look-up nor for the launch.
    QTest::newRow("a blank before ca goes to the shell as typed")
        << ca << false << true << true << true << " ca"
        << "" << L(" ca|") << 0 << false << " ca"
        << "";
    QTest::newRow("a blank after ca, ignoring case, still no match")
        << ca << true << true << true << true << "ca "
        << "" << L("ca |") << 0 << false << "ca "
        << "";
    // No joining blank is added on this path: the leading blank and the double one come from the
    // typed text.
    QTest::newRow("typed file name with its extra params unchanged")
        << none << false << true << true << true << "/usr/bin/xterm"
        << " -e  top" << L("/usr/bin/xterm| -e  top") << 0 << false << "/usr/bin/xterm"
        << " -e  top";
    QTest::newRow("unknown-as-application off changes nothing")
        << none << false << true << true << false << "gedit"
        << "" << L("gedit|") << 0 << false << "gedit"
        << "";
    // An empty code ends the command before the shell is reached, and the extra parameters are
    // left in their field.
    QTest::newRow("empty code: nothing at all") << np << false << true << true << true << ""
                                                << "x" << none << 0 << false << ""
                                                << "x";
    QTest::newRow("empty code ignoring case: nothing at all")
        << np << true << true << true << true << ""
        << "" << none << 0 << false << ""
        << "";
    // This switch governs more than the predefined codes: with it off, unmatched text is not
    // handed to the shell either. Catalogue items are not affected.
    QTest::newRow("predefined off: an unknown code does nothing")
        << np << false << false << true << true << "zz"
        << "x" << none << 0 << false << "zz"
        << "x";
    QTest::newRow("predefined off: ca does nothing")
        << none << false << false << true << true << "ca"
        << "" << none << 0 << false << "ca"
        << "";
    QTest::newRow("predefined off: a catalogue item still runs")
        << np << false << false << true << true << "np"
        << "" << L("/bin/np|-a ") << 1 << true << ""
        << "";
    // The code alone decides a match. Row e has no file name and still counts as a catalogue
    // launch, with the beep and the closing that go with it.
    QTest::newRow("empty file name goes to the shell, with beep and close")
        << L("e||") << false << true << true << true << "e"
        << "" << L("|") << 1 << true << ""
        << "";
    QTest::newRow("same code twice, exact: the upper row")
        << L("dup|/bin/first|", "dup|/bin/second|") << false << true << true << true << "dup"
        << "" << L("/bin/first|") << 1 << true << ""
        << "";
    QTest::newRow("same code twice, ignoring case: the upper row")
        << L("dup|/bin/first|", "dup|/bin/second|") << true << true << true << true << "DUP"
        << "" << L("/bin/first|") << 1 << true << ""
        << "";
}

void TestRunCommand::runCommand()
{
    QFETCH(QStringList, items);
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, usePredefined);
    QFETCH(bool, closeOnRun);
    QFETCH(bool, unknownAsApp);
    QFETCH(QString, code);
    QFETCH(QString, extra);

    RunFixture f(items);
    TMainForm &w = *f.form;
    w.swtCaseInsens->setChecked(caseInsensitive);
    w.chbUsePredefinedCombs->setChecked(usePredefined);
    w.CloseOnAppRunSwitch->setChecked(closeOnRun);
    w.chbCombinationAsApp->setChecked(unknownAsApp);
    w.Combination->setText(code);
    w.AdditParamsEdit->setText(extra);
    // A countdown is running; every Run command stops it.
    w.Timer1->start(100000);
    // Timer1 was given 100 s and cannot run out during the test, so finding it inactive later
    // shows that the command stopped it.
    w.Timer2->start();

    QTest::mouseClick(w.btnRun, Qt::LeftButton);

    // QTEST compares with the column of that name in the current row, so these strings must match
    // the names in runCommand_data.
    QTEST(f.launches(), "launches");
    QTEST(f.fake.shell.beeps, "beeps");
    QTEST(!w.isVisible(), "closed");
    QTEST(w.Combination->text(), "codeAfter");
    QTEST(w.AdditParamsEdit->text(), "extraAfter");
    // This holds for rows that launch nothing as well, such as the empty code: the countdown ends
    // whatever the look-up finds.
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(!w.Timer2->isActive());
    for (const auto &launch : f.fake.shell.launches)
        QCOMPARE(launch.mode, Shell::ShowMode::Normal);
}

void TestRunCommand::ignoringCaseTakesTheUpperRow()
{
    RunFixture f({QStringLiteral("np|/bin/lower|"), QStringLiteral("NP|/bin/upper|"),
                  QStringLiteral("aa|/bin/aa|")});
    TMainForm &w = *f.form;
    // The rows are looked up instead of assumed, so the test does not depend on the order in which
    // the model keeps its items. The smaller index is the upper row.
    const int lower = w.Items->findExact(QStringLiteral("np"));
    const int upper = w.Items->findExact(QStringLiteral("NP"));
    const QString expected = w.Items->item(std::min(lower, upper)).AppName;
    w.swtCaseInsens->setChecked(true);
    // Np equals neither code exactly, so only a comparison that ignores case can find a row.
    w.Combination->setText(QStringLiteral("Np"));
    QTest::mouseClick(w.btnRun, Qt::LeftButton);
    QCOMPARE(f.launches(), QStringList{expected + QLatin1Char('|')});
}

void TestRunCommand::doubleClick_data()
{
    QTest::addColumn<bool>("caseInsensitive");
    QTest::newRow("ignoring case: the upper of the two rows") << true;
    QTest::newRow("exact: the row clicked") << false;
}

// A double click runs the code of the clicked row, not the row itself. Ignoring case, the code in
// row 1 also matches row 0, which is met first and is launched instead; with exact matching, the
// clicked row wins.
void TestRunCommand::doubleClick()
{
    QFETCH(bool, caseInsensitive);
    RunFixture f({QStringLiteral("np|/bin/np|-n"), QStringLiteral("NP|/bin/NP|-N")});
    TMainForm &w = *f.form;
    w.swtCaseInsens->setChecked(caseInsensitive);
    w.AdditParamsEdit->setText(QStringLiteral("x"));
    QVERIFY(f.activate());

    const QModelIndex lowerRow = w.Items->index(1, 0);
    const QModelIndex upperRow = w.Items->index(0, 0);
    // visualRect gives viewport coordinates, so the clicks have to go to the viewport and not to
    // the list widget. An invalid rectangle would mean that the row is not laid out and there is
    // nothing to hit.
    const QRect rect = w.ItemsList->visualRect(lowerRow);
    QVERIFY(rect.isValid());
    doubleClickAt(w.ItemsList->viewport(), rect.center());

    const LaunchItem expected = w.Items->item(caseInsensitive ? upperRow.row() : lowerRow.row());
    QCOMPARE(f.launches(), QStringList{expected.AppName + QLatin1Char('|') + expected.AppParams +
                                       QStringLiteral(" x")});
    QCOMPARE(f.fake.shell.beeps, 1);
    QCOMPARE(w.Combination->text(), QString());
    QCOMPARE(w.AdditParamsEdit->text(), QString());
}

void TestRunCommand::doubleClickOutsideRowsWithoutSelectionDoesNothing()
{
    RunFixture f({QStringLiteral("np|/bin/np|")});
    TMainForm &w = *f.form;
    // The code field holds a code that would run: if the double click set off the Run command,
    // calc.exe would be launched and the field cleared, and the checks at the end would notice.
    w.Combination->setText(QStringLiteral("ca"));
    w.ItemsList->clearSelection();
    // Five pixels above the lower edge lies below the single row; the check that follows confirms
    // it, so a list too small for this fails here and not later.
    const QPoint below(10, w.ItemsList->viewport()->height() - 5);
    QVERIFY(!w.ItemsList->indexAt(below).isValid());
    doubleClickAt(w.ItemsList->viewport(), below);
    QVERIFY(f.launches().isEmpty());
    QCOMPARE(w.Combination->text(), QStringLiteral("ca"));
}

void TestRunCommand::listButtonShowsTheCodes()
{
    RunFixture f;
    TMainForm &w = *f.form;
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    w.Combination->setText(QStringLiteral("ca"));
    QTest::mouseClick(w.btnListPredefined, Qt::LeftButton);

    // The fake keeps the message in a list, so its caption, icon, buttons and text can be checked
    // after the click.
    QCOMPARE(f.fake.dialogs.messages.size(), 1);
    const FakeDialogs::Message &m = f.fake.dialogs.messages.first();
    QCOMPARE(m.caption, QStringLiteral("Tavolin"));
    QCOMPARE(m.icon, Dialogs::Icon::None);
    QCOMPARE(m.buttons, QList<Dialogs::Button>{Dialogs::Button::Ok});
    const QStringList lines = m.text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 16); // fifteen lines, each ended by a break
    QCOMPARE(lines.first(), QStringLiteral("Predefined following combinations:"));
    QCOMPARE(lines.at(1), QStringLiteral("wd:\tWinWord"));
    // Here a blank stands before the tab, but not in the wd line; the texts are compared exactly,
    // so this difference counts.
    QCOMPARE(lines.at(10), QStringLiteral("sr: \tUsers management console"));
    QCOMPARE(lines.at(14), QStringLiteral("ff: \tFireFox"));
    QCOMPARE(lines.last(), QString());
    QVERIFY(!m.text.contains(QLatin1Char('\r')));
    // Nothing else happens.
    QVERIFY(f.launches().isEmpty());
    QCOMPARE(w.Combination->text(), QStringLiteral("ca"));
}

QTEST_MAIN(TestRunCommand)
#include "tst_runcommand.moc"
