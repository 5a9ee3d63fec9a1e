/*
 * Builds the launcher's main window: fixed-size pages and a bottom strip, two menus, the tab order
 * and two timers. Small helper functions create a control and give it its place in one call, and
 * the page builders chain them with hand-set pixel coordinates. The constructor sets the order:
 * font first, then controls, menus and tab order, then timers, tray and presence object, and only
 * then the wire functions and FormCreate. Starting texts, ticks and values are therefore set
 * before the wire functions run. The destructor cuts the ties to the application object before the
 * widgets go.
 */
#include "Exec.h"

#include "AboutUnit.h"
#include "CatalogueModel.h"
#include "CatalogueView.h"
#include "FileNameEdit.h"
#include "FloatSpinEdit.h"
#include "FocusMark.h"
#include "HotKeyCaptureEdit.h"
#include "Icons.h"
#include "IniFile.h"
#include "LinkLabel.h"
#include "TrayIcon.h"
#include "WindowFont.h"
#include "WindowPresence.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <qdrawutil.h>

#include <algorithm>
#include <utility>

namespace {

// Two-line hints keep their line break.
QString twoLines(const char *first, const char *second)
{
    // The parts are joined at run time because a tooltip set from one plain string would need the
    // break written inside it; both halves are decoded as UTF-8.
    return QString::fromUtf8(first) + QLatin1Char('\n') + QString::fromUtf8(second);
}

// Returns the widget it was given, with its own type, so that a creation, its placement and the
// assignment to a typed member fit in one expression. The coordinates are relative to the parent
// widget.
template<typename W> W *place(W *w, int x, int y, int width, int height)
{
    w->setGeometry(x, y, width, height);
    return w;
}

// The label takes its size from its text in the font it has at this moment, so the parent must
// already carry the final font. If the text or font changes later, adjustSize has to be called
// again, as createRunPage does.
QLabel *label(const char *name, const char *text, QWidget *parent, int x, int y)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

// Gives the box its starting state but no object name; createOptionsPage assigns the names in one
// table at its end. The height is fixed at 17, so callers choose only the position and width.
QCheckBox *checkBox(const char *text, bool on, QWidget *parent, int x, int y, int width)
{
    auto *c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setChecked(on);
    c->setGeometry(x, y, width, 17);
    return c;
}

// A null hint leaves the button without a tooltip, as for btnListPredefined. The object name is
// left to the caller.
QPushButton *button(const char *text, const char *hint, QWidget *parent, int x, int y, int w = 75,
                    int h = 25)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setGeometry(x, y, w, h);
    if (hint)
        b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(false);
    return b;
}

// The yellow band: a group box whose frame line runs through the middle of
// its title, as the classic group box draws it, so that the labels placed
// under the title stand clear of it. Qt's styles put the line below the
// title, through the labels.
class BandBox final : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

    // Where the frame's top line runs.
    int frameTop() const { return fontMetrics().height() / 2; }

protected:
    // Replaces the group box painting completely and does not call the base class. The steps build
    // on each other: the frame is drawn first, a filled patch then wipes out the part of its top
    // line behind the title, and the title goes on top. With a font 16 pixels high the line runs
    // at y = 8, through the middle of a title that occupies y = 0 to 15.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const QRect frame = rect().adjusted(0, frameTop(), -1, -1);
        qDrawShadeRect(&painter, frame, palette(), true, 1);
        const QRect title(8, 0, metrics.horizontalAdvance(this->title()) + 4, metrics.height());
        // The patch uses the widget's own background role, so it matches whatever colour the band
        // is filled with. Any other brush would show as a box around the title.
        painter.fillRect(title, palette().brush(backgroundRole()));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(title, Qt::AlignCenter | Qt::TextShowMnemonic, this->title());
    }
};

// The icon is fixed at 16 by 16 whatever the size of the button. Callers set the object name, the
// auto-raise look and the tooltip themselves.
QToolButton *pictureButton(const QIcon &icon, QWidget *parent, int x, int y, int w, int h)
{
    auto *b = new QToolButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setGeometry(x, y, w, h);
    // Small and flat, the style's own focus mark on it is too faint to see.
    FocusMark::attach(b);
    return b;
}

} // namespace

