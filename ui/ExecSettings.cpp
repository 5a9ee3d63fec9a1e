// Loading and saving the settings file, and the handlers that mark it.
#include "Exec.h"

#include "AutostartStore.h"
#include "CatalogueModel.h"
#include "Dialogs.h"
#include "FloatSpinEdit.h"
#include "IniFile.h"
#include "SettingsKeys.h"
#include "SettingsPath.h"
#include "SettingsPreload.h"
#include "SettingsSync.h"
#include "ValueForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

using SettingsKeys::Key;

namespace {

// How long a hint stays up: as long as the mouse rests on its control.
constexpr int HintHideDelayMs = 1'000'000;

const QString &commonSection()
{
    static const QString name = SettingsKeys::CommonSection;
    return name;
}

QString readCommon(const IniFile &ini, Key key)
{
    return ini.readString(commonSection(), SettingsKeys::name(key));
}

bool readBool(const IniFile &ini, Key key)
{
    return ValueForms::parseBool(readCommon(ini, key)).value_or(SettingsKeys::boolDefault(key));
}

int readInt(const IniFile &ini, Key key)
{
    return ValueForms::parseInt(readCommon(ini, key)).value_or(SettingsKeys::intDefault(key));
}

AutostartStore autostartStore()
{
    return AutostartStore(AutostartStore::defaultEntryPath(),
                          QCoreApplication::applicationFilePath());
}

// Tells the layout list's owner when a key press of the user is on its way to
// the list, so a selection that the keyboard makes counts as the user's
// (the program's own selections come at other times).
class KeyPressWatch final : public QObject
{
public:
    KeyPressWatch(QObject *parent, std::function<void(bool)> onKeyPress)
        : QObject(parent), m_onKeyPress(std::move(onKeyPress))
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_onKeyPress(event->type() == QEvent::KeyPress);
        return false;
    }

private:
    std::function<void(bool)> m_onKeyPress;
};

// The widest of many cell texts without laying each one out: a text of
// simple characters is first estimated as the sum of their advances (kept per
// character), and only the texts that come near the widest estimate are
// measured exactly. Texts with other characters are always measured.
class TextWidths
{
public:
    explicit TextWidths(const QFontMetrics &metrics) : m_metrics(metrics)
    {
        m_advance.fill(-1);
        m_slack = std::max(4, metrics.averageCharWidth());
    }

    // {width, row} of the widest text of `column` in rows first..last; row -1
    // when there is no row.
    std::pair<int, int> widest(const QList<LaunchItem> &items, int column, int first, int last)
    {
        last = std::min(last, int(items.size()) - 1);
        int bestEstimate = -1;
        int exactWidest = -1;
        int exactRow = -1;
        std::vector<std::pair<int, int>> estimates; // {estimate, row}
        for (int row = first; row <= last; ++row) {
            const QString text = CatalogueModel::cellText(items.at(row), column);
            const int estimate = estimated(text);
            if (estimate < 0) {
                const int w = m_metrics.horizontalAdvance(text);
                if (w > exactWidest) {
                    exactWidest = w;
                    exactRow = row;
                }
                continue;
            }
            if (estimate + m_slack < bestEstimate)
                continue;
            bestEstimate = std::max(bestEstimate, estimate);
            estimates.emplace_back(estimate, row);
        }
        // The candidates near the widest estimate, measured; when very many
        // tie, the estimate itself stands for the rest.
        std::sort(estimates.begin(), estimates.end(), std::greater<>());
        int measured = 0;
        for (const auto &[estimate, row] : estimates) {
            if (estimate + m_slack < bestEstimate)
                break;
            if (++measured > MaxMeasured) {
                if (estimate > exactWidest) {
                    exactWidest = estimate;
                    exactRow = row;
                }
                break;
            }
            const int w =
                m_metrics.horizontalAdvance(CatalogueModel::cellText(items.at(row), column));
            if (w > exactWidest) {
                exactWidest = w;
                exactRow = row;
            }
        }
        return {exactWidest, exactRow};
    }

private:
    static constexpr int MaxMeasured = 64;
    static constexpr char16_t SimpleLimit = 0x0590; // Latin, Greek, Cyrillic, Armenian

