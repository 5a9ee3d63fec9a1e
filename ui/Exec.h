#pragma once

#include "CatalogueView.h"
#include "HotkeyService.h"
#include "LaunchItem.h"
#include "Platform.h"
#include "SettingsKeys.h"
#include "ShortCut.h"
#include "WayBack.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class CatalogueModel;

class FileNameEdit;
class FloatSpinEdit;
class HotKeyCaptureEdit;
class IniFile;
class LinkLabel;
class ProgramLayout;
class QAction;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;
class SettingsPreload;
class SettingsSync;
class TAboutBox;
class WindowPresence;

// How a start of the main window may hurry; the defaults load everything in
// the constructor.
struct MainFormStart
{
    // The settings file read ahead (used when it is the file to load).
    SettingsPreload *preload = nullptr;
    // The load leaves the rows of the list to TMainForm::fillCatalogue().
    bool fillCatalogueLater = false;
};

// The launcher's one window. Its controls are its state: the check boxes are
// the options and the rows of ItemsList are the catalogue. The handlers keep
// the names of the events they serve; each is a few lines over core/.
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    using StartOptions = MainFormStart;
    explicit TMainForm(const Platform &platform, QWidget *parent = nullptr,
                       StartOptions start = {});
    ~TMainForm() override;

    // Fixed geometry of the window's client area.
    static constexpr int ClientWidth = 378;
    static constexpr int ClientHeight = 409;

    // ---- controls (public so the tests can drive them, as a form's fields) ----
    // bottom panel
    QFrame *Panel3;
    QPushButton *btnAbout;
    LinkLabel *Label9;
    QPushButton *btnExit;
    // pages
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    // page "Run applications"
    QGroupBox *GroupBox2;
    QLabel *Label5;
    QLabel *Label10;
    QLabel *Label8;
    QLineEdit *Combination;
    QPushButton *btnRun;
    QLineEdit *AdditParamsEdit;
    FloatSpinEdit *SecondsCounter;
    QFrame *Panel1;
    QLabel *Label1;
    CatalogueView *ItemsList;
    CatalogueModel *Items; // the model behind ItemsList
    QFrame *Panel2;
    QLabel *Label2;
    QLabel *Label7;
    QLabel *Label3;
    QLabel *Label4;
    QLineEdit *HotCombEdit;
    QLineEdit *AppCaptionEdit;
    FileNameEdit *edAppFile;
    QToolButton *SpeedButton1;
    FileNameEdit *edAppParams;
    QPushButton *AddItmBttn;
    QPushButton *btnChangeItem;
    QPushButton *btnUpdateItem;
    QPushButton *btnStopEditing;
    QLineEdit *SelectDir1; // never shown: holds the last folder chosen
    // page "Options"
    QGroupBox *GroupBox3;
    QCheckBox *AlwaysOnTopSwitch;
    QCheckBox *MinimizeOnExit;
    QCheckBox *ShowIconInSysTraySwitch;
    QGroupBox *GroupBox5;
    QCheckBox *AutoSaveCFG;
    QCheckBox *LoadMinimizedSwitch;
    QCheckBox *ClrCombntnFildOnMinSwtch;
    QCheckBox *chbAutoLoadSwitch;
    QGroupBox *GroupBox4;
    QCheckBox *ExitOnESCSwitch;
    QCheckBox *CloseOnDeactiveSwitch;
    QCheckBox *CloseOnAppRunSwitch;
    QGroupBox *GroupBox1;
    QCheckBox *TimeCheckBox;
    QLabel *Label6;
    FloatSpinEdit *SecondToWaitSpin;
    QGroupBox *KeyboardGroupBox;
    QCheckBox *SwitchKeybLayout;
    QListWidget *lstLayoutsList;
    QCheckBox *swtCaseInsens;
    QToolButton *btnReFreshLayoutsLst;
    QGroupBox *GroupBox6;
    QCheckBox *AllowHotKeySwitch;
    HotKeyCaptureEdit *HotKeyEdit;
    QToolButton *ApplyNewHotKey;
    QCheckBox *chbWithWinKey;
    QCheckBox *chbCombinationAsApp;
    QCheckBox *chbUsePredefinedCombs;
    QPushButton *btnListPredefined;
    // menus
    QMenu *mnuAppsList;
    QAction *Deleteitem1;
    QAction *N1;
    QAction *N2;
    QAction *Autoresizecolumns1;
    QMenu *PopUpFromTray;
    QAction *Open1;
    QAction *N3;
    QAction *TerminateTavolin1;
    // timers
    QTimer *Timer1;
    QTimer *Timer2;

    TAboutBox *AboutBox = nullptr; // ours, made at its first opening unless given

    // ---- unit state (never saved) ----
    bool SettingsModified = false;
    bool IsEditingItem = false;
    bool ExitRequested = false;
    bool FirstDeactivation = false;
    qint64 CountdownDeadlineMs = 0;
    qint64 CountdownNowMs = 0;
    int SortColumn = 0;
    int SortDirection = 0;
    quint32 PreviousKeyboardLayout = 0;
    int StartLeft = 0;
    int StartTop = 0;
    ShortCut OpenHotKey = 0;
    int HotKeyAtom = 0;

    // ---- window and start-up (Exec.cpp, ExecWindow.cpp) ----
    void FormCreate();
    // The end of start-up: with "Minimize on startup" the program hides at once.
    void startUpHidden();
    // Whether the window is out of sight (hidden or minimized), and the ways
    // back to it as the window's rules decide them now.
    bool isOutOfSight() const;
    WayBack wayBack();
    void FormActivate();
    void FormCloseQuery(bool &CanClose);
    void FormDeactivate();
    void AppDeactivate();
    void Open1Click();
    void RxTrayIcon1Click();
    void btnAboutClick();
    void btnExitClick();
    void TerminateTavolin1Click();
    void QueryEndSessionMessage();
    void Label9Click();
    // The application window's operations (the program's whole set of windows).
    void minimizeApplication();
    void hideApplication();
    void showApplicationNormally();
    void showAndFront();
    bool isApplicationMinimized() const;
    // Closes the window through the close query; true when the close went through.
    bool closeMainForm();
    // The stay-on-top style from "Always on top"; the settings load calls it,
    // before the window is first shown.
    void applyStayOnTop();
    // True once a close went through: the quit request is posted.
    bool isEnding() const { return m_ending; }