// The order of the body matters: the tray needs the menu from createMenus, and the wire functions
// need the controls, timers and presence object they connect. The control pointers in the class
// have no initial value, so nothing may read one before createControls and createMenus have run.
// The flags leave out the maximize button, in keeping with the fixed size.
TMainForm::TMainForm(const Platform &platform, QWidget *parent, StartOptions start)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_platform(platform), m_start(start)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tavolin"));
    setWindowIcon(Icons::program());
    // The size is the sum of the parts placed in createControls: pages 376 high plus a bottom
    // panel 33 high give ClientHeight, 409. A change to one of these numbers needs the others
    // changed too.
    setFixedSize(ClientWidth, ClientHeight);
    // Set before any child exists, because children inherit this font and the label sizes and
    // fitted fonts are measured with it while the controls are being built.
    setFont(windowFont(font()));

    createControls();
    createMenus();
    setTabOrders();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The launch timer fires once per countdown, on time.
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(1000);
    // The counter is refreshed at display rate: faster costs CPU and shows
    // nothing more.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // A tick every 16 ms makes 1000 / 16 = 62.5 ticks a second. Neither timer is started here; the
    // constructor only sets them up.
    Timer2->setInterval(16);

    m_platform.tray.setIcon(Icons::program());
    m_platform.tray.setToolTip(QStringLiteral("Click for open Tavolin"));
    // The menu must exist by now, so this has to stay after createMenus.
    m_platform.tray.setContextMenu(PopUpFromTray);

    // m_presence is null until this point. It is set before the wire functions and FormCreate, so
    // that code they run can rely on it.
    m_presence =
        new WindowPresence(*this, m_platform.parking, m_platform.showFrame, m_platform.tray,
                           m_platform.hotkeys, m_platform.reshowsMinimizedAsNewWindow);
    // From here on the handlers are connected. The starting values of the check boxes and spin
    // edits were set earlier, so setting them could not reach a handler and mark the settings as
    // modified.
    wireWindow();
    wireRun();
    wireSettings();
    wireEditing();
    wireDesktop();

    // Comes last because start-up needs the whole window: controls, menus, timers, tray and
    // connections.
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The widgets are destroyed after this body, when this object's members
    // are gone already; their last events (the focus leaving, hides) must not
    // reach the handlers that use those members.
    disconnect(qApp, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
    // The object is looked up by name among the direct children, so whoever creates it must use
    // exactly this name and this window as its parent. When there is none, findChild returns null
    // and the delete does nothing.
    delete findChild<QObject *>(QStringLiteral("LayoutKeysWatch"), Qt::FindDirectChildrenOnly);
}

// Makes the frame of the window first and fills the pages afterwards. The pages cover y = 0 to 375
// and the bottom panel starts at 376, so the two meet without overlapping.
void TMainForm::createControls()
{
    // Bottom panel: About, the link, Exit.
    Panel3 = place(new QFrame(this), 0, 376, 378, 33);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameShape(QFrame::StyledPanel);

    PageControl1 = place(new QTabWidget(this), 0, 0, 378, 376);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The tab strip takes no keyboard focus.
    PageControl1->setFocusPolicy(Qt::NoFocus);
    // The tab bar is a widget of its own with its own focus policy, so setting the policy on the
    // tab widget alone would not be enough.
    PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
    PageControl1->setUsesScrollButtons(false);
    // The pages are made without a parent; addTab gives them one, and from then on the tab widget
    // owns them and they belong to this window.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Run applications"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Options"));

    createRunPage();
    createOptionsPage();

    btnAbout = button("About...", "About autor", Panel3, 4, 4);
    btnAbout->setObjectName(QStringLiteral("btnAbout"));
    Label9 = new LinkLabel(QStringLiteral("Visit autor's home page"), Panel3);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setToolTip(QStringLiteral("Open internet-browser window on Tavolin autor's page"));
    // The width must be final before the next line centres the link: a link 120 wide lands at (378
    // - 120) / 2 = 129.
    Label9->adjustSize();
    Label9->move((378 - Label9->width()) / 2, 10);
    btnExit = button("E&xit", "Exit program", Panel3, 299, 4);
    btnExit->setObjectName(QStringLiteral("btnExit"));
}