    // -1 when the text has characters whose advances do not simply add up.
    int estimated(const QString &text)
    {
        int sum = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= SimpleLimit || (u >= 0x0300 && u < 0x0370)) // combining marks
                return -1;
            int &advance = m_advance[u];
            if (advance < 0)
                advance = m_metrics.horizontalAdvance(c);
            sum += advance;
        }
        return sum;
    }

    const QFontMetrics &m_metrics;
    std::array<int, SimpleLimit> m_advance{};
    int m_slack = 4;
};

} // namespace

void TMainForm::wireSettings()
{
    const std::pair<QCheckBox *, void (TMainForm::*)()> boxes[] = {
        {ShowIconInSysTraySwitch, &TMainForm::ShowIconInSysTraySwitchClick},
        {ExitOnESCSwitch, &TMainForm::ExitOnESCSwitchClick},
        {CloseOnDeactiveSwitch, &TMainForm::CloseOnDeactiveSwitchClick},
        {CloseOnAppRunSwitch, &TMainForm::CloseOnAppRunSwitchClick},
        {TimeCheckBox, &TMainForm::TimeCheckBoxClick},
        {AutoSaveCFG, &TMainForm::AutoSaveCFGClick},
        {LoadMinimizedSwitch, &TMainForm::LoadMinimizedSwitchClick},
        {ClrCombntnFildOnMinSwtch, &TMainForm::ClrCombntnFildOnMinSwtchClick},
        {chbAutoLoadSwitch, &TMainForm::chbAutoLoadSwitchClick},
        {AllowHotKeySwitch, &TMainForm::AllowHotKeySwitchClick},
        {chbWithWinKey, &TMainForm::chbWithWinKeyClick},
        {SwitchKeybLayout, &TMainForm::SwitchKeybLayoutClick},
        {swtCaseInsens, &TMainForm::swtCaseInsensClick},
        {chbCombinationAsApp, &TMainForm::chbCombinationAsAppClick},
        {AlwaysOnTopSwitch, &TMainForm::AlwaysOnTopSwitchClick},
        {MinimizeOnExit, &TMainForm::MinimizeOnExitClick},
    };
    // A check box's handler runs on every change of its state, also one that
    // the program makes (the load relies on it).
    for (const auto &[box, handler] : boxes)
        connect(box, &QCheckBox::toggled, this, handler);

    connect(SecondToWaitSpin, &QDoubleSpinBox::valueChanged, this,
            &TMainForm::SecondToWaitSpinChange);
    connect(SecondToWaitSpin, &QDoubleSpinBox::textChanged, this,
            &TMainForm::SecondToWaitSpinChange);

    // Only the user's choice of a layout counts: a click on an entry, or a
    // key press that moves the selection. The program's own selections (the
    // refill at load, the save's fallback to entry 0) fire neither.
    connect(lstLayoutsList, &QListWidget::itemClicked, this, &TMainForm::lstLayoutsListClick);
    auto *layoutKeys =
        new KeyPressWatch(this, [this](bool keyPress) { m_userKeyOnLayouts = keyPress; });
    layoutKeys->setObjectName(QStringLiteral("LayoutKeysWatch")); // the destructor removes it
    lstLayoutsList->installEventFilter(layoutKeys);
    connect(lstLayoutsList, &QListWidget::currentRowChanged, this, [this] {
        if (m_userKeyOnLayouts)
            lstLayoutsListClick();
    });

    // The width values of the columns: a column the user resizes holds its
    // pixels; an automatic one is measured again when the texts change.
    connect(ItemsList->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int newSize) {
                if (m_settingColumnWidth || column < 0 || column >= int(m_columnWidthValues.size()))
                    return;
                m_columnWidthValues[std::size_t(column)] = newSize;
            });
    connect(Items, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                fitAutomaticColumnRows(first, last, true);
            });
    connect(Items, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                fitAutomaticColumnRows(topLeft.row(), bottomRight.row(), true);
            });
    // The design widths: columns 0 to 3 automatic, the empty ones 50 pixels.
    m_settingColumnWidth = true;
    for (int column = 0; column < int(m_columnWidthValues.size()); ++column) {
        const int value = m_columnWidthValues[std::size_t(column)];
        if (value >= 0)
            ItemsList->header()->resizeSection(column, value);
    }
    m_settingColumnWidth = false;
    fitAutomaticColumns();
}

