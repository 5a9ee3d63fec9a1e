/*
 * Builds the main form over a fake platform and compares its widgets with expected values, mostly
 * row by row through Qt Test's data slots. The slots share one form made in initTestCase and run
 * in declaration order, so the starting state is checked before any slot types or switches pages.
 * control() turns a table name into a widget, and nameOf() turns a focused widget back into its
 * table name. The fake collects beeps, file requests and tray settings, which the slots read after
 * acting on the form. The validator and empty-list checks build objects of their own and leave the
 * shared form alone.
 */
#include "CatalogueModel.h"
#include "Exec.h"
#include "FakePlatform.h"
#include "FileNameEdit.h"
#include "FloatSpinEdit.h"
#include "HotKeyCaptureEdit.h"
#include "LinkLabel.h"
#include "WindowFont.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

// The main window's controls as built: names, texts, hints, states, order,
// sizes, menus and timers, each checked against its table.
class TestControls : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    // Declared before m_form because members are destroyed in reverse order: the form, built from
    // this fake's bundle, has to go first. Its counters and request lists run on from slot to
    // slot, so a slot compares differences or clears them before it acts.
    FakePlatform m_fake;
    // Filled in initTestCase rather than on construction, since the environment has to point at
    // m_home before the form is built.
    std::unique_ptr<TMainForm> m_form;

    // "name", or "name/edit" and "name/button" for the parts of a file-name edit.
    QWidget *control(const QString &name) const
    {
        // "edAppFile/edit" splits into the base "edAppFile" and the part "edit". A plain name such
        // as "btnRun" has no slash, so its part is empty and the widget found by the base name is
        // the answer.
        const QString base = name.section(QLatin1Char('/'), 0, 0);
        const QString part = name.section(QLatin1Char('/'), 1);
        auto *w = m_form->findChild<QWidget *>(base);
        // A null result lets the calling slot fail its row with the name in the message.
        if (!w)
            return nullptr;
        // A file-name edit asked for without a part falls through to the widget itself, which is
        // how sizes() measures the whole of edAppFile beside its button.
        if (auto *f = qobject_cast<FileNameEdit *>(w)) {
            if (part == QLatin1String("edit"))
                return f->lineEdit();
            if (part == QLatin1String("button"))
                return f->browseButton();
        }
        return w;
    }
    // The name a focused widget is known by in the tables.
    static QString nameOf(QWidget *w)
    {
        // With no focus the walk in tabOrder() gets a readable entry, which shows up in the
        // comparison of the two lists.
        if (!w)
            return QStringLiteral("<none>");
        // Focus sits on the line edit inside the file-name edit, so the table name comes from the
        // parent. The cast gives null for a missing parent too, and the next checks take over.
        if (auto *f = qobject_cast<FileNameEdit *>(w->parentWidget()))
            return f->objectName() + QStringLiteral("/edit");
        // Qt gives the line edit inside a spin box this object name. The tables know the spin box
        // by its own name, so the parent answers for it.
        if (w->objectName() == QLatin1String("qt_spinbox_lineedit"))
            return w->parentWidget()->objectName();
        return w->objectName();
    }
    // Buttons, labels and group boxes share no common text accessor, so the type is tried step by
    // step; check boxes and push buttons both count as QAbstractButton. Any other widget gives a
    // marker instead of an empty string, so a row that expects "" cannot pass on a widget without
    // a text.
    static QString textOf(QWidget *w)
    {
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return b->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        if (auto *g = qobject_cast<QGroupBox *>(w))
            return g->title();
        return QStringLiteral("<no text>");
    }

private Q_SLOTS:
    // Qt Test calls initTestCase first and cleanupTestCase last, and runs the slots between them
    // in the order declared here. A slot whose name ends in _data supplies the rows of its
    // namesake. Keep startStates ahead of the slots that type, click or set values on the shared
    // form, or its empty fields and zero counter no longer hold.
    void initTestCase();
    void cleanupTestCase() { m_form.reset(); }

    void window();
    void texts_data();
    void texts();
    void hints_data();
    void hints();
    void startStates();
    void enabledStates();
    void tabOrder_data();
    void tabOrder();
    void sizes_data();
    void sizes();
    void arrangement();
    void textsFitTheirPlaces();
    void fittingFont_data();
    void fittingFont();
    void catalogueList();
    void menus_data();
    void menus();
    void timersAndTray();
    void waitFieldTakesNumbersOnly_data();
    void waitFieldTakesNumbersOnly();
    void waitFieldValidatesShape_data();
    void waitFieldValidatesShape();
    void counterIsADisplay();
    void waitShowsItsValue_data();
    void waitShowsItsValue();
    void fileDialogs_data();
    void fileDialogs();
    void emptyListSaysHowToAdd();
};