// Stacks three areas on a page 370 wide: the band at y = 0 to 56, the list panel at 57 to 227 and
// the editor panel at 229 to 347. The positions are independent numbers, so making one area taller
// means moving those below it.
void TMainForm::createRunPage()
{
    QWidget *page = TabSheet1;

    GroupBox2 = place(new BandBox(QStringLiteral("Run application "), page), 0, 0, 370, 57);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    // BandBox::paintEvent draws no background apart from the patch behind the title. This flag
    // makes Qt fill the widget with its Window colour before that, and without it the yellow would
    // not appear.
    GroupBox2->setAutoFillBackground(true);
    {
        // The palette is copied, changed in one role and set back, so the other colours stay as
        // they were. The line edits in the band are drawn with the Base role and do not turn
        // yellow.
        QPalette p = GroupBox2->palette();
        p.setColor(QPalette::Window, QColor(Qt::yellow));
        GroupBox2->setPalette(p);
    }
    Label5 = label("Label5", "Application code", GroupBox2, 8, 15);
    Label10 = label("Label10", "With parameters", GroupBox2, 228, 15);
    Label8 = label("Label8", "Time left", GroupBox2, 322, 15);
    // Each label keeps its place over its field and fits between the next
    // label and the band's right edge.
    for (auto [l, end] : {std::pair<QLabel *, int>{Label10, Label8->x() - 2},
                          std::pair<QLabel *, int>{Label8, 370 - 3}}) {
        // The room is counted from the label's own left edge: Label10 gets 322 - 2 - 228 = 92
        // pixels and Label8 gets 370 - 3 - 322 = 45. Label5 is not in the loop; it has the space
        // from 8 to 228 to itself.
        l->setFont(fittingFont(l->font(), l->text(), end - l->x()));
        l->adjustSize();
        // Caps the width in case the text is still too wide in the fitted font. It is then cut off
        // at the limit instead of running over its neighbour.
        l->resize(std::min(l->width(), end - l->x()), l->height());
    }

    // The band's row is laid out by hand, left to right: code field 8 to 164, Run button 168 to
    // 226, parameters 228 to 308, counter 322 to 366.
    Combination = place(new QLineEdit(GroupBox2), 8, 30, 156, 21);
    Combination->setObjectName(QStringLiteral("Combination"));
    Combination->setToolTip(twoLines("Enter application Launch Code here and press \"Run\" button",
                                     "or wait few seconds if this feature enabled"));
    AdditParamsEdit = place(new QLineEdit(GroupBox2), 228, 30, 80, 21);
    AdditParamsEdit->setObjectName(QStringLiteral("AdditParamsEdit"));
    AdditParamsEdit->setToolTip(QStringLiteral("Application will start with parameters in this "
                                               "field additionaly with standart parameters"));
    btnRun = button("&Run", "Press this button to run application with entered Launch Code",
                    GroupBox2, 168, 30, 58, 21);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    SecondsCounter = place(new FloatSpinEdit(GroupBox2), 322, 30, 44, 21);
    SecondsCounter->setObjectName(QStringLiteral("SecondsCounter"));
    SecondsCounter->setReadOnly(true);
    // Not a tab stop. It shows no up/down buttons: in a field 44 wide they
    // would hide the seconds, and they could do nothing but beep.
    SecondsCounter->setFocusPolicy(Qt::ClickFocus);
    SecondsCounter->setButtonSymbols(QAbstractSpinBox::NoButtons);
    SecondsCounter->setFixedTwoDecimals(true);
    // Refreshed some 60 times a second: it repaints itself alone, not the band.
    SecondsCounter->setPaintsOwnBackground(true);
    SecondsCounter->setValue(0);
    SecondsCounter->setToolTip(
        QStringLiteral("This counter show how much time left to application launching"));

    Panel1 = place(new QFrame(page), 0, 57, 370, 171);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = label("Label1", "Applications:", Panel1, 4, 1);
    ItemsList = place(new CatalogueView(Panel1), 1, 14, 368, 156);
    ItemsList->setObjectName(QStringLiteral("ItemsList"));
    // The rows' style sheet leaves the list no focus mark of the style's.
    FocusMark::attach(ItemsList);
    ItemsList->setToolTip(QStringLiteral("Applications for future launching"));
    // The window owns the model, because setModel does not take ownership. The model can therefore
    // be used through Items without going through the view.
    Items = new CatalogueModel(this);
    ItemsList->setModel(Items);
    ItemsList->setEmptyHint(
        QStringLiteral("No items yet. To add the first one, type its launch code below, choose the "
                       "application to start (\"...\" shows the installed ones), and click \"Add "
                       "new\"."));
    ItemsList->setRootIsDecorated(false);
    ItemsList->setItemsExpandable(false);
    // The view measures one row and uses its height for all of them, which keeps long lists quick.
    // It holds only while every row has the same height.
    ItemsList->setUniformRowHeights(true);
    ItemsList->setAllColumnsShowFocus(true);
    ItemsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // At most one row can be selected, which is what lets selectedRow() answer with a single
    // number, or -1 for none.
    ItemsList->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy the list shows no menu by itself; it emits a signal, and a connected
    // handler has to open mnuAppsList.
    ItemsList->setContextMenuPolicy(Qt::CustomContextMenu);
    ItemsList->header()->setSectionsClickable(true);
    // Columns stay in the model's order, so a column number means the same in the header, in the
    // model and in m_columnWidthValues.
    ItemsList->header()->setSectionsMovable(false);
    // Otherwise the last column would grow to fill the view and no longer keep the width set for
    // it.
    ItemsList->header()->setStretchLastSection(false);
    ItemsList->header()->setHighlightSections(false);
    // "Launch code" fits the 50 pixels the first column starts with.
    {
        QHeaderView *header = ItemsList->header();
        // The header's margin lies on both sides of the caption and has to come off the 50 pixels,
        // along with 2 spare ones. A margin of 4 leaves 50 - 8 - 2 = 40 pixels for the text.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // For this caption alone: the header keeps its height and the others
        // their font.
        Items->setHeaderFont(
            0, fittingFont(header->font(), Items->headerCaption(0), 50 - 2 * margin - 2));
    }
    // The columns' widths are set where they are wired (wireSettings): the
    // four with text fit their contents, the last four are 50 wide. Measured
    // here as well, they would only lay the empty list out four times more.
    // A style sheet rule for the items replaces the style's own drawing of a
    // selected row, whose texts then vanish: say how a selected row looks.
    ItemsList->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid);"
                       " border-bottom: 1px solid palette(mid); }"
                       " QTreeView::item:selected { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));

    // The editor panel holds three rows of fields on the left and the buttons on the right from x
    // = 200. The fields are separate from the list, so typing here does not by itself change a
    // row.
    Panel2 = place(new QFrame(page), 0, 229, 370, 119);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Label2 = label("Label2", "Launch code", Panel2, 4, 2);
    Label7 = label("Label7", "Application caption", Panel2, 82, 2);
    Label3 = label("Label3", "Start application", Panel2, 4, 40);
    Label4 = label("Label4", "With parameters", Panel2, 4, 78);

    HotCombEdit = place(new QLineEdit(Panel2), 4, 16, 74, 21);
    HotCombEdit->setObjectName(QStringLiteral("HotCombEdit"));
    HotCombEdit->setToolTip(QStringLiteral("New application launch code"));
    AppCaptionEdit = place(new QLineEdit(Panel2), 82, 16, 107, 21);
    AppCaptionEdit->setObjectName(QStringLiteral("AppCaptionEdit"));
    AppCaptionEdit->setToolTip(QStringLiteral("New application caption"));
    edAppFile = place(new FileNameEdit(m_platform.dialogs, Panel2), 4, 54, 247, 21);
    edAppFile->setObjectName(QStringLiteral("edAppFile"));
    edAppFile->lineEdit()->setToolTip(
        QStringLiteral("Enter file name for launching or select a folder for open"));
    edAppFile->browseButton()->setToolTip(QStringLiteral("Select new application."));
    edAppFile->setDialogTitle(QStringLiteral("Select application"));
    // Two filters in Qt's format, separated by a double semicolon. In each one the last
    // parentheses hold the patterns and the earlier ones are only text to read. A plain * also
    // matches names without a dot, which *.* would not.
    edAppFile->setFilter(QStringLiteral(
        "All files (*.*) (*);;Execute files (*.exe, *.com, *.bat) (*.exe *.com *.bat)"));
    // Fits beside edAppFile, which ends at x = 251; the button runs from 253 to 274. The
    // parameters field below has no such neighbour and is wider for that reason.
    SpeedButton1 = pictureButton(Icons::folder(), Panel2, 253, 55, 21, 19);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setToolTip(QStringLiteral("Select folder for open"));
    SpeedButton1->setAutoRaise(true);
    edAppParams = place(new FileNameEdit(m_platform.dialogs, Panel2), 4, 92, 273, 21);
    edAppParams->setObjectName(QStringLiteral("edAppParams"));
    edAppParams->browseButton()->setToolTip(
        QStringLiteral("Select command-line parameters for new application."));
    edAppParams->setDialogTitle(QStringLiteral("Browse"));
    edAppParams->setFilter(QStringLiteral("All files (*.*) (*)"));

    AddItmBttn = button("&Add new", "Add new item with entered paramenetrs", Panel2, 200, 14);
    AddItmBttn->setObjectName(QStringLiteral("AddItmBttn"));
    btnChangeItem = button("&Change", "Press to change selected item parameters", Panel2, 286, 14);
    btnChangeItem->setObjectName(QStringLiteral("btnChangeItem"));
    btnUpdateItem = button("&Update", "Finish editting and apply changes", Panel2, 286, 52);
    btnUpdateItem->setObjectName(QStringLiteral("btnUpdateItem"));
    // Update and Stop edit begin disabled to agree with IsEditingItem, which begins false. The
    // buttons and the flag have to change together.
    btnUpdateItem->setEnabled(false);
    btnStopEditing = button("&Stop edit", "Cancel editting and discard changes", Panel2, 286, 90);
    btnStopEditing->setObjectName(QStringLiteral("btnStopEditing"));
    btnStopEditing->setEnabled(false);
    // Used as a store for a path, not as a control: it is hidden, takes no focus and has no place
    // in the tab order.
    SelectDir1 = new QLineEdit(Panel2);
    SelectDir1->setObjectName(QStringLiteral("SelectDir1"));
    SelectDir1->setFocusPolicy(Qt::NoFocus);
    SelectDir1->hide();
}