Q_SIGNALS:
    // The application's minimize event: the user's minimize, or ours.
    void applicationMinimized();

public:
    // ---- run command and countdown (ExecRun.cpp) ----
    void btnRunClick();
    int RunPredefinedCombination(const QString &Code);
    void LaunchFile(const QString &File, const QString &Params);
    void btnListPredefinedClick();
    void ItemsListDblClick();
    // Returns true when the key was consumed (not passed on to the control).
    bool FormKeyDown(int &Key, QObject *target);
    void Timer1Timer();
    void Timer2Timer();

    // ---- settings (ExecSettings.cpp) ----
    void LoadIni();
    // Puts the items of the settings file that the load read into the list,
    // once, when the load left them for later. With the window shown, first
    // lets it reach the screen and be painted, handling no input meanwhile:
    // a key or click of the user always meets the whole list.
    void fillCatalogue();
    // False when the file could not be written; *error then holds the message
    // "Unable to write to <path>" (without the closing period, which the
    // error box adds). The file on disk is then as it was.
    bool SaveIni(QString *error = nullptr);
    void SetSettingsModified(bool value);
    // After a failed save at an exit: shows the error box, then (not at the end
    // of the session) asks whether to quit without saving. At the end of the
    // session the error goes to standard error instead. True: go on ending.
    bool reportFailedSave(const QString &error, bool endOfSession);
    void chbAutoLoadSwitchClick();
    // The option handlers: each marks the settings modified, nothing more.
    void ShowIconInSysTraySwitchClick();
    void ExitOnESCSwitchClick();
    void CloseOnDeactiveSwitchClick();
    void CloseOnAppRunSwitchClick();
    void TimeCheckBoxClick();
    void SecondToWaitSpinChange();
    void AutoSaveCFGClick();
    void LoadMinimizedSwitchClick();
    void ClrCombntnFildOnMinSwtchClick();
    void AllowHotKeySwitchClick();
    void chbWithWinKeyClick();
    void SwitchKeybLayoutClick();
    void lstLayoutsListClick(); // only when the user selects an entry
    void swtCaseInsensClick();
    void chbCombinationAsAppClick();
    void AlwaysOnTopSwitchClick();
    void MinimizeOnExitClick();
    // The width value of an ItemsList column: pixels, or -1 for an automatic
    // width (the column fits its widest cell text, the caption not measured).
    // Setting the value a column already holds changes nothing.
    int columnWidthValue(int column) const;
    void setColumnWidthValue(int column, int value);

    // ---- item editing and list order (ExecEditing.cpp) ----
    void AddItmBttnClick();
    void N1Click();
    void btnChangeItemClick();
    void btnUpdateItemClick();
    void btnStopEditingClick();
    void Deleteitem1Click();
    bool ItemsListKeyDown(int Key);
    void DeleteSelectedItem();
    void SpeedButton1Click();
    void SelectDir1AfterDialog(const QString &path, bool accepted);
    void ItemsListColumnClick(int column);
    void Autoresizecolumns1Click();
    int selectedRow() const; // -1 when no row is selected

    // ---- hotkey and keyboard layout (ExecDesktop.cpp) ----
    void ApplyNewHotKeyClick();
    void RegisterOpenHotKey(ShortCut value);
    void UnregisterOpenHotKey();
    void HotKeyMessage();
    // A request to open from outside (the session-bus call): opens as the
    // tray menu's "Open Tavolin" does, not gated by "Open on hotkey"; the
    // token, if any, goes to the compositor with the window. A window that is
    // shown and active already is left as it is.
    void OpenRequestMessage(const QString &activationToken);
    void btnReFreshLayoutsLstClick();
    void CombinationEnter();
    void CombinationExit();
    // The layout in force changed; a change the user makes while the code
    // field has the focus is undone.
    void AppMessage(quint32 fromLayout, quint32 toLayout);
    // The load's hotkey steps: "HotKey" text -> OpenHotKey (an empty text keeps
    // it), registration when "Open on hotkey" is on, then the field shows it.
    void loadHotKeySetting(const QString &text);
    // The load's layout steps: refill the list, select the stored layout
    // (the last equal entry), report one that is missing; with none stored
    // (the file has no such key) the first entry, quietly.
    void loadLayoutSetting(const std::optional<QString> &stored);
    // What the save stores for "HotKey" and "SelKeybLayout" (the latter selects
    // entry 0 first when no entry is selected).
    QString hotKeySettingForSave() const;
    QString layoutSettingForSave();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override; // key preview (ExecRun.cpp)
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void createRunPage();
    void createOptionsPage();
    void createMenus();
    void setTabOrders();
    // Each area connects its own handlers.
    void wireWindow();
    void wireRun();
    void wireSettings();
    void wireEditing();
    void wireDesktop();

    Platform m_platform;

    // ---- window-area private state ----
    // Hidden where nothing could bring the window back any more: decided again.
    void keepReachable();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void centreOnPrimaryScreen();
    WindowPresence *m_presence = nullptr; // where the window is
    bool m_aboutOpen = false;
    bool m_ending = false;
    bool m_endingSession = false;
    bool m_firstShowDone = false;
    bool m_firstActivationDone = false;

    // ---- run-area private state ----
    void startCountdown();
    // The key preview of one key press; true when the key was consumed.
    bool previewKey(QWidget *receiver, QKeyEvent *event);
    const QEvent *m_previewedEvent = nullptr;
    QPointer<QWidget> m_previewedReceiver;

    // ---- settings-area private state ----
    void fitAutomaticColumns(int onlyColumn = -1);
    void fitAutomaticColumnRows(int first, int last, bool growOnly, int onlyColumn = -1);
    void showSettingsError(const QString &text);
    std::array<int, 8> m_columnWidthValues{-1, -1, -1, -1, 50, 50, 50, 50};
    bool m_settingColumnWidth = false; // our own resizes are not the user's
    bool m_deferColumnFit = false;     // the load measures once, after rows and widths
    bool m_revertingAutoLoad = false;  // the switch goes back to the disk's state
    bool m_userKeyOnLayouts = false;   // a key press of the user is reaching lstLayoutsList
    // The settings file existed at the load but could not be read: its items
    // were never loaded, so no save may replace it.
    bool m_settingsUnread = false;
    StartOptions m_start;
    std::unique_ptr<IniFile> m_unfilledCatalogue; // the load's document, rows not yet in the list
    bool m_catalogueInPreload = false; // the rows are to come from the read-ahead's document
    // The document of the settings file, from the read-ahead when it has it.
    bool takeSettings(IniFile &ini, const QString &path);
    void addCatalogueRows(const IniFile &ini);
    // The rows the load left for later, now (nothing when they are in).
    void addUnfilledRows();
    // The options of the common section in the load's order; with onlyChanged,
    // those whose text in the file differs from the one loaded (a taking in).
    void loadOptions(const IniFile &ini, bool onlyChanged);
    void loadOption(const IniFile &ini, SettingsKeys::Key key, bool again);
    void loadAutostartSetting();
    // The text the save writes for a key of the common section.
    QString optionForSave(SettingsKeys::Key key);
    void rememberOwnSettings();
    // The settings file changed on disk: taken in when nothing is unsaved.
    void settingsFileChanged();
    QString m_unreadReason;                 // why the load could not read the file
    SettingsSync *m_settingsSync = nullptr; // what the load took from the file
    // Every section of the file on disk is named exactly by a row, as after
    // a load or a save that kept no section of another program's: so while
    // no code left the rows since (the count then is this one), a save finds
    // no section to erase without looking. Unknown: no value.
    std::optional<quint64> m_sectionsNamedAt;

    // ---- editing-area private state ----
    void setEditMode(bool on);
    void clearEditor();
    // Shows why the settings file could not keep `code` (another row's code
    // ignoring letter case, other than `ownRow`, or a code it would not give
    // back as typed); true when the code was refused.
    bool refuseCode(const QString &code, int ownRow);
    bool refuseLineBreaks(const QString &caption, const QString &file, const QString &params);

    // ---- desktop-area private state ----
    KeyNameFn keyNameFunction() const;
    // The entry of lstLayoutsList that is selected, or null.
    class QListWidgetItem *selectedLayoutEntry() const;
    ProgramLayout *m_programLayout = nullptr;
    HotkeyService::Result m_lastHotKeyResult =
        HotkeyService::Result::Unavailable; // of the latest registration
    bool m_hotKeyRegistered = false;        // a key is grabbed for the window
    // "Apply" registered with a desktop that answers later: its answer is said.
    bool m_hotKeyAnswerAwaited = false;
    // Says why the combination just applied does not work (nothing when it does).
    void reportHotKeyResult(HotkeyService::Result result);
    quint32 m_openHotKeyNativeKey = 0; // the key pressed for OpenHotKey, 0 when it was read
    QString m_heldLayout; // the layout (its name) the code field keeps while it has the focus
    std::optional<QString> m_storedLayout; // "SelKeybLayout" as loaded (none: no such key)
};