void TestControls::initTestCase()
{
    // Set before the form exists, so whatever it looks up through these variables starts in an
    // empty temporary directory and not in the home of the user running the test.
    qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
    qputenv("HOME", m_home.path().toLocal8Bit());
    m_form = std::make_unique<TMainForm>(m_fake.bundle());
    m_form->show();
    // Key events and QApplication::focusWidget() depend on an active window. Without this wait the
    // slots that type or walk with Tab could start with no focused widget.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestControls::window()
{
    TMainForm &w = *m_form;
    QCOMPARE(w.objectName(), QStringLiteral("MainForm"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Tavolin"));
    QCOMPARE(w.size(), QSize(378, 409));
    QCOMPARE(w.minimumSize(), w.maximumSize()); // the user cannot resize it
    // Single bits are tested because the flags also hold the window type and other hints. The
    // brackets in the negated checks matter: "!" binds tighter than "&".
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    // pixelSize() is -1 for a font set in points, so this also requires a size given in pixels.
    QCOMPARE(w.font().pixelSize(), 11);
    QVERIFY(!w.windowIcon().isNull());
    // Captions and sheets are checked by index because tabOrder() switches pages by number: 0 is
    // TabSheet1 and 1 is TabSheet2.
    QCOMPARE(w.PageControl1->count(), 2);
    QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("Run applications"));
    QCOMPARE(w.PageControl1->tabText(1), QStringLiteral("Options"));
    QCOMPARE(w.PageControl1->widget(0), w.TabSheet1);
    QCOMPARE(w.PageControl1->widget(1), w.TabSheet2);
}

void TestControls::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Texts are compared character by character, with the blank at the end of "Run application "
    // and the "&" that marks the access key. An empty text means a button without a caption. The
    // spellings are the expected values, so a correction in the form has to be made here as well.
    const char *rows[][2] = {
        {"btnAbout", "About..."},
        {"btnExit", "E&xit"},
        {"Label9", "Visit autor's home page"},
        {"GroupBox2", "Run application "},
        {"Label5", "Application code"},
        {"Label10", "With parameters"},
        {"Label8", "Time left"},
        {"btnRun", "&Run"},
        {"Label1", "Applications:"},
        {"Label2", "Launch code"},
        {"Label7", "Application caption"},
        {"Label3", "Start application"},
        {"Label4", "With parameters"},
        {"AddItmBttn", "&Add new"},
        {"btnChangeItem", "&Change"},
        {"btnUpdateItem", "&Update"},
        {"btnStopEditing", "&Stop edit"},
        {"SpeedButton1", ""},
        {"GroupBox3", "Visual settings "},
        {"AlwaysOnTopSwitch", "Always on top"},
        {"MinimizeOnExit", "Minimize on exit"},
        {"ShowIconInSysTraySwitch", "Show icon in system tray"},
        {"GroupBox5", "Common settings "},
        {"AutoSaveCFG", "Save config on exit"},
        {"LoadMinimizedSwitch", "Minimize on startup"},
        {"ClrCombntnFildOnMinSwtch", "Clear fields when minimize"},
        {"chbAutoLoadSwitch", "Autoload at startup"},
        {"GroupBox4", "Close on... "},
        {"ExitOnESCSwitch", "ESC"},
        {"CloseOnDeactiveSwitch", "Deactivate"},
        {"CloseOnAppRunSwitch", "Application run"},
        {"GroupBox1", "Time to wait "},
        {"TimeCheckBox", "&Enable waiting"},
        {"Label6", "Seconds to wait"},
        {"KeyboardGroupBox", " Keyboard "},
        {"SwitchKeybLayout", "Type on selected language"},
        {"swtCaseInsens", "Case insensitive"},
        {"btnReFreshLayoutsLst", ""},
        {"GroupBox6", "Hot-Keys "},
        {"AllowHotKeySwitch", "Open on hotkey"},
        {"ApplyNewHotKey", ""},
        {"chbWithWinKey", "&With WIN-key"},
        {"chbCombinationAsApp", "Start unknown combination as application"},
        {"chbUsePredefinedCombs", "Use predefined combinations"},
        {"btnListPredefined", "List"},
    };
    // The widget's name serves twice, as the row's label in the test output and as the value
    // control() looks up.
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestControls::texts()
{
    QFETCH(QString, name);
    QWidget *w = control(name);
    QVERIFY2(w, qPrintable(name));
    QTEST(textOf(w), "text");
}

void TestControls::hints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    // Joins hints that take two lines; the line break is part of the expected value.
    const QString nl = QStringLiteral("\n");
    auto row = [](const char *name, const QString &hint) {
        QTest::newRow(name) << QString::fromLatin1(name) << hint;
    };
    auto s = [](const char *t) { return QString::fromUtf8(t); };
    row("btnAbout", s("About autor"));
    row("btnExit", s("Exit program"));
    row("Label9", s("Open internet-browser window on Tavolin autor's page"));
    row("Combination", s("Enter application Launch Code here and press \"Run\" button") + nl +
                           s("or wait few seconds if this feature enabled"));
    row("AdditParamsEdit", s("Application will start with parameters in this field additionaly "
                             "with standart parameters"));
    row("btnRun", s("Press this button to run application with entered Launch Code"));
    row("ItemsList", s("Applications for future launching"));
    row("HotCombEdit", s("New application launch code"));
    row("AppCaptionEdit", s("New application caption"));
    // The two halves of a file-name edit carry different hints, so each half has its own row and
    // is reached through the "/edit" or "/button" part of the name.
    row("edAppFile/edit", s("Enter file name for launching or select a folder for open"));
    row("edAppFile/button", s("Select new application."));
    row("SpeedButton1", s("Select folder for open"));
    // An empty value states that the control has no hint. Qt treats a null and an empty QString as
    // equal, so it does not matter which of the two toolTip() returns.
    row("edAppParams/edit", QString());
    row("edAppParams/button", s("Select command-line parameters for new application."));
    row("AddItmBttn", s("Add new item with entered paramenetrs"));
    row("btnChangeItem", s("Press to change selected item parameters"));
    row("btnUpdateItem", s("Finish editting and apply changes"));
    row("btnStopEditing", s("Cancel editting and discard changes"));
    row("SecondsCounter", s("This counter show how much time left to application launching"));
    row("AlwaysOnTopSwitch", QString());
    row("MinimizeOnExit", QString());
    row("ShowIconInSysTraySwitch", s("Show icon in system tray when Tavolin is minimized.") + nl +
                                       s("This option can save free space on Windows taskbar"));
    row("AutoSaveCFG", QString());
    row("ExitOnESCSwitch", s("Close Tavolin on press Esc-button"));
    row("CloseOnDeactiveSwitch", s("Close Tavolin on main form deactivating"));
    row("CloseOnAppRunSwitch", s("Close Tavolin after new application starts"));
    row("TimeCheckBox", s("Switch it on for waiting for seconds (which number entered below)") +
                            nl + s("before starting application"));
    row("SecondToWaitSpin", s("Enter number of seconds for waiting before running application.") +
                                nl + s("You can don't press \"Run\" button"));
    row("SwitchKeybLayout", s("Switch keyboard to selected layout for input hot combination"));
    row("lstLayoutsList", s("List of installed in system keyboard layouts"));
    row("swtCaseInsens", QString());
    row("btnReFreshLayoutsLst", s("Refresh list of installed keyboard layouts"));
    row("AllowHotKeySwitch", QString());
    row("HotKeyEdit", QString());
    row("ApplyNewHotKey", QString());
    row("chbWithWinKey", QString());
    row("chbCombinationAsApp", QString());
    row("chbUsePredefinedCombs", QString());
    row("btnListPredefined", QString());
}

void TestControls::hints()
{
    QFETCH(QString, name);
    QWidget *w = control(name);
    QVERIFY2(w, qPrintable(name));
    QTEST(w->toolTip(), "hint");
}

void TestControls::startStates()
{
    // The states no settings load touches.
    TMainForm &w = *m_form;
    // The object name goes into the message because the loop would otherwise not tell which field
    // had text.
    for (QLineEdit *edit : {w.Combination, w.AdditParamsEdit, w.HotCombEdit, w.AppCaptionEdit})
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
    QVERIFY(w.edAppFile->text().isEmpty());
    QVERIFY(w.edAppParams->text().isEmpty());
    QCOMPARE(w.PageControl1->currentWidget(), w.TabSheet1);
    QVERIFY(w.chbUsePredefinedCombs->isChecked());
    QCOMPARE(w.Items->rowCount(), 0);
    // The counter: 0, two decimals, a step of 0.01, read-only, no tab stop.
    QCOMPARE(w.SecondsCounter->value(), 0.0);
    QCOMPARE(w.SecondsCounter->text(), QStringLiteral("0.00"));
    QCOMPARE(w.SecondsCounter->singleStep(), 0.01);
    QVERIFY(w.SecondsCounter->isReadOnly());
    // Tests the Tab bit alone, so the counter may still take focus by a click. It is also why the
    // counter is absent from the order in tabOrder_data().
    QVERIFY(!(w.SecondsCounter->focusPolicy() & Qt::TabFocus));
    // The wait field: a step of 0.01 and no bounds.
    QCOMPARE(w.SecondToWaitSpin->singleStep(), 0.01);
    // The lower bound is the negated maximum because numeric_limits<double>::min() is the smallest
    // positive normal number, not the most negative one.
    QCOMPARE(w.SecondToWaitSpin->minimum(), -std::numeric_limits<double>::max());
    QCOMPARE(w.SecondToWaitSpin->maximum(), std::numeric_limits<double>::max());
    QVERIFY(!w.SecondToWaitSpin->isReadOnly());
    // The folder picker is never seen and never focused.
    QVERIFY(!w.SelectDir1->isVisible());
    QCOMPARE(w.SelectDir1->focusPolicy(), Qt::NoFocus);
    QVERIFY(w.SelectDir1->text().isEmpty());
    // Focusless controls.
    QCOMPARE(w.Label9->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.btnReFreshLayoutsLst->focusPolicy(), Qt::NoFocus);
    // The tab widget and its tab bar have separate focus policies, so both are checked. If either
    // took focus by Tab, it would appear as an extra stop in the walk of tabOrder().
    QCOMPARE(w.PageControl1->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.PageControl1->tabBar()->focusPolicy(), Qt::NoFocus);
    // The link's look.
    QVERIFY(w.Label9->font().underline());
    QCOMPARE(w.Label9->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(w.Label9->cursor().shape(), Qt::PointingHandCursor);
    // The yellow band.
    QCOMPARE(w.GroupBox2->palette().color(QPalette::Window), QColor(Qt::yellow));
    // The palette colour alone does not make a child widget paint its background.
    // textsFitTheirPlaces() relies on the yellow really being there when it searches the band for
    // its frame line.
    QVERIFY(w.GroupBox2->autoFillBackground());
    // The layout list selects one line at most.
    QCOMPARE(w.lstLayoutsList->selectionMode(), QAbstractItemView::SingleSelection);
}

void TestControls::enabledStates()
{
    TMainForm &w = *m_form;
    QWidget *const enabled[] = {
        w.btnAbout,       w.btnExit,           w.btnRun,       w.ItemsList,
        w.AddItmBttn,     w.btnChangeItem,     w.SpeedButton1, w.btnReFreshLayoutsLst,
        w.ApplyNewHotKey, w.btnListPredefined, w.Combination,  w.AdditParamsEdit};
    for (QWidget *c : enabled)
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    // No item is being edited yet, so the two buttons that end an edit are off. tabOrder()
    // switches them on for its walk and off again.
    QVERIFY(!w.btnUpdateItem->isEnabled());
    QVERIFY(!w.btnStopEditing->isEnabled());
}

void TestControls::tabOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("order");
    // Names are separated by single blanks and stand in the order Tab must visit them. Both rows
    // end in btnAbout and btnExit, which lie on the panel below the pages. A file-name edit is one
    // stop, its line edit; its browse button is not in the chain.
    QTest::newRow("Run applications")
        << 0
        << "Combination AdditParamsEdit btnRun ItemsList HotCombEdit AppCaptionEdit edAppFile/edit "
           "SpeedButton1 edAppParams/edit AddItmBttn btnChangeItem btnUpdateItem btnStopEditing "
           "btnAbout btnExit";
    QTest::newRow("Options")
        << 1
        << "AlwaysOnTopSwitch MinimizeOnExit ShowIconInSysTraySwitch AutoSaveCFG "
           "LoadMinimizedSwitch ClrCombntnFildOnMinSwtch chbAutoLoadSwitch "
           "ExitOnESCSwitch CloseOnDeactiveSwitch CloseOnAppRunSwitch TimeCheckBox "
           "SecondToWaitSpin SwitchKeybLayout lstLayoutsList swtCaseInsens "
           "AllowHotKeySwitch HotKeyEdit ApplyNewHotKey chbWithWinKey "
           "chbCombinationAsApp chbUsePredefinedCombs btnListPredefined btnAbout "
           "btnExit";
}

void TestControls::tabOrder()
{
    QFETCH(int, page);
    QFETCH(QString, order);
    TMainForm &w = *m_form;
    // All buttons enabled, so that the walk meets each of them.
    w.btnUpdateItem->setEnabled(true);
    // A disabled widget is skipped by Tab, and these two are off at the start, so without this the
    // walk would come out shorter than the table.
    w.btnStopEditing->setEnabled(true);
    // The page has to be current before setFocus(), since a widget on a hidden page cannot take
    // the focus at once.
    w.PageControl1->setCurrentIndex(page);
    const QStringList expected = order.split(QLatin1Char(' '));
    control(expected.first())->setFocus();
    QStringList walked;
    // Runs one step more than there are names, so the wrap is seen too. The first page has 15
    // names: 16 are noted, the last being Combination again. The name is noted before Tab is
    // pressed, so the first entry is the starting control.
    for (int i = 0; i <= expected.size(); ++i) {
        walked << nameOf(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Restored before the comparison, because a failing QCOMPARE leaves the slot at once and later
    // slots would find the buttons enabled and the wrong page open.
    w.btnUpdateItem->setEnabled(false);
    w.btnStopEditing->setEnabled(false);
    w.PageControl1->setCurrentIndex(0);
    // Round the whole chain and back to the first control.
    QCOMPARE(walked, expected + QStringList{expected.first()});
}

void TestControls::sizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width"); // -1: not fixed
    QTest::addColumn<int>("height");
    auto row = [](const char *n, int wd, int h) {
        QTest::newRow(n) << QString::fromLatin1(n) << wd << h;
    };
    // Panel3 and PageControl1 fill the window between them: 33 + 376 = 409, the height window()
    // expects, both at its full width of 378. A change to one of these numbers needs the others
    // changed with it.
    row("Panel3", 378, 33);
    row("btnAbout", 75, 25);
    row("btnExit", 75, 25);
    row("PageControl1", 378, 376);
    row("GroupBox2", 370, 57);
    row("Combination", 156, 21);
    row("btnRun", 58, 21);
    row("AdditParamsEdit", 80, 21);
    row("SecondsCounter", 44, 21);
    row("Panel1", 370, 171);
    row("ItemsList", 368, 156);
    row("Panel2", 370, 119);
    row("HotCombEdit", 74, -1);
    row("AppCaptionEdit", 107, -1);
    row("AddItmBttn", 75, 25);
    row("btnChangeItem", 75, 25);
    row("btnUpdateItem", 75, 25);
    row("btnStopEditing", 75, 25);
    row("edAppFile", 247, -1);
    row("edAppFile/button", 20, -1);
    row("SpeedButton1", 21, 19);
    row("edAppParams", 273, -1);
    // The boxes on the Options page have no fixed width here. arrangement() checks their widths
    // against a range instead.
    row("GroupBox3", -1, 83);
    row("GroupBox5", -1, 83);
    row("GroupBox4", -1, 66);
    row("GroupBox1", -1, 66);
    row("KeyboardGroupBox", -1, 98);
    row("GroupBox6", -1, 98);
    row("btnListPredefined", 42, 16);
}

void TestControls::sizes()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    QWidget *w = control(name);
    QVERIFY2(w, qPrintable(name));
    // A value of -1 skips that side; 0 or more must match exactly.
    if (width >= 0)
        QCOMPARE(w->width(), width);
    if (height >= 0)
        QCOMPARE(w->height(), height);
}

void TestControls::arrangement()
{
    TMainForm &w = *m_form;
    // The bottom panel across the bottom, the pages above it.
    QCOMPARE(w.Panel3->geometry().bottom(), w.height() - 1);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. Panel3 is 33 high and
    // ends at row 408, so it starts at 376; the pages, 376 high, end at row 375.
    QCOMPARE(w.PageControl1->geometry().bottom() + 1, w.Panel3->y());
    QVERIFY(w.btnAbout->x() < w.Label9->x());
    QVERIFY(w.Label9->geometry().right() < w.btnExit->x());
    // Leaves four free columns at the right. The panel's last column is 377, so the button must
    // end at 373, and with its width of 75 it starts at 299.
    QCOMPARE(w.btnExit->geometry().right() + 4, w.Panel3->width() - 1);
    // The page holds its three bands whole, one under the other.
    const QRect page = w.TabSheet1->rect();
    // The minimum sizes match the bands: 370 is their width, and 348 is the number of rows from 0
    // to 347, where Panel2 has to end.
    QVERIFY(page.width() >= 370);
    QVERIFY2(page.height() >= 348, qPrintable(QString::number(page.height())));
    QCOMPARE(w.GroupBox2->y(), 0);
    QVERIFY(w.Panel1->y() >= w.GroupBox2->geometry().bottom());
    QVERIFY(w.Panel2->y() >= w.Panel1->geometry().bottom());
    // With its height of 119, Panel2 must start at 229, since 229 + 119 - 1 = 347. The two bands
    // above take 57 + 171 = 228 rows, which leaves one spare row in the stack.
    QCOMPARE(w.Panel2->geometry().bottom(), 347);
    // The row of four, left to right, each under its label.
    QList<QWidget *> row = {w.Combination, w.btnRun, w.AdditParamsEdit, w.SecondsCounter};
    // The same y and a growing x make a row without overlaps. right() is the last column inside
    // the neighbour, so a strictly greater x means the next field starts clear of it.
    for (int i = 1; i < row.size(); ++i) {
        QCOMPARE(row.at(i)->y(), row.first()->y());
        QVERIFY(row.at(i)->x() > row.at(i - 1)->geometry().right());
    }
    QVERIFY(w.SecondsCounter->geometry().right() < w.GroupBox2->width());
    const std::pair<QLabel *, QWidget *> labelled[] = {
        {w.Label5, w.Combination}, {w.Label10, w.AdditParamsEdit}, {w.Label8, w.SecondsCounter},
        {w.Label2, w.HotCombEdit}, {w.Label7, w.AppCaptionEdit},   {w.Label3, w.edAppFile},
        {w.Label4, w.edAppParams},
    };
    // Positions count from the parent widget, so a label and its field can be compared like this
    // as long as both have the same parent. The label must end no lower than the field's top and
    // start in the same column.
    for (const auto &[label, field] : labelled) {
        QVERIFY2(label->geometry().bottom() <= field->y(), qPrintable(label->objectName()));
        QCOMPARE(label->x(), field->x());
    }
    // The editor: two buttons right of the first row, the picture button right
    // of the file field, Update and Stop at the panel's right edge.
    QVERIFY(w.AddItmBttn->x() > w.AppCaptionEdit->geometry().right());
    QVERIFY(w.btnChangeItem->x() > w.AddItmBttn->geometry().right());
    QVERIFY(w.SpeedButton1->x() > w.edAppFile->geometry().right());
    QCOMPARE(w.btnUpdateItem->x(), w.btnChangeItem->x());
    QCOMPARE(w.btnStopEditing->x(), w.btnChangeItem->x());
    QVERIFY(w.btnUpdateItem->geometry().right() < w.Panel2->width());
    // Options: three rows of two boxes; the list button right of its box.
    QGroupBox *const left[] = {w.GroupBox3, w.GroupBox4, w.KeyboardGroupBox};
    QGroupBox *const right[] = {w.GroupBox5, w.GroupBox1, w.GroupBox6};
    for (int i = 0; i < 3; ++i) {
        // The ranges leave room for how the layout shares out the width. Together a pair takes 362
        // to 365 pixels, so on a page 370 wide 5 to 8 remain for margins and the gap.
        QVERIFY(left[i]->width() >= 174 && left[i]->width() <= 176);
        QVERIFY(right[i]->width() >= 188 && right[i]->width() <= 189);
        QCOMPARE(right[i]->y(), left[i]->y());
        QVERIFY(right[i]->x() > left[i]->geometry().right());
        if (i > 0)
            QVERIFY(left[i]->y() > left[i - 1]->geometry().bottom());
    }
    QVERIFY(w.chbCombinationAsApp->y() > w.KeyboardGroupBox->geometry().bottom());
    QVERIFY(w.chbUsePredefinedCombs->y() > w.chbCombinationAsApp->y());
    QVERIFY(w.btnListPredefined->x() > w.chbUsePredefinedCombs->geometry().right());
}

// Within the sizes given, every text of the band and the list's first
// caption is shown whole, and the band's frame line stays clear of the
// labels under its title.
void TestControls::textsFitTheirPlaces()
{
    TMainForm &w = *m_form;
    w.PageControl1->setCurrentWidget(w.TabSheet1);
    QLabel *const band[] = {w.Label5, w.Label10, w.Label8};
    // For a band of 370 by 57 this leaves columns 1 to 367 and rows 1 to 55, so a label may touch
    // neither the outermost pixels nor the last two columns at the right.
    const QRect inside = w.GroupBox2->rect().adjusted(1, 1, -2, -1);
    for (QLabel *l : band) {
        QVERIFY2(inside.contains(l->geometry()), qPrintable(l->objectName()));
        // Measured in the label's own font, so a font fitted to a narrow place is judged by the
        // width it really takes.
        QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                 qPrintable(l->objectName()));
    }
    QVERIFY(w.Label10->geometry().right() < w.Label8->x());

    // The frame's top line, where the band shows anything but its yellow
    // between the labels, runs above them.
    const QImage image = w.GroupBox2->grab().toImage();
    // Halfway through the gap between the first two labels no letters are drawn, so a pixel there
    // that is not yellow belongs to the frame. The same x and y are used on the picture, which
    // requires one picture pixel per widget pixel.
    const int x = (w.Label5->geometry().right() + w.Label10->x()) / 2;
    const QRgb yellow = QColor(Qt::yellow).rgb();
    QList<int> lineRows;
    // Stops above the input field, so the field's own border is not taken for the frame line.
    for (int y = 0; y < w.Combination->y(); ++y) {
        if (image.pixel(x, y) != yellow)
            lineRows << y;
    }
    // Without a line found, the loop below would have nothing to check and would pass.
    QVERIFY(!lineRows.isEmpty());
    for (int y : std::as_const(lineRows))
        QVERIFY2(y < w.Label5->y(), qPrintable(QString::number(y)));

    // "Launch code" in the 50 pixels the first column starts with.
    QHeaderView *header = w.ItemsList->header();
    QCOMPARE(header->sectionSize(0), 50);
    // The style keeps this margin on both sides of a header text, so it counts twice. With a
    // margin of 4, for example, the caption would have 50 - 8 = 42 pixels.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QFont font = header->font();
    // A header draws a section in the model's font when the model supplies one for it, so that
    // font is the one to measure. An invalid value keeps the header's own font.
    if (const QVariant own = w.Items->headerData(0, Qt::Horizontal, Qt::FontRole); own.isValid())
        font = own.value<QFont>();
    QVERIFY(QFontMetrics(font).horizontalAdvance(QStringLiteral("Launch code")) + 2 * margin <=
            header->sectionSize(0));
}