int TMainForm::columnWidthValue(int column) const
{
    if (column < 0 || column >= int(m_columnWidthValues.size()))
        return ItemsList->header()->sectionSize(column);
    return m_columnWidthValues[std::size_t(column)];
}

void TMainForm::setColumnWidthValue(int column, int value)
{
    if (column < 0 || column >= int(m_columnWidthValues.size()))
        return;
    if (m_columnWidthValues[std::size_t(column)] == value)
        return;
    m_columnWidthValues[std::size_t(column)] = value;
    if (value < 0) {
        fitAutomaticColumns(column);
        return;
    }
    m_settingColumnWidth = true;
    ItemsList->header()->resizeSection(column, value);
    m_settingColumnWidth = false;
}

void TMainForm::fitAutomaticColumns(int onlyColumn)
{
    fitAutomaticColumnRows(0, Items->count() - 1, false, onlyColumn);
}

// The widest cell text of rows first..last decides; its cell is measured by
// the view itself, so margins and grid are counted. With growOnly a column
// only widens (rows added or changed); a column that becomes automatic and
// the load measure every row.
void TMainForm::fitAutomaticColumnRows(int first, int last, bool growOnly, int onlyColumn)
{
    if (m_deferColumnFit)
        return;
    const QFontMetrics metrics(ItemsList->font());
    const int margin =
        ItemsList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ItemsList) + 1;
    TextWidths widths(metrics);
    m_settingColumnWidth = true;
    for (int column = 0; column < int(m_columnWidthValues.size()); ++column) {
        if (m_columnWidthValues[std::size_t(column)] >= 0 ||
            (onlyColumn >= 0 && column != onlyColumn))
            continue;
        const auto [widest, widestRow] =
            widths.widest(Items->items(), column, std::max(first, 0), last);
        int width = std::max(widest, 0) + 2 * margin + 1; // no row: the margins alone
        if (widestRow >= 0) {
            const int hint = ItemsList->sizeHintForIndex(Items->index(widestRow, column)).width();
            if (hint > 0)
                width = std::max(hint, width);
        }
        if (growOnly && width <= ItemsList->header()->sectionSize(column))
            continue;
        ItemsList->header()->resizeSection(column, width);
    }
    m_settingColumnWidth = false;
}

void TMainForm::showSettingsError(const QString &text)
{
    QString shown = text;
    if (!shown.endsWith(QLatin1Char('.')))
        shown += QLatin1Char('.');
    m_platform.dialogs.message(this, QStringLiteral("Tavolin"), shown, Dialogs::Icon::Error,
                               {Dialogs::Button::Ok});
}