// Lays the groups out in two columns, x = 0 to 174 and 180 to 368, in rows starting at y = 0, 84
// and 151, with loose check boxes below. The ticks given here are the state the window has until
// something else sets it.
void TMainForm::createOptionsPage()
{
    QWidget *page = TabSheet2;
    // Makes a group box on this page and names it at once. The page pointer is captured by value,
    // so the lambda depends on no other local.
    auto box = [page](const char *title, int x, int y, int w, int h, const char *name) {
        auto *g = place(new QGroupBox(QString::fromUtf8(title), page), x, y, w, h);
        g->setObjectName(QString::fromUtf8(name));
        return g;
    };

    GroupBox3 = box("Visual settings ", 0, 0, 175, 83, "GroupBox3");
    AlwaysOnTopSwitch = checkBox("Always on top", false, GroupBox3, 8, 18, 160);
    MinimizeOnExit = checkBox("Minimize on exit", true, GroupBox3, 8, 38, 160);
    ShowIconInSysTraySwitch = checkBox("Show icon in system tray", true, GroupBox3, 8, 58, 160);
    ShowIconInSysTraySwitch->setToolTip(
        twoLines("Show icon in system tray when Tavolin is minimized.",
                 "This option can save free space on Windows taskbar"));

    GroupBox5 = box("Common settings ", 180, 0, 189, 83, "GroupBox5");
    // Four boxes have to fit into a group 83 high, so they stand 16 apart here instead of the 20
    // used in the group to the left. The last one starts at 64 and ends at 81.
    AutoSaveCFG = checkBox("Save config on exit", true, GroupBox5, 8, 16, 175);
    LoadMinimizedSwitch = checkBox("Minimize on startup", true, GroupBox5, 8, 32, 175);
    ClrCombntnFildOnMinSwtch = checkBox("Clear fields when minimize", true, GroupBox5, 8, 48, 175);
    chbAutoLoadSwitch = checkBox("Autoload at startup", false, GroupBox5, 8, 64, 175);

    GroupBox4 = box("Close on... ", 0, 84, 175, 66, "GroupBox4");
    ExitOnESCSwitch = checkBox("ESC", true, GroupBox4, 8, 16, 160);
    ExitOnESCSwitch->setToolTip(QStringLiteral("Close Tavolin on press Esc-button"));
    CloseOnDeactiveSwitch = checkBox("Deactivate", false, GroupBox4, 8, 32, 160);
    CloseOnDeactiveSwitch->setToolTip(QStringLiteral("Close Tavolin on main form deactivating"));
    CloseOnAppRunSwitch = checkBox("Application run", true, GroupBox4, 8, 48, 160);
    CloseOnAppRunSwitch->setToolTip(QStringLiteral("Close Tavolin after new application starts"));

    GroupBox1 = box("Time to wait ", 180, 84, 189, 66, "GroupBox1");
    TimeCheckBox = checkBox("&Enable waiting", true, GroupBox1, 8, 16, 175);
    TimeCheckBox->setToolTip(
        twoLines("Switch it on for waiting for seconds (which number entered below)",
                 "before starting application"));
    Label6 = label("Label6", "Seconds to wait", GroupBox1, 8, 40);
    SecondToWaitSpin = place(new FloatSpinEdit(GroupBox1), 100, 36, 80, 21);
    SecondToWaitSpin->setObjectName(QStringLiteral("SecondToWaitSpin"));
    // Given before wireSettings runs, so this starting value does not count as a change by the
    // user.
    SecondToWaitSpin->setValue(0.5);
    SecondToWaitSpin->setToolTip(
        twoLines("Enter number of seconds for waiting before running application.",
                 "You can don't press \"Run\" button"));

    KeyboardGroupBox = box(" Keyboard ", 0, 151, 175, 98, "KeyboardGroupBox");
    SwitchKeybLayout = checkBox("Type on selected language", true, KeyboardGroupBox, 4, 16, 170);
    SwitchKeybLayout->setToolTip(
        QStringLiteral("Switch keyboard to selected layout for input hot combination"));
    // Created empty; the entries come when the list is refilled, by loadLayoutSetting or by the
    // refresh button.
    lstLayoutsList = place(new QListWidget(KeyboardGroupBox), 6, 36, 50, 56);
    FocusMark::attach(lstLayoutsList);
    lstLayoutsList->setObjectName(QStringLiteral("lstLayoutsList"));
    lstLayoutsList->setSelectionMode(QAbstractItemView::SingleSelection);
    lstLayoutsList->setToolTip(QStringLiteral("List of installed in system keyboard layouts"));
    swtCaseInsens = checkBox("Case insensitive", false, KeyboardGroupBox, 62, 40, 112);
    btnReFreshLayoutsLst = pictureButton(Icons::keyboard(), KeyboardGroupBox, 62, 68, 22, 22);
    btnReFreshLayoutsLst->setObjectName(QStringLiteral("btnReFreshLayoutsLst"));
    btnReFreshLayoutsLst->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was. It is also left out of the
    // chain in setTabOrders.
    btnReFreshLayoutsLst->setFocusPolicy(Qt::NoFocus);
    btnReFreshLayoutsLst->setToolTip(QStringLiteral("Refresh list of installed keyboard layouts"));

    GroupBox6 = box("Hot-Keys ", 180, 151, 189, 98, "GroupBox6");
    AllowHotKeySwitch = checkBox("Open on hotkey", true, GroupBox6, 8, 16, 175);
    HotKeyEdit = place(new HotKeyCaptureEdit(GroupBox6), 8, 40, 140, 21);
    HotKeyEdit->setObjectName(QStringLiteral("HotKeyEdit"));
    ApplyNewHotKey = pictureButton(Icons::apply(), GroupBox6, 154, 39, 25, 23);
    ApplyNewHotKey->setObjectName(QStringLiteral("ApplyNewHotKey"));
    chbWithWinKey = checkBox("&With WIN-key", false, GroupBox6, 8, 70, 175);

    chbCombinationAsApp =
        checkBox("Start unknown combination as application", true, page, 4, 254, 300);
    chbUsePredefinedCombs = checkBox("Use predefined combinations", true, page, 4, 274, 190);
    btnListPredefined = button("List", nullptr, page, 200, 275, 42, 16);
    btnListPredefined->setObjectName(QStringLiteral("btnListPredefined"));

    // checkBox() sets no object names, so the check boxes of this page get theirs here. One that
    // is added above but not listed here stays nameless, and a lookup by name would not find it.
    const std::pair<QCheckBox *, const char *> names[] = {
        {AlwaysOnTopSwitch, "AlwaysOnTopSwitch"},
        {MinimizeOnExit, "MinimizeOnExit"},
        {ShowIconInSysTraySwitch, "ShowIconInSysTraySwitch"},
        {AutoSaveCFG, "AutoSaveCFG"},
        {LoadMinimizedSwitch, "LoadMinimizedSwitch"},
        {ClrCombntnFildOnMinSwtch, "ClrCombntnFildOnMinSwtch"},
        {chbAutoLoadSwitch, "chbAutoLoadSwitch"},
        {ExitOnESCSwitch, "ExitOnESCSwitch"},
        {CloseOnDeactiveSwitch, "CloseOnDeactiveSwitch"},
        {CloseOnAppRunSwitch, "CloseOnAppRunSwitch"},
        {TimeCheckBox, "TimeCheckBox"},
        {SwitchKeybLayout, "SwitchKeybLayout"},
        {swtCaseInsens, "swtCaseInsens"},
        {AllowHotKeySwitch, "AllowHotKeySwitch"},
        {chbWithWinKey, "chbWithWinKey"},
        {chbCombinationAsApp, "chbCombinationAsApp"},
        {chbUsePredefinedCombs, "chbUsePredefinedCombs"},
    };
    // Inside the loop, box is the check box from the table and hides the lambda of the same name.
    for (const auto &[box, name] : names)
        box->setObjectName(QString::fromUtf8(name));
}