// A caption is narrowed as little as its place needs: a text that fits keeps
// its font, one a little too wide keeps its face and size with its letters
// closer, and only a much narrower place brings a narrower, smaller face,
// never below a readable size.
void TestControls::fittingFont_data()
{
    QTest::addColumn<QString>("text");
    // The place as a share of the text's width in the window's font.
    QTest::addColumn<qreal>("share");
    QTest::addColumn<bool>("sameFace");
    QTest::newRow("room to spare") << QStringLiteral("Time left") << 1.2 << true;
    QTest::newRow("exactly its width") << QStringLiteral("With parameters") << 1.0 << true;
    // The rows at 0.96 and 0.9 stand on either side of the change from closer letters to a
    // narrower face. Moving that limit in fittingFont() beyond either share makes one of them
    // fail.
    QTest::newRow("a few pixels short") << QStringLiteral("With parameters") << 0.96 << true;
    QTest::newRow("a tenth short") << QStringLiteral("Time left") << 0.9 << false;
    QTest::newRow("two fifths short") << QStringLiteral("Launch code") << 0.6 << false;
}

void TestControls::fittingFont()
{
    QFETCH(QString, text);
    QFETCH(qreal, share);
    QFETCH(bool, sameFace);
    const QFont base = windowFont(QApplication::font());
    // The cast cuts off the fraction, so the place is never rounded up: a text 83 pixels wide at a
    // share of 0.96 gives 79.68 and thus 79. At a share of 1.0 the width stays exact.
    const int width = int(QFontMetrics(base).horizontalAdvance(text) * share);
    // The leading "::" is needed because this slot has the same name and would hide the free
    // function inside the class.
    const QFont fitted = ::fittingFont(base, text, width);
    QVERIFY2(QFontMetrics(fitted).horizontalAdvance(text) <= width,
             qPrintable(QString::number(QFontMetrics(fitted).horizontalAdvance(text))));
    QVERIFY(fitted.pixelSize() >= 8);
    // The family list stays the same in every row; a narrower face has to come from the stretch
    // and not from another font.
    QCOMPARE(fitted.families(), base.families());
    if (sameFace) {
        QCOMPARE(fitted.pixelSize(), base.pixelSize());
        QCOMPARE(fitted.stretch(), base.stretch());
    } else {
        // 100 is the normal width. The lower limit of 80 also rules out 0, which Qt reports for a
        // font with no stretch set.
        QVERIFY(fitted.stretch() < 100 && fitted.stretch() >= 80);
    }
    // Compares the whole font, with its letter spacing, which the checks above do not look at.
    // Where the text already fits, nothing at all may change.
    if (share >= 1.0)
        QCOMPARE(fitted, base);
}