namespace {

// The options that a check box holds, for the load and the save alike.
struct BoxOption
{
    Key key;
    QCheckBox *TMainForm::*box;
};
constexpr BoxOption BoxOptions[] = {
    {Key::WaitForTime, &TMainForm::TimeCheckBox},
    {Key::AlwaysOnTop, &TMainForm::AlwaysOnTopSwitch},
    {Key::ExitOnESC, &TMainForm::ExitOnESCSwitch},
    {Key::CloseOnDeactive, &TMainForm::CloseOnDeactiveSwitch},
    {Key::CloseOnAppRun, &TMainForm::CloseOnAppRunSwitch},
    {Key::AutoSaveConfig, &TMainForm::AutoSaveCFG},
    {Key::MinimizeOnExit, &TMainForm::MinimizeOnExit},
    {Key::ShowIconInSysTray, &TMainForm::ShowIconInSysTraySwitch},
    {Key::CombinationAsApp, &TMainForm::chbCombinationAsApp},
    {Key::CaseSensitivity, &TMainForm::swtCaseInsens},
    {Key::AllowHotKey, &TMainForm::AllowHotKeySwitch},
    {Key::WithWinKey, &TMainForm::chbWithWinKey},
    {Key::LoadMinimized, &TMainForm::LoadMinimizedSwitch},
    {Key::ClrInpField, &TMainForm::ClrCombntnFildOnMinSwtch},
    {Key::SwitchKeybLayout, &TMainForm::SwitchKeybLayout},
};

QCheckBox *TMainForm::*boxOf(Key key)
{
    for (const BoxOption &option : BoxOptions)
        if (option.key == key)
            return option.box;
    return nullptr;
}

// The column whose width a key holds, or -1.
int columnOf(Key key)
{
    constexpr Key columns[] = {Key::Column1Width, Key::Column2Width, Key::Column3Width,
                               Key::Column4Width};
    for (int i = 0; i < 4; ++i)
        if (columns[i] == key)
            return i;
    return -1;
}

// The order in which the load sets the options: each control fires its
// handler as it changes, so the order is part of the behaviour.
constexpr Key LoadOrder[] = {
    Key::FormLeft,      Key::FormTop,           Key::MinimizeOnExit,   Key::WaitForTime,
    Key::SecondsToWait, Key::ExitOnESC,         Key::CloseOnDeactive,  Key::CloseOnAppRun,
    Key::AlwaysOnTop,   Key::ShowIconInSysTray, Key::CombinationAsApp, Key::AutoSaveConfig,
    Key::AllowHotKey,   Key::WithWinKey,        Key::HotKey,           Key::LoadMinimized,
    Key::Column1Width,  Key::Column2Width,      Key::Column3Width,     Key::Column4Width,
    Key::ClrInpField,   Key::CaseSensitivity,   Key::SwitchKeybLayout, Key::SelKeybLayout,
};

// An item as the save compares it with the file: the three values of its
// section, as a load reads them.
using FileItems = QHash<QString, LaunchItem>;

FileItems itemsOf(const QList<LaunchItem> &rows)
{
    FileItems items;
    for (const LaunchItem &item : rows)
        items.insert(item.LaunchCode, item);
    return items;
}

FileItems itemsOf(const IniFile &ini)
{
    FileItems items;
    const QStringList keys{SettingsKeys::AppCaption, SettingsKeys::AppName,
                           SettingsKeys::AppParams};
    ini.readSections(keys, [&](const QString &section, QString *values) {
        if (section != commonSection() && !items.contains(section))
            items.insert(section, {section, values[0], values[1], values[2]});
    });
    return items;
}

} // namespace

void TMainForm::LoadIni()
{
    FirstDeactivation = true;

    // Hints stay up as long as the mouse rests on their control. Qt has no
    // application-wide hide delay, so each control of the window gets it.
    setToolTipDuration(HintHideDelayMs);
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->setToolTipDuration(HintHideDelayMs);

    // The application's deactivate, minimize and message events are routed
    // by the window's own wiring before this runs.

    IsEditingItem = false;
    // The rows come before the widths: measure automatic columns once, after both.
    m_deferColumnFit = true;

    const QString path = GetSettingsFilePath();
    IniFile ini;
    // An unreadable file reads as an empty one: the defaults apply, and the
    // save leaves the file alone.
    // A start that fills the rows later needs only the options now: the
    // read-ahead hands them over while it goes on with the rest of the file.
    m_unfilledCatalogue.reset();
    m_catalogueInPreload = false;
    m_sectionsNamedAt.reset();
    // A small file is read and filled in well under a frame: its rows come
    // with the options, before the window is first painted. Only a large one
    // leaves them for after the window is up.
    if (m_start.fillCatalogueLater && m_start.preload && m_start.preload->path() == path &&
        m_start.preload->isSmall())
        m_start.fillCatalogueLater = false;
    if (m_start.fillCatalogueLater && m_start.preload && m_start.preload->path() == path &&
        !m_start.preload->isEarlySectionTaken() && !m_start.preload->isTaken() &&
        m_start.preload->earlySection() == commonSection()) {
        m_settingsUnread = !m_start.preload->takeEarlySection(&ini);
        m_catalogueInPreload = true;
    } else {
        m_settingsUnread = !takeSettings(ini, path);
    }
    m_unreadReason = ini.unreadReason();
    if (!m_settingsSync) {
        m_settingsSync = new SettingsSync(this);
        connect(m_settingsSync, &SettingsSync::changedOnDisk, this,
                &TMainForm::settingsFileChanged);
    }
    m_settingsSync->loaded(path, ini);
    if (m_settingsUnread) {
        // Said at once: the user is not to re-add items to a list that lacks them.
        showSettingsError(
            QStringLiteral("Cannot load the settings from %1: %2.\nTavolin starts with its "
                           "default settings and will not save over the file.")
                .arg(path, m_unreadReason));
    }

    if (!m_start.fillCatalogueLater)
        addCatalogueRows(ini);

    loadOptions(ini, false);
    rememberOwnSettings();

    SetSettingsModified(false);
    PageControl1->setCurrentWidget(TabSheet1);
    if (m_start.fillCatalogueLater) {
        m_start.fillCatalogueLater = false; // a later load fills at once
        if (!m_catalogueInPreload)
            m_unfilledCatalogue = std::make_unique<IniFile>(std::move(ini));
    }
}