// Both menus are children of the window, and each menu owns its actions. The actions do nothing
// yet; their handlers are connected by the wire functions, so this must run before them.
void TMainForm::createMenus()
{
    mnuAppsList = new QMenu(this);
    mnuAppsList->setObjectName(QStringLiteral("mnuAppsList"));
    Deleteitem1 = mnuAppsList->addAction(QStringLiteral("Delete item..."));
    Deleteitem1->setObjectName(QStringLiteral("Deleteitem1"));
    // Despite the similar names, N1 is a real command, handled by N1Click, while N2 and N3 are
    // separators.
    N1 = mnuAppsList->addAction(QStringLiteral("Change item..."));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = mnuAppsList->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Autoresizecolumns1 = mnuAppsList->addAction(QStringLiteral("Autoresize columns"));
    Autoresizecolumns1->setObjectName(QStringLiteral("Autoresizecolumns1"));

    PopUpFromTray = new QMenu(this);
    PopUpFromTray->setObjectName(QStringLiteral("PopUpFromTray"));
    Open1 = PopUpFromTray->addAction(QStringLiteral("Open Tavolin"));
    Open1->setObjectName(QStringLiteral("Open1"));
    N3 = PopUpFromTray->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    TerminateTavolin1 = PopUpFromTray->addAction(QStringLiteral("Terminate"));
    TerminateTavolin1->setObjectName(QStringLiteral("TerminateTavolin1"));
}