void TestControls::catalogueList()
{
    TMainForm &w = *m_form;
    // Split at semicolons because several captions contain blanks. The position in this list is
    // the model's column number.
    const QStringList captions =
        QStringLiteral("Launch code;Caption;File to start;Parameters;Size;Visibility;Sound;Action")
            .split(QLatin1Char(';'));
    QCOMPARE(w.Items->columnCount(), captions.size());
    for (int c = 0; c < captions.size(); ++c)
        QCOMPARE(w.Items->headerData(c, Qt::Horizontal).toString(), captions.at(c));
    // Columns 4 to 7 are Size, Visibility, Sound and Action.
    for (int c = 4; c < 8; ++c)
        QCOMPARE(w.ItemsList->columnWidth(c), 50);
    // Together with the row behaviour below, a click selects one whole item and not a single cell.
    QCOMPARE(w.ItemsList->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(w.ItemsList->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(w.ItemsList->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!w.ItemsList->rootIsDecorated());
    QVERIFY(w.ItemsList->header()->sectionsClickable());
    QCOMPARE(w.ItemsList->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestControls::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("items"); // name=caption, "-" a separator
    // The menu is joined into one list and compared as a whole, so the order counts as well as the
    // captions. An object name says nothing about the kind of entry: N1 is an ordinary item, while
    // N2 and N3 are separators.
    QTest::newRow("mnuAppsList") << "mnuAppsList"
                                 << "Deleteitem1=Delete item...;N1=Change item...;N2=-;"
                                    "Autoresizecolumns1=Autoresize columns";
    QTest::newRow("PopUpFromTray") << "PopUpFromTray"
                                   << "Open1=Open Tavolin;N3=-;TerminateTavolin1=Terminate";
}

void TestControls::menus()
{
    QFETCH(QString, menu);
    QFETCH(QString, items);
    auto *m = m_form->findChild<QMenu *>(menu);
    QVERIFY(m);
    QStringList actual;
    for (QAction *a : m->actions()) {
        // A separator is written as "-" whatever text it may carry, to match the notation of the
        // table.
        actual << a->objectName() + QLatin1Char('=') +
                      (a->isSeparator() ? QStringLiteral("-") : a->text());
        QVERIFY(a->shortcut().isEmpty());
        QVERIFY(!a->isCheckable());
    }
    QCOMPARE(m->defaultAction(), nullptr);
    QCOMPARE(actual, items.split(QLatin1Char(';')));
}

void TestControls::timersAndTray()
{
    TMainForm &w = *m_form;
    QCOMPARE(w.Timer1->objectName(), QStringLiteral("Timer1"));
    QVERIFY(!w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 1000);
    QVERIFY(w.Timer1->isSingleShot());
    QCOMPARE(w.Timer2->objectName(), QStringLiteral("Timer2"));
    QVERIFY(!w.Timer2->isActive());
    // 1000 / 16 gives about 62 ticks a second. This timer repeats, unlike Timer1, which fires once
    // per start.
    QCOMPARE(w.Timer2->interval(), 16); // display rate
    QVERIFY(!w.Timer2->isSingleShot());
    QCOMPARE(m_fake.tray.toolTip, QStringLiteral("Click for open Tavolin"));
    QCOMPARE(m_fake.tray.menu, w.PopUpFromTray);
}

void TestControls::waitFieldTakesNumbersOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("beeps");
    QTest::newRow("digits and a point") << "12.5"
                                        << "12.5" << 0;
    QTest::newRow("a sign") << "-3"
                            << "-3" << 0;
    // Typed key by key, so the field passes through "1e" and "1e-", which are not numbers yet.
    // They have to be let through, or the last digit could never be reached.
    QTest::newRow("an exponent with its sign") << "1e-2"
                                               << "1e-2" << 0;
    // The refused key is dropped with one beep and typing goes on: "1" stays, "a" beeps, "2" is
    // added, giving "12". The remaining rows work the same way, with one refused key each.
    QTest::newRow("letters beep") << "1a2"
                                  << "12" << 1;
    QTest::newRow("a second point beeps") << "1.2.3"
                                          << "1.23" << 1;
    QTest::newRow("a second exponent beeps") << "1e2e"
                                             << "1e2" << 1;
    QTest::newRow("a sign inside beeps") << "1-"
                                         << "1" << 1;
    QTest::newRow("a blank beeps") << "1 "
                                   << "1" << 1;
    // The comma is refused and the 5 still arrives, so the text is "05" and not "0.5".
    QTest::newRow("a comma is no separator here") << "0,5"
                                                  << "05" << 1;
}

void TestControls::waitFieldTakesNumbersOnly()
{
    QFETCH(QString, typed);
    FloatSpinEdit *spin = m_form->SecondToWaitSpin;
    // The field lies on the Options page, which has to be current for the field to take the focus.
    m_form->PageControl1->setCurrentWidget(m_form->TabSheet2);
    spin->setFocus();
    // Removes what an earlier row or slot left in the field, so the typed text stands alone.
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    // The fake's count runs on through all slots, so only the difference belongs to this row. It
    // is read after the Backspace, which keeps the clearing out of the count.
    const int before = m_fake.shell.beeps;
    QTest::keyClicks(spin, typed);
    QTEST(spin->text(), "text");
    QTEST(m_fake.shell.beeps - before, "beeps");
    m_form->PageControl1->setCurrentWidget(m_form->TabSheet1);
}

// The field's validator on whole texts, in locales of three decimal
// separators: a text of a number's shape is accepted even when it is not a
// whole number yet; no text is left intermediate.
void TestControls::waitFieldValidatesShape_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    const int ok = QValidator::Acceptable;
    const int bad = QValidator::Invalid;
    // Texts are UTF-16 because the Arabic decimal separator and digit do not exist in Latin-1. The
    // locale decides which separator counts: "1.5" is accepted in C and refused in de_DE, and
    // "1,5" the other way round. Fragments such as "-", "." and "1e-" are accepted because typing
    // passes through them.
    const struct
    {
        const char *name;
        const char *locale;
        const char16_t *text;
        int state;
    } cases[] = {
        {"empty", "C", u"", ok},
        {"digits", "C", u"123", ok},
        {"signed", "C", u"-1.5", ok},
        {"plus", "C", u"+2", ok},
        {"sign alone", "C", u"-", ok},
        {"point alone", "C", u".", ok},
        {"point first", "C", u".5", ok},
        {"point last", "C", u"5.", ok},
        {"exponent", "C", u"1.5e-3", ok},
        {"capital exponent", "C", u"2E+10", ok},
        {"exponent alone", "C", u"e", ok},
        {"exponent sign alone", "C", u"1e-", ok},
        {"newline at the end", "C", u"12\n", ok},
        {"two newlines", "C", u"12\n\n", bad},
        {"newline inside", "C", u"1\n2", bad},
        {"two points", "C", u"1.2.3", bad},
        {"two signs", "C", u"+-1", bad},
        {"sign after digits", "C", u"1-", bad},
        {"two exponents", "C", u"1e2e3", bad},
        {"point in exponent", "C", u"1e2.5", bad},
        {"letter", "C", u"1a", bad},
        {"space", "C", u" 1", bad},
        {"group separator", "C", u"1,000", bad},
        {"other locale's point", "C", u"1,5", bad},
        {"Arabic-Indic digit", "C", u"\u0661", bad},
        {"comma point", "de_DE", u"1,5", ok},
        {"comma point and exponent", "de_DE", u"-1,5E3", ok},
        {"dot in a comma locale", "de_DE", u"1.5", bad},
        {"Arabic point", "ar_EG", u"1\u066b5", ok},
        {"dot in an Arabic locale", "ar_EG", u"1.5", bad},
    };
    for (const auto &c : cases) {
        QTest::newRow(c.name) << QString::fromLatin1(c.locale) << QString::fromUtf16(c.text)
                              << c.state;
    }
}

void TestControls::waitFieldValidatesShape()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    // A spin box of its own, so the change of locale does not reach the form's field.
    FloatSpinEdit spin;
    spin.setLocale(QLocale(locale));
    // The Arabic rows mean something only if Qt's locale data really gives this separator, so that
    // is confirmed before the validator is judged.
    if (locale == QLatin1String("ar_EG"))
        QCOMPARE(spin.locale().decimalPoint(), QStringLiteral("\u066b"));
    // validate() takes the text and the cursor position by reference and may change both. It gets
    // a copy, and the last check requires that the copy comes back unaltered.
    QString input = text;
    int pos = int(input.size());
    QTEST(int(spin.validate(input, pos)), "state");
    QCOMPARE(input, text);
}