void TMainForm::loadOptions(const IniFile &ini, bool onlyChanged)
{
    const SettingsSync::Values values = SettingsSync::valuesOf(ini);
    const auto changed = [&](Key key) {
        return !onlyChanged || values[std::size_t(key)] != m_settingsSync->loadedValue(key);
    };
    for (const Key key : LoadOrder) {
        // Taken in again while running, only what the file changed is set:
        // the window stays where it is, and a hotkey is grabbed again only
        // when its keys or its switch changed.
        const bool take =
            key == Key::HotKey ? changed(Key::HotKey) || changed(Key::AllowHotKey) : changed(key);
        if (take && !(onlyChanged && (key == Key::FormLeft || key == Key::FormTop)))
            loadOption(ini, key, onlyChanged);
        if (key == Key::CombinationAsApp) {
            if (!onlyChanged)
                loadAutostartSetting();
            // The stay-on-top style comes before the hotkey is registered on the window.
            if (changed(Key::AlwaysOnTop))
                applyStayOnTop();
        } else if (key == Key::Column4Width) {
            m_deferColumnFit = false;
            fitAutomaticColumns();
        }
    }
}

void TMainForm::loadOption(const IniFile &ini, Key key, bool again)
{
    if (QCheckBox *TMainForm::*box = boxOf(key)) {
        (this->*box)->setChecked(readBool(ini, key));
        return;
    }
    if (const int column = columnOf(key); column >= 0) {
        setColumnWidthValue(column, readInt(ini, key));
        return;
    }
    switch (key) {
    case Key::FormLeft:
        move(readInt(ini, key), y());
        break;
    case Key::FormTop:
        move(x(), readInt(ini, key));
        break;
    case Key::SecondsToWait:
        SecondToWaitSpin->setValue(
            ValueForms::parseFloat(readCommon(ini, key)).value_or(SettingsKeys::floatDefault(key)));
        break;
    case Key::HotKey:
        if (again)
            UnregisterOpenHotKey(); // the one grabbed before goes, whatever comes
        loadHotKeySetting(readCommon(ini, key));
        break;
    case Key::SelKeybLayout: {
        // No stored choice is no loss: the first entry is taken quietly.
        const QString name = SettingsKeys::name(key);
        loadLayoutSetting(ini.hasKey(commonSection(), name)
                              ? std::optional(ini.readString(commonSection(), name))
                              : std::nullopt);
        break;
    }
    default:
        break;
    }
}

// The switch mirrors the autostart entry; checking it rewrites the entry
// with this program's path. An entry we cannot read is reported and the
// load goes on with the switch off.
void TMainForm::loadAutostartSetting()
{
    QString error;
    const bool set = autostartStore().isSet(&error);
    if (!error.isEmpty())
        showSettingsError(error);
    else if (set)
        chbAutoLoadSwitch->setChecked(true);
}

QString TMainForm::optionForSave(Key key)
{
    if (QCheckBox *TMainForm::*box = boxOf(key))
        return ValueForms::formatBool((this->*box)->isChecked());
    if (const int column = columnOf(key); column >= 0)
        return ValueForms::formatInt(columnWidthValue(column));
    switch (key) {
    case Key::FormLeft:
        return ValueForms::formatInt(x());
    case Key::FormTop:
        return ValueForms::formatInt(y());
    case Key::SecondsToWait:
        return ValueForms::formatFloat(SecondToWaitSpin->value(), QLocale());
    case Key::HotKey:
        return hotKeySettingForSave();
    case Key::SelKeybLayout:
        return layoutSettingForSave();
    default:
        return {};
    }
}