// Must run after createControls, since Qt links only widgets of the same window and the pages join
// this one when they are added as tabs. The chain runs through both pages; Qt passes over widgets
// that are not visible, so Tab stays on the open page and then goes on to the bottom buttons.
void TMainForm::setTabOrders()
{
    // The order is that of use, not of position: AdditParamsEdit comes before btnRun although the
    // button stands to its left. SecondsCounter is missing on purpose, being no tab stop. A new
    // control needs an entry here, or it keeps the place its creation gave it.
    const QList<QWidget *> chain = {Combination,
                                    AdditParamsEdit,
                                    btnRun,
                                    ItemsList,
                                    HotCombEdit,
                                    AppCaptionEdit,
                                    edAppFile,
                                    SpeedButton1,
                                    edAppParams,
                                    AddItmBttn,
                                    btnChangeItem,
                                    btnUpdateItem,
                                    btnStopEditing,
                                    AlwaysOnTopSwitch,
                                    MinimizeOnExit,
                                    ShowIconInSysTraySwitch,
                                    AutoSaveCFG,
                                    LoadMinimizedSwitch,
                                    ClrCombntnFildOnMinSwtch,
                                    chbAutoLoadSwitch,
                                    ExitOnESCSwitch,
                                    CloseOnDeactiveSwitch,
                                    CloseOnAppRunSwitch,
                                    TimeCheckBox,
                                    SecondToWaitSpin,
                                    SwitchKeybLayout,
                                    lstLayoutsList,
                                    swtCaseInsens,
                                    AllowHotKeySwitch,
                                    HotKeyEdit,
                                    ApplyNewHotKey,
                                    chbWithWinKey,
                                    chbCombinationAsApp,
                                    chbUsePredefinedCombs,
                                    btnListPredefined,
                                    btnAbout,
                                    btnExit};
    // Each call puts the second widget right behind the first, so the pairs have to be linked from
    // front to back. With 37 entries, i runs from 1 (Combination to AdditParamsEdit) to 36
    // (btnAbout to btnExit). Starting at 1 keeps i - 1 inside the list.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}