void TestControls::counterIsADisplay()
{
    TMainForm &w = *m_form;
    FloatSpinEdit *spin = w.SecondToWaitSpin;
    // The wait field steps by 0.01 with the arrow keys.
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    // One step of 0.01 upwards from 0.5 must give 0.51. QCOMPARE allows a tiny relative difference
    // between doubles, so binary rounding does not matter here.
    spin->setValue(0.5);
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    QCOMPARE(spin->value(), 0.51);
    w.PageControl1->setCurrentWidget(w.TabSheet1);

    // The counter does not step: no keys, no wheel, no buttons.
    FloatSpinEdit *counter = w.SecondsCounter;
    // Read-only stops the user, not the program: setValue() still works, which is how the counter
    // can show anything at all.
    counter->setValue(1.5);
    counter->setFocus();
    const int before = m_fake.shell.beeps;
    QTest::keyClick(counter, Qt::Key_Up);
    QTest::keyClick(counter, Qt::Key_Down);
    // Page Up moves a Qt spin box by ten steps, which would be 0.1 here.
    QTest::keyClick(counter, Qt::Key_PageUp);
    // An angle of 120 is one notch of an ordinary wheel. The point (5, 5) lies inside the 44 by 21
    // counter, and the event is sent straight to it and handled before sendEvent() returns.
    QWheelEvent wheel(QPointF(5, 5), counter->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(counter, &wheel);
    QCOMPARE(counter->value(), 1.5);
    QCOMPARE(counter->text(), QStringLiteral("1.50"));
    // Keys on the counter are ignored silently, whereas a refused key in the wait field beeps.
    QCOMPARE(m_fake.shell.beeps, before);
    QCOMPARE(counter->buttonSymbols(), QAbstractSpinBox::NoButtons);
    // Typing changes nothing either.
    QTest::keyClicks(counter, QStringLiteral("7"));
    QCOMPARE(counter->text(), QStringLiteral("1.50"));
    counter->setValue(0);
}

// A wait set by the program (the settings load) is shown with every digit it
// has, at least two decimals: the text is the value. What the user types keeps
// its digits too.
void TestControls::waitShowsItsValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Four decimals have to survive. A Qt double spin box rounds a value to its number of decimals
    // when it is set, so with a fixed two this would turn into 0.06.
    QTest::newRow("0.0625") << 0.0625 << "0.0625";
    QTest::newRow("0.1875") << 0.1875 << "0.1875";
    QTest::newRow("nine decimals") << 0.123456789 << "0.123456789";
    // Fewer than two decimals are filled up with zeros: 3 becomes "3.00" and 2.5 becomes "2.50".
    QTest::newRow("whole") << 3.0 << "3.00";
    QTest::newRow("one decimal") << 2.5 << "2.50";
    // Small values are written out in plain digits and not in the exponent form 1e-05.
    QTest::newRow("tiny") << 1e-5 << "0.00001";
    QTest::newRow("negative") << -0.25 << "-0.25";
}