// What the window holds right after a load (or a taking in) of the file.
void TMainForm::rememberOwnSettings()
{
    std::array<QString, SettingsSync::KeyCount> own;
    for (const SettingsKeys::Entry &entry : SettingsKeys::Table)
        own[std::size_t(entry.key)] = optionForSave(entry.key);
    m_settingsSync->setOwnValues(own);
}

void TMainForm::settingsFileChanged()
{
    // With changes of its own unsaved, the window keeps them: the save
    // keeps the other program's changes of everything else.
    if (SettingsModified || m_ending)
        return;
    // Not under an open box (the load's included) or an edit in progress.
    if (IsEditingItem || m_unfilledCatalogue || m_catalogueInPreload ||
        QApplication::activeModalWidget()) {
        m_settingsSync->postpone();
        return;
    }
    const QString path = GetSettingsFilePath();
    IniFile ini;
    if (!ini.load(path))
        return; // unreadable for now: what the window has stays, and is not saved over
    m_settingsUnread = false;
    // The rows are made again only when the items changed: the selection
    // and the scroll stay otherwise.
    if (itemsOf(ini) != FileItems(itemsOf(Items->items()))) {
        Items->clear();
        addCatalogueRows(ini);
    }
    loadOptions(ini, true);
    m_settingsSync->loaded(path, ini);
    m_settingsSync->rowsLoaded(*Items);
    m_sectionsNamedAt = Items->codesDropped(); // the rows are the file's items
    rememberOwnSettings();
    SetSettingsModified(false);
}

bool TMainForm::takeSettings(IniFile &ini, const QString &path)
{
    if (m_start.preload && m_start.preload->path() == path && !m_start.preload->isTaken())
        return m_start.preload->take(&ini);
    return ini.load(path);
}

// One row per item section, in file order; the list orders them by code.
// The rows come before the widths: automatic columns are measured once, after.
void TMainForm::addCatalogueRows(const IniFile &ini)
{
    const bool deferred = m_deferColumnFit;
    m_deferColumnFit = true;
    QList<LaunchItem> items;
    const QStringList keys{SettingsKeys::AppCaption, SettingsKeys::AppName,
                           SettingsKeys::AppParams};
    LaunchItemPacker packer;
    ini.readSections(keys, [&](const QString &section, QString *values) {
        if (section != commonSection())
            items.append(packer.pack(section, values[0], values[1], values[2]));
    });
    Items->addItems(std::move(items));
    m_settingsSync->rowsLoaded(*Items);
    m_sectionsNamedAt = Items->codesDropped();
    m_deferColumnFit = deferred;
}