void TestControls::waitShowsItsValue()
{
    QFETCH(double, value);
    FloatSpinEdit *spin = m_form->SecondToWaitSpin;
    spin->setValue(value);
    QTEST(spin->text(), "text");
    // Checks the stored value apart from the text, so rounding in either of them is noticed.
    QCOMPARE(spin->value(), value);
    QCOMPARE(spin->numberFromText(), value); // what the countdown waits

    m_form->PageControl1->setCurrentWidget(m_form->TabSheet2);
    spin->setFocus();
    // Selects the whole text so that the first key replaces it.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("0.0625"));
    // On losing focus a spin box reads its text and may write it anew, so the digits are checked
    // after this step and not straight after typing.
    m_form->chbCombinationAsApp->setFocus(); // leaves the field
    QCOMPARE(spin->text(), QStringLiteral("0.0625"));
    QCOMPARE(spin->value(), 0.0625);
    m_form->PageControl1->setCurrentWidget(m_form->TabSheet1);
    spin->setValue(0.5);
}

void TestControls::fileDialogs_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    // Two filters separated by ";;". The first brackets belong to the visible label and the last
    // ones hold the pattern; "*" also matches names without a dot, as programs here often have.
    const QString appFilter = QStringLiteral(
        "All files (*.*) (*);;Execute files (*.exe, *.com, *.bat) (*.exe *.com *.bat)");
    const QString allFilter = QStringLiteral("All files (*.*) (*)");
    QTest::newRow("application with a blank is quoted")
        << "edAppFile"
        << "Select application" << appFilter << true << "/opt/My Apps/run.sh"
        << "\"/opt/My Apps/run.sh\"";
    QTest::newRow("application without a blank")
        << "edAppFile"
        << "Select application" << appFilter << true << "/usr/bin/xterm"
        << "/usr/bin/xterm";
    // The path has a blank but already carries its quotes, so no second pair may be added.
    QTest::newRow("already quoted stays as it is")
        << "edAppFile"
        << "Select application" << appFilter << true << "\"/opt/a b\""
        << "\"/opt/a b\"";
    // A cancelled dialog gives no path, so the path column is unused and the text set beforehand
    // has to remain.
    QTest::newRow("cancel keeps the text") << "edAppFile"
                                           << "Select application" << appFilter << false << ""
                                           << "kept";
    QTest::newRow("parameters with a blank are quoted")
        << "edAppParams"
        << "Browse" << allFilter << true << "/home/u/a file.txt"
        << "\"/home/u/a file.txt\"";
    QTest::newRow("parameters without a blank")
        << "edAppParams"
        << "Browse" << allFilter << true << "/home/u/notes.txt"
        << "/home/u/notes.txt";
}

void TestControls::fileDialogs()
{
    QFETCH(QString, edit);
    QFETCH(bool, chosen);
    QFETCH(QString, path);
    auto *f = m_form->findChild<FileNameEdit *>(edit);
    QVERIFY(f);
    // A known text beforehand tells the outcomes apart: a choice must replace it, and a cancel
    // must leave it alone.
    f->setText(QStringLiteral("kept"));
    // Drops the requests of earlier rows, so that after the click the size is 1 and first() is the
    // request just made.
    m_fake.dialogs.fileRequests.clear();
    // Queued before the click, because the dialog is answered while the click is being handled. No
    // value stands for a cancel; the explicit optional gives both branches of the condition a
    // common type.
    m_fake.dialogs.fileAnswers.enqueue(chosen ? std::optional<QString>(path) : std::nullopt);
    QTest::mouseClick(f->browseButton(), Qt::LeftButton);
    QCOMPARE(m_fake.dialogs.fileRequests.size(), 1);
    QTEST(m_fake.dialogs.fileRequests.first().title, "title");
    QTEST(m_fake.dialogs.fileRequests.first().filter, "filter");
    QTEST(f->text(), "text");
    f->setText(QString());
}

// While the catalogue is empty the list shows how to add the first item,
// drawn in the list itself (no row); the first item takes its place.
void TestControls::emptyListSaysHowToAdd()
{
    // A separate fake and form, so the item added below does not end up in the shared catalogue.
    // The fake is declared first and therefore outlives the form.
    FakePlatform fake;
    TMainForm w(fake.bundle());
    w.show();
    // Being exposed is enough here: the fields are set directly and no keys are sent, so the
    // window need not be active.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CatalogueView *list = w.ItemsList;
    QCOMPARE(w.Items->count(), 0);
    QCOMPARE(list->model()->rowCount(), 0); // a picture, not a row
    QVERIFY(list->showsEmptyHint());
    QVERIFY(list->emptyHint().contains(QStringLiteral("\"Add new\"")));
    const QString hint = list->emptyHint();
    // Three pictures are compared: with the hint, without it, and with it again. The last must
    // equal the first, which shows that the difference came from the hint and not from some other
    // repaint.
    const QImage withHint = list->viewport()->grab().toImage();
    list->setEmptyHint(QString());
    const QImage blank = list->viewport()->grab().toImage();
    QVERIFY2(withHint != blank, "the hint is not drawn in the list");
    list->setEmptyHint(hint);
    QCOMPARE(list->viewport()->grab().toImage(), withHint);

    // The launch code and the file are enough to add an item; caption and parameters stay empty.
    w.HotCombEdit->setText(QStringLiteral("ed"));
    w.edAppFile->setText(QStringLiteral("/usr/bin/editor"));
    QTest::mouseClick(w.AddItmBttn, Qt::LeftButton);
    QCOMPARE(w.Items->count(), 1);
    QVERIFY(!list->showsEmptyHint());
    const QImage withRow = list->viewport()->grab().toImage();
    // With a row present the hint text is still set but must not be drawn, so taking it away may
    // not change a pixel.
    list->setEmptyHint(QString());
    QCOMPARE(list->viewport()->grab().toImage(), withRow); // nothing of the hint is left
    list->setEmptyHint(hint);
}

// Supplies main() with the application object and runs the slots. The class uses Q_OBJECT in a
// source file, so its moc output has to be included after the class definition.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