void TMainForm::fillCatalogue()
{
    if (!m_unfilledCatalogue && !m_catalogueInPreload)
        return;
    if (QWindow *window = windowHandle(); window && isVisible()) {
        // Until the window is painted, or a moment has passed; input waits.
        // Each turn sleeps until something comes (the timer at the latest),
        // so the wait leaves the processor to the window system meanwhile.
        QDeadlineTimer deadline(200);
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer); // never before the deadline
        wake.start(200);
        while (!window->isExposed() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    addUnfilledRows();
    fitAutomaticColumns();
}

void TMainForm::addUnfilledRows()
{
    // The wait above runs events: the end of the session may have filled them.
    if (!m_unfilledCatalogue && !m_catalogueInPreload)
        return;
    std::unique_ptr<IniFile> ini = std::move(m_unfilledCatalogue);
    if (m_catalogueInPreload) {
        // The same read as the options came from: what it answered is known.
        m_catalogueInPreload = false;
        ini = std::make_unique<IniFile>();
        m_start.preload->take(ini.get());
    }
    addCatalogueRows(*ini);
}

bool TMainForm::SaveIni(QString *error)
{
    // A save before the rows of the load are in (the end of the session
    // during the start) must not take their sections for deleted ones.
    addUnfilledRows();
    const QString path = GetSettingsFilePath();
    IniFile ini;
    // The file is read again: what another program changed in it since the
    // load is kept, where the window did not change the same item or option.
    // A file that exists but cannot be read, now or at the load (whose
    // items the list therefore lacks), must not be replaced by our part.
    const bool readable = !m_settingsUnread && ini.load(path);
    bool wrote = false;
    bool refused = false; // a text the file cannot hold: nothing is written
    auto write = [&](const QString &section, const QString &key, const QString &value) {
        refused = !ini.writeString(section, key, value) || refused;
        wrote = true;
    };
    // Only a file that another program wrote since is compared: the save
    // of a file that is as loaded costs nothing more.
    const bool merge = readable && m_settingsSync->changedSinceLoad();
    const SettingsSync::Values valuesNow =
        merge ? SettingsSync::valuesOf(ini) : SettingsSync::Values();
    auto writeCommon = [&](Key key, const QString &value) {
        if (!merge || m_settingsSync->mayWrite(key, value, valuesNow))
            write(commonSection(), SettingsKeys::name(key), value);
    };
    auto finish = [&]() {
        if (!wrote)
            return true; // nothing written: the file is not even created
        QString reason;
        if (m_settingsUnread)
            reason = QStringLiteral("Unable to save to %1: it could not be read at the start "
                                    "(%2), and its settings would be lost")
                         .arg(path, m_unreadReason);
        else if (!readable)
            reason = QStringLiteral("Unable to save to %1: it cannot be read (%2), and its "
                                    "settings would be lost")
                         .arg(path, ini.unreadReason());
        else if (refused)
            reason = QStringLiteral("Unable to write to ") + path;
        else if (!ini.save(path, &reason))
            reason = QStringLiteral("Unable to write to %1: %2").arg(path, reason);
        else {
            m_settingsSync->saved();
            // A merge keeps the sections another program added, which no row names.
            m_sectionsNamedAt = merge ? std::nullopt : std::optional(Items->codesDropped());
            return true;
        }
        if (error)
            *error = reason;
        return false;
    };

    // The position: a changed left edge always counts, a changed top edge
    // alone only with "Save config on exit". Where the window system places
    // the window, ours is not known, and the one read is kept.
    if (m_platform.placesWindows &&
        (x() != StartLeft || (y() != StartTop && AutoSaveCFG->isChecked()))) {
        writeCommon(Key::FormLeft, optionForSave(Key::FormLeft));
        writeCommon(Key::FormTop, optionForSave(Key::FormTop));
    }

    if (!AutoSaveCFG->isChecked()) {
        writeCommon(Key::AutoSaveConfig, ValueForms::formatBool(false));
        return finish();
    }
    if (!SettingsModified)
        return finish();

    for (const SettingsKeys::Entry &entry : SettingsKeys::Table) {
        // The position has its rule above; the layout comes last, with its
        // selection rule (entry 0 when none is selected).
        if (entry.key != Key::FormLeft && entry.key != Key::FormTop &&
            entry.key != Key::SelKeybLayout)
            writeCommon(entry.key, optionForSave(entry.key));
    }
    writeCommon(Key::SelKeybLayout, optionForSave(Key::SelKeybLayout));

    // Sections of items the window deleted (no row names them exactly,
    // letter case included) go away; the rows' sections keep their places,
    // new ones are appended. A section another program added stays.
    const QList<LaunchItem> &items = Items->items();
    const FileItems onDisk = merge ? itemsOf(ini) : FileItems();
    // The file as loaded or last saved, and no code gone from the rows
    // since: every section is still named by a row.
    if (merge || m_sectionsNamedAt != Items->codesDropped()) {
        // The rows' index of codes answers for each section at once.
        const QStringList sections = ini.sectionNames();
        for (const QString &section : sections) {
            if (section != commonSection() && Items->findExact(section) < 0 &&
                (!merge || m_settingsSync->wasLoaded(section))) {
                ini.eraseSection(section);
                wrote = true;
            }
        }
    }
    QStringList codes;
    std::vector<int> rows;
    codes.reserve(items.size());
    rows.reserve(size_t(items.size()));
    for (int row = 0; row < int(items.size()); ++row) {
        const LaunchItem &item = items.at(row);
        const auto found = onDisk.constFind(item.LaunchCode);
        if (merge &&
            !m_settingsSync->mayWrite(item, found == onDisk.constEnd() ? nullptr : &*found))
            continue; // only the other program changed it (or deleted it): its change stays
        codes.append(item.LaunchCode);
        rows.push_back(row);
    }
    if (!codes.isEmpty()) {
        const QStringList keys{SettingsKeys::AppCaption, SettingsKeys::AppName,
                               SettingsKeys::AppParams};
        refused = !ini.writeSections(codes, keys, [&](qsizetype i, QString *values) {
            const LaunchItem &item = items.at(rows[size_t(i)]);
            values[0] = item.AppCaption;
            values[1] = item.AppName;
            values[2] = QLatin1Char('"') + item.AppParams + QLatin1Char('"');
        }) || refused;
        wrote = true;
    }
    return finish();
}

void TMainForm::SetSettingsModified(bool value)
{
    SettingsModified = value;
}

bool TMainForm::reportFailedSave(const QString &error, bool endOfSession)
{
    if (endOfSession) {
        // No one is there to answer a box while the session ends.
        const QByteArray line = QStringLiteral("tavolin: %1.\n").arg(error).toLocal8Bit();
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        return true;
    }
    showSettingsError(error);
    const Dialogs::Button answer = m_platform.dialogs.message(
        this, QStringLiteral("Tavolin"),
        QStringLiteral("The settings could not be saved. Quit without saving?"),
        Dialogs::Icon::Warning, {Dialogs::Button::Yes, Dialogs::Button::No},
        Dialogs::Button::No); // a reflexive Enter keeps the program and its settings
    return answer == Dialogs::Button::Yes;
}

void TMainForm::chbAutoLoadSwitchClick()
{
    SetSettingsModified(true);
    if (m_revertingAutoLoad)
        return;
    const AutostartStore store = autostartStore();
    QString error;
    if (store.setEnabled(chbAutoLoadSwitch->isChecked(), &error))
        return;
    showSettingsError(error);
    // Show what the entry really is now; the revert writes nothing.
    QString readError;
    const bool onDisk = store.isSet(&readError);
    m_revertingAutoLoad = true;
    chbAutoLoadSwitch->setChecked(onDisk);
    m_revertingAutoLoad = false;
}

void TMainForm::ShowIconInSysTraySwitchClick()
{
    SetSettingsModified(true);
}
void TMainForm::ExitOnESCSwitchClick()
{
    SetSettingsModified(true);
}
void TMainForm::CloseOnDeactiveSwitchClick()
{
    SetSettingsModified(true);
}
void TMainForm::CloseOnAppRunSwitchClick()
{
    SetSettingsModified(true);
}
void TMainForm::TimeCheckBoxClick()
{
    SetSettingsModified(true);
}
void TMainForm::SecondToWaitSpinChange()
{
    SetSettingsModified(true);
}
void TMainForm::AutoSaveCFGClick()
{
    SetSettingsModified(true);
}
void TMainForm::LoadMinimizedSwitchClick()
{
    SetSettingsModified(true);
}
void TMainForm::ClrCombntnFildOnMinSwtchClick()
{
    SetSettingsModified(true);
}
void TMainForm::AllowHotKeySwitchClick()
{
    SetSettingsModified(true);
}
void TMainForm::chbWithWinKeyClick()
{
    SetSettingsModified(true);
}
void TMainForm::SwitchKeybLayoutClick()
{
    SetSettingsModified(true);
}
void TMainForm::lstLayoutsListClick()
{
    SetSettingsModified(true);
}
void TMainForm::swtCaseInsensClick()
{
    SetSettingsModified(true);
}
void TMainForm::chbCombinationAsAppClick()
{
    SetSettingsModified(true);
}
// Like every option, a change of either is saved at exit.
void TMainForm::AlwaysOnTopSwitchClick()
{
    SetSettingsModified(true);
}
void TMainForm::MinimizeOnExitClick()
{
    SetSettingsModified(true);
}
