// The window's visibility rules: the close query, the minimize and deactivate
// rules, the open action, the tray, the explicit exits, the end of the
// session, the first activation and the hidden start.
#include "AboutUnit.h"
#include "Addresses.h"
#include "Exec.h"
#include "FakePlatform.h"
#include "FileNameEdit.h"
#include "LinkLabel.h"
#include "qt/QtDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr ShortCut CtrlT = 0x4000 | 'T';

// What happened to the window, in order: shown, hidden, minimized, and the
// tray icon switched.
class Recorder : public QObject
{
public:
    QStringList log;
    int minimizes = 0;
    // At each show, whether the window was minimized already: a window that
    // goes to the taskbar from off the screen is told to start iconic.
    QList<bool> minimizedAtShow;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->spontaneous()) // the window system's echo of what the program did
            return false;
        switch (event->type()) {
        case QEvent::Show:
            log << QStringLiteral("show");
            minimizedAtShow << (form && form->isMinimized());
            break;
        case QEvent::Hide:
            log << QStringLiteral("hide");
            break;
        case QEvent::WindowStateChange:
            if (form && form->isMinimized()) {
                ++minimizes;
                log << QStringLiteral("minimize");
            }
            break;
        default:
            break;
        }
        return false;
    }
    QWidget *form = nullptr;
};

struct Fixture
{
    // A settings folder of its own, set before the window loads from it.
    QTemporaryDir home;
    bool homeSet = (qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit()), true);
    FakePlatform fake;
    QtDialogs realDialogs;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TAboutBox> about;
    Recorder recorder;
    std::unique_ptr<QSignalSpy> minimizeEvents; // the application's minimize event

    // With real dialogs on the screen when asked, the fake ones otherwise.
    // `reshowsAsNewWindow`: as on Wayland, where a minimized window cannot be
    // asked back.
    explicit Fixture(bool withRealDialogs = false, bool reshowsAsNewWindow = false)
    {
        Platform platform{fake.shell,
                          withRealDialogs ? static_cast<Dialogs &>(realDialogs)
                                          : static_cast<Dialogs &>(fake.dialogs),
                          fake.tray,
                          fake.hotkeys,
                          fake.layouts,
                          fake.keyNames,
                          fake.clock,
                          fake.parking,
                          fake.showFrame};
        platform.reshowsMinimizedAsNewWindow = reshowsAsNewWindow;
        form = std::make_unique<TMainForm>(platform);
        about = std::make_unique<TAboutBox>(fake.shell, form.get());
        form->AboutBox = about.get();
        minimizeEvents = std::make_unique<QSignalSpy>(form.get(), &TMainForm::applicationMinimized);
        recorder.form = form.get();
        form->installEventFilter(&recorder);
        fake.tray.onSwitch = [this](bool on) {
            recorder.log << (on ? QStringLiteral("icon on") : QStringLiteral("icon off"));
        };
    }

    void options(bool minimizeOnExit, bool showIcon, bool hotkey)
    {
        form->MinimizeOnExit->setChecked(minimizeOnExit);
        form->ShowIconInSysTraySwitch->setChecked(showIcon);
        form->OpenHotKey = hotkey ? CtrlT : 0;
    }

    // The inputs of the reachability rule: the icon option, and a hotkey that
    // is "none" (not configured), "grabbed" (configured and working) or
    // "refused" (configured, refused by the system).
    void reach(bool showIcon, const QString &hotkey)
    {
        form->ShowIconInSysTraySwitch->setChecked(showIcon);
        form->OpenHotKey = 0;
        if (hotkey != QLatin1String("none"))
            registerHotkey(hotkey == QLatin1String("grabbed"));
    }

    // A hotkey configured and grabbed, or configured and refused by the system.
    void registerHotkey(bool grabbed)
    {
        fake.hotkeys.nextResult =
            grabbed ? HotkeyService::Result::Registered : HotkeyService::Result::Refused;
        form->AllowHotKeySwitch->setChecked(true);
        form->OpenHotKey = CtrlT;
        form->RegisterOpenHotKey(CtrlT);
    }

    // Minimized with its taskbar button, reachable from there.
    bool isInTaskbar() const
    {
        return form->isVisible() && form->isMinimized() && form->isApplicationMinimized() &&
               !form->isEnding();
    }

    // The window on the screen, as after a start without "Minimize on startup".
    bool showWindow()
    {
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return false;
        clearRecords();
        return true;
    }

    // Hidden to the tray by an ordinary close.
    bool hideWindow()
    {
        form->MinimizeOnExit->setChecked(true);
        form->close();
        clearRecords();
        return isOutOfSight() && !form->isEnding();
    }

    // Withdrawn, or parked with the window manager (still visible to Qt).
    bool isOutOfSight() const { return !form->isVisible() || fake.parking.isParked(form.get()); }

    void clearRecords()
    {
        recorder.log.clear();
        recorder.minimizes = 0;
        recorder.minimizedAtShow.clear();
        minimizeEvents->clear();
    }

    QString iniPath() const { return home.path() + u"/Tavolin/tavolin.ini"_s; }
    bool saved() const { return QFileInfo::exists(iniPath()); }
    // A folder where the file should be: every save fails.
    bool blockSaves() const { return QDir().mkpath(iniPath()); }

    bool isHidden() const { return isOutOfSight() && form->isApplicationMinimized(); }
};

// Each case says what the window's end state must be.
enum class Outcome { Stays, Hides, Ends, StaysMinimized };

void checkOutcome(Fixture &f, Outcome outcome, bool iconExpected)
{
    QVERIFY(!f.saved()); // only an explicit exit saves
    switch (outcome) {
    case Outcome::Stays:
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.form->isMinimized());
        QVERIFY(!f.form->isEnding());
        QVERIFY(!f.fake.tray.active);
        break;
    case Outcome::Hides:
        QVERIFY(f.isHidden());
        QVERIFY(!f.form->isEnding());
        QCOMPARE(f.fake.tray.active, iconExpected);
        break;
    case Outcome::Ends:
        QVERIFY(f.form->isEnding());
        QVERIFY(!f.form->isVisible());
        QVERIFY(!f.fake.tray.active);
        break;
    case Outcome::StaysMinimized:
        // In the taskbar, not in the tray.
        QVERIFY(f.form->isVisible());
        QVERIFY(f.form->isMinimized());
        QVERIFY(!f.form->isEnding());
        QVERIFY(!f.fake.tray.active);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closeQuery_data();
    void closeQuery();
    void hidePathReentersOnce_data();
    void hidePathReentersOnce();
    void minimizeRule_data();
    void minimizeRule();
    void restoreFromTaskbarWhileEditing();
    void aMinimizedWindowComesBackAsANewWindowWhereItMust_data();
    void aMinimizedWindowComesBackAsANewWindowWhereItMust();
    void deactivateRule_data();
    void deactivateRule();
    void deactivationIsQueuedFromTheApplication();
    void lateDeactivationDoesNotHideTheReopenedWindow_data();
    void lateDeactivationDoesNotHideTheReopenedWindow();
    void parkingTakesTheHideAndEveryWayBack();
    void theHotkeysPressIsOfferedOnlyAWindowItBrings_data();
    void theHotkeysPressIsOfferedOnlyAWindowItBrings();
    void deactivateWhileHiddenChangesNothingVisible();
    void openAction_data();
    void openAction();
    void trayMenu();
    void explicitExits_data();
    void explicitExits();
    void endOfSession_data();
    void endOfSession();
    void failedSaveAtExit_data();
    void failedSaveAtExit();
    void firstActivationFocusesCode_data();
    void firstActivationFocusesCode();
    void keysBeforeActivationGoToTheCode_data();
    void keysBeforeActivationGoToTheCode();
    void laterActivationsLeaveFocus();
    void startUp_data();
    void startUp();
    void firstShowingIsCentred();
    void stayOnTop();
    void aboutBoxHidesAndReturnsWithWindow();
    void aboutBoxIsMadeAtFirstOpening();
    void linkOpensProgramPage();
    void withoutTrayOrHotkeyTheTaskbarKeepsTheWindow_data();
    void withoutTrayOrHotkeyTheTaskbarKeepsTheWindow();
    void aTrayHostThatAppearsTakesTheNextHide_data();
    void aTrayHostThatAppearsTakesTheNextHide();
    void aHotkeyLostWhileHiddenLeavesAWayBack_data();
    void aHotkeyLostWhileHiddenLeavesAWayBack();
    void aHotkeyRefusedLaterBringsTheWindowToTheTaskbar();
    void aWindowMappedAgainIsNotRestoredByTheWindowManagersReport();
    void ownedDialogsHideAndReturnWithWindow_data();
    void ownedDialogsHideAndReturnWithWindow();
    void boxesAreOwnedByTheirWindow();
    void fileDialogShowsTheFilterNames();
};

// A close of the window (title bar, Alt+F4, Esc, after a launch) with no
// exit requested.
void TestWindow::closeQuery_data()
{
    QTest::addColumn<bool>("minimizeOnExit");
    QTest::addColumn<bool>("showIcon");
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("icon");
    // clang-format off
    // Edit mode changes nothing here: the window hides all the same.
    QTest::newRow("icon option, no hotkey")           << true << true  << u"none"_s    << false << Outcome::Hides << true;
    QTest::newRow("icon option, hotkey")              << true << true  << u"grabbed"_s << false << Outcome::Hides << true;
    QTest::newRow("icon option, hotkey, editing")     << true << true  << u"grabbed"_s << true  << Outcome::Hides << true;
    QTest::newRow("icon option, refused hotkey")      << true << true  << u"refused"_s << false << Outcome::Hides << true;
    QTest::newRow("no icon option, no hotkey")        << true << false << u"none"_s    << false << Outcome::Hides << true;
    QTest::newRow("no icon option, no hotkey, editing") << true << false << u"none"_s  << true  << Outcome::Hides << true;
    // The hotkey alone brings the window back.
    QTest::newRow("no icon option, hotkey")           << true << false << u"grabbed"_s << false << Outcome::Hides << false;
    QTest::newRow("no icon option, hotkey, editing")  << true << false << u"grabbed"_s << true  << Outcome::Hides << false;
    // A hotkey that does not work brings nothing back: the icon goes on.
    QTest::newRow("no icon option, refused hotkey")   << true << false << u"refused"_s << false << Outcome::Hides << true;
    QTest::newRow("no icon option, refused hotkey, editing") << true << false << u"refused"_s << true << Outcome::Hides << true;
    QTest::newRow("no minimize on exit")              << false << true  << u"none"_s    << false << Outcome::Ends << false;
    QTest::newRow("no minimize on exit, editing")     << false << true  << u"none"_s    << true  << Outcome::Ends << false;
    QTest::newRow("no minimize on exit, hotkey")      << false << false << u"grabbed"_s << false << Outcome::Ends << false;
    QTest::newRow("no minimize on exit, refused hotkey") << false << false << u"refused"_s << false << Outcome::Ends << false;
    // clang-format on
}

void TestWindow::closeQuery()
{
    QFETCH(bool, minimizeOnExit);
    QFETCH(bool, showIcon);
    QFETCH(QString, hotkey);
    QFETCH(bool, editing);
    QFETCH(Outcome, outcome);
    QFETCH(bool, icon);

    Fixture f;
    f.options(minimizeOnExit, showIcon, false);
    f.reach(showIcon, hotkey);
    f.form->IsEditingItem = editing;
    f.form->FirstDeactivation = true;
    QVERIFY(f.showWindow());

    f.form->close();

    checkOutcome(f, outcome, icon);
    QCOMPARE(f.form->IsEditingItem, editing);
    QCOMPARE(f.form->ExitRequested, false);
    // Every hide clears the first-deactivation exemption; the end of the program does not touch it.
    QCOMPARE(f.form->FirstDeactivation, outcome != Outcome::Hides);
}

// Hiding minimizes first; the minimize rule closes again, and the guard of
// the minimize ends that: one minimize, one hide, one switch of the icon.
void TestWindow::hidePathReentersOnce_data()
{
    QTest::addColumn<bool>("editing");
    QTest::newRow("not editing") << false;
    QTest::newRow("editing") << true;
}

void TestWindow::hidePathReentersOnce()
{
    QFETCH(bool, editing);
    Fixture f;
    f.options(true, true, false);
    f.form->IsEditingItem = editing;
    f.form->FirstDeactivation = true;
    QVERIFY(f.showWindow());

    bool canClose = true;
    f.form->FormCloseQuery(canClose);

    QVERIFY(!canClose);
    QCOMPARE(f.minimizeEvents->count(), 1);
    QCOMPARE(f.recorder.log, QStringList({u"hide"_s, u"icon on"_s}));
    QCOMPARE(f.fake.tray.switches, 1);
    QVERIFY(!f.form->FirstDeactivation);
    QVERIFY(f.isHidden());

    // Hidden already: another close changes nothing and fires no minimize.
    f.form->FormCloseQuery(canClose);
    QCOMPARE(f.minimizeEvents->count(), 1);
    QCOMPARE(f.recorder.log.size(), 2);
}

// The user's minimize (the window system's state change) is the minimize
// event.
void TestWindow::minimizeRule_data()
{
    QTest::addColumn<bool>("minimizeOnExit");
    QTest::addColumn<bool>("showIcon");
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("icon");
    // clang-format off
    QTest::newRow("icon option, no hotkey")           << true << true  << u"none"_s    << false << Outcome::Hides << true;
    QTest::newRow("icon option, hotkey")              << true << true  << u"grabbed"_s << false << Outcome::Hides << true;
    QTest::newRow("no icon option, hotkey")           << true << false << u"grabbed"_s << false << Outcome::Hides << false;
    QTest::newRow("no icon option, refused hotkey")   << true << false << u"refused"_s << false << Outcome::Hides << true;
    QTest::newRow("no icon option, no hotkey")        << true << false << u"none"_s    << false << Outcome::Hides << true;
    // While an item is edited the window stays in the taskbar.
    QTest::newRow("editing")                          << true << true  << u"none"_s    << true  << Outcome::StaysMinimized << false;
    QTest::newRow("editing, hotkey")                  << true << false << u"grabbed"_s << true  << Outcome::StaysMinimized << false;
    QTest::newRow("no minimize on exit")              << false << true << u"none"_s    << false << Outcome::Ends << false;
    QTest::newRow("no minimize on exit, hotkey")      << false << false << u"grabbed"_s << false << Outcome::Ends << false;
    QTest::newRow("no minimize on exit, editing")     << false << true << u"none"_s    << true  << Outcome::StaysMinimized << false;
    // clang-format on
}

void TestWindow::minimizeRule()
{
    QFETCH(bool, minimizeOnExit);
    QFETCH(bool, showIcon);
    QFETCH(QString, hotkey);
    QFETCH(bool, editing);
    QFETCH(Outcome, outcome);
    QFETCH(bool, icon);

    Fixture f;
    f.options(minimizeOnExit, showIcon, false);
    f.reach(showIcon, hotkey);
    f.form->IsEditingItem = editing;
    QVERIFY(f.showWindow());

    f.form->setWindowState(Qt::WindowMinimized); // as the window manager reports it

    checkOutcome(f, outcome, icon);
    QCOMPARE(f.recorder.minimizes, 1);
    QCOMPARE(f.minimizeEvents->count(), 1); // the hide path's own minimize fires nothing more
    QCOMPARE(f.form->IsEditingItem, editing);
}

// Minimized while editing, restored by the user: shown again, and the next
// minimize is a minimize again.
void TestWindow::restoreFromTaskbarWhileEditing()
{
    Fixture f;
    f.options(true, true, false);
    f.form->IsEditingItem = true;
    QVERIFY(f.showWindow());
    f.form->setWindowState(Qt::WindowMinimized);
    QVERIFY(f.form->isApplicationMinimized());

    f.form->setWindowState(Qt::WindowNoState);
    QVERIFY(!f.form->isApplicationMinimized());
    QVERIFY(f.form->isVisible());

    f.form->IsEditingItem = false;
    f.form->setWindowState(Qt::WindowMinimized);
    QVERIFY(f.isHidden());
    QVERIFY(f.fake.tray.active);
}

// Where the window goes once it hides is the hide path's (closeQuery); here,
// whether it hides at all. The icon option is on and no hotkey is set.
// Where the window system cannot be asked to bring a minimized window back
// (Wayland), the open action hides it and shows it again: a new window,
// which the compositor maps and focuses. Elsewhere it is restored in place.
void TestWindow::aMinimizedWindowComesBackAsANewWindowWhereItMust_data()
{
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("X11") << false << QStringList{};
    QTest::newRow("Wayland") << true << QStringList{u"hide"_s, u"show"_s};
}

void TestWindow::aMinimizedWindowComesBackAsANewWindowWhereItMust()
{
    QFETCH(bool, newWindow);
    QFETCH(QStringList, log);
    Fixture f(false, newWindow);
    f.options(true, true, false);
    f.form->IsEditingItem = true; // the user's minimize keeps it in the taskbar
    QVERIFY(f.showWindow());
    f.form->setWindowState(Qt::WindowMinimized);
    QVERIFY(f.isInTaskbar());
    f.clearRecords();

    f.form->Open1Click();

    QCOMPARE(f.recorder.log, log);
    QVERIFY(f.form->isVisible());
    QVERIFY(!f.form->isMinimized());
    QVERIFY(!f.form->isApplicationMinimized());
}

void TestWindow::deactivateRule_data()
{
    QTest::addColumn<bool>("minimizeOnExit");
    QTest::addColumn<bool>("deactivate");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("clearFields");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("firstAfter");
    // clang-format off
    //                                                 moe     deact   editing first   clear
    QTest::newRow("moe+ deactivate- editing- first+") << true  << false << false << true  << true  << Outcome::Hides << false;
    QTest::newRow("moe+ deactivate- editing- first-") << true  << false << false << false << false << Outcome::Hides << false;
    QTest::newRow("moe+ deactivate- editing+ first+") << true  << false << true  << true  << false << Outcome::Stays << true;
    QTest::newRow("moe+ deactivate- editing+ first-") << true  << false << true  << false << true  << Outcome::Stays << false;
    // The first deactivation is let pass once with "Deactivate" on.
    QTest::newRow("moe+ deactivate+ editing- first+") << true  << true  << false << true  << false << Outcome::Stays << false;
    QTest::newRow("moe+ deactivate+ editing- first-") << true  << true  << false << false << true  << Outcome::Hides << false;
    QTest::newRow("moe+ deactivate+ editing+ first+") << true  << true  << true  << true  << true  << Outcome::Stays << true;
    QTest::newRow("moe+ deactivate+ editing+ first-") << true  << true  << true  << false << false << Outcome::Stays << false;
    QTest::newRow("moe- deactivate- editing- first+") << false << false << false << true  << false << Outcome::Ends  << false;
    QTest::newRow("moe- deactivate- editing- first-") << false << false << false << false << true  << Outcome::Ends  << false;
    QTest::newRow("moe- deactivate- editing+ first+") << false << false << true  << true  << true  << Outcome::Stays << true;
    QTest::newRow("moe- deactivate- editing+ first-") << false << false << true  << false << false << Outcome::Stays << false;
    QTest::newRow("moe- deactivate+ editing- first+") << false << true  << false << true  << true  << Outcome::Stays << false;
    QTest::newRow("moe- deactivate+ editing- first-") << false << true  << false << false << false << Outcome::Ends  << false;
    QTest::newRow("moe- deactivate+ editing+ first+") << false << true  << true  << true  << false << Outcome::Stays << true;
    QTest::newRow("moe- deactivate+ editing+ first-") << false << true  << true  << false << true  << Outcome::Stays << false;
    // clang-format on
}

void TestWindow::deactivateRule()
{
    QFETCH(bool, minimizeOnExit);
    QFETCH(bool, deactivate);
    QFETCH(bool, editing);
    QFETCH(bool, first);
    QFETCH(bool, clearFields);
    QFETCH(Outcome, outcome);
    QFETCH(bool, firstAfter);
    const bool icon = outcome == Outcome::Hides;

    Fixture f;
    f.options(minimizeOnExit, true, false);
    f.form->CloseOnDeactiveSwitch->setChecked(deactivate);
    f.form->ClrCombntnFildOnMinSwtch->setChecked(clearFields);
    f.form->IsEditingItem = editing;
    f.form->FirstDeactivation = first;
    f.form->Combination->setText(u"nc"_s);
    f.form->AdditParamsEdit->setText(u"-v"_s);
    QVERIFY(f.showWindow());

    f.form->FormDeactivate();

    checkOutcome(f, outcome, icon);
    QCOMPARE(f.form->FirstDeactivation, firstAfter);
    QCOMPARE(f.form->Combination->text(), clearFields ? QString() : u"nc"_s);
    QCOMPARE(f.form->AdditParamsEdit->text(), u"-v"_s);
    QCOMPARE(f.form->IsEditingItem, editing);
}

// The application's deactivation reaches the rule through the queue.
void TestWindow::deactivationIsQueuedFromTheApplication()
{
    Fixture f;
    f.options(true, true, false);
    f.form->FirstDeactivation = false;
    f.form->Combination->setText(u"nc"_s);
    QVERIFY(f.showWindow());

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    QVERIFY(f.form->isVisible());

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(f.form->isVisible()); // not before the queue runs
    QCoreApplication::processEvents();
    QVERIFY(f.isHidden());
    QVERIFY(f.form->Combination->text().isEmpty());
}

// The window system reports a lost focus late; when the report of the time
// the window was hidden arrives after the user opened it again, the window
// stays up, and the next real switch away hides it as ever.
void TestWindow::lateDeactivationDoesNotHideTheReopenedWindow_data()
{
    QTest::addColumn<bool>("parking");
    QTest::newRow("withdrawn") << false;
    QTest::newRow("parked") << true;
}

void TestWindow::lateDeactivationDoesNotHideTheReopenedWindow()
{
    QFETCH(bool, parking);
    Fixture f;
    f.fake.parking.available = parking;
    f.options(true, true, false);
    QVERIFY(f.showWindow());
    QVERIFY(f.hideWindow());
    QCOMPARE(f.fake.parking.isParked(f.form.get()), parking);

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive); // late, still queued
    f.form->Open1Click();
    f.form->Combination->setText(u"nc"_s);
    QCoreApplication::processEvents();
    QVERIFY(f.form->isVisible());
    QVERIFY(!f.form->isApplicationMinimized());
    QCOMPARE(f.form->Combination->text(), u"nc"_s);

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    QCoreApplication::processEvents();
    QVERIFY(f.isHidden());
}

// Where the window manager can park the window, the hide parks it instead of
// withdrawing it, once however often the hide path runs; every way back (the
// icon or the hotkey, the taskbar when the tray goes, a pager) takes it out
// of the parking first.
void TestWindow::parkingTakesTheHideAndEveryWayBack()
{
    Fixture f;
    f.fake.parking.available = true;
    f.options(true, true, false);
    QVERIFY(f.showWindow());

    f.form->close();
    QCOMPARE(f.fake.parking.calls, QStringList{u"park"_s});
    QVERIFY(f.isHidden());
    QVERIFY(f.form->isVisible()); // the window manager keeps it out of sight
    QVERIFY(f.fake.tray.active);
    f.form->FormDeactivate(); // the focus leaves late: the hide path again
    QCOMPARE(f.fake.parking.calls, QStringList{u"park"_s});
    QVERIFY(f.isHidden());

    f.form->Open1Click();
    QCOMPARE(f.fake.parking.calls, (QStringList{u"park"_s, u"unpark"_s}));
    QVERIFY(!f.form->isApplicationMinimized());
    QVERIFY(!f.fake.tray.active);

    // Brought back by something else: shown, as if opened.
    f.form->close();
    QVERIFY(f.isHidden());
    f.fake.parking.parked = nullptr;
    f.fake.parking.restoredElsewhere(f.form.get());
    QCoreApplication::processEvents();
    QVERIFY(!f.form->isApplicationMinimized());
    QVERIFY(!f.fake.tray.active);

    // The tray goes while it is parked, and the hide path runs again (the
    // focus leaving late): the window must wait in the taskbar, where the
    // parking would have kept it out of.
    f.form->close();
    f.fake.parking.calls.clear();
    f.fake.tray.setAvailable(false);
    f.form->FormDeactivate();
    QCOMPARE(f.fake.parking.calls, QStringList{u"release"_s});
    QVERIFY(f.form->isApplicationMinimized());
    QVERIFY(!f.form->isEnding());
}

void TestWindow::theHotkeysPressIsOfferedOnlyAWindowItBrings_data()
{
    QTest::addColumn<bool>("parks");
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<bool>("openOnHotkey");
    QTest::addColumn<bool>("offered");
    // clang-format off
    QTest::newRow("parked, hotkey")                   << true  << u"grabbed"_s << true  << true;
    QTest::newRow("parked, Open on hotkey off")       << true  << u"grabbed"_s << false << false;
    QTest::newRow("parked, refused hotkey")           << true  << u"refused"_s << true  << false;
    QTest::newRow("parked, no hotkey")                << true  << u"none"_s    << true  << false;
    // Shown again by Qt's own show.
    QTest::newRow("withdrawn, hotkey")                << false << u"grabbed"_s << true  << false;
    // clang-format on
}

// The hotkey's press puts the parked window back itself only where the
// hotkey brings it; never a window on the screen, nor one the hotkey leaves.
void TestWindow::theHotkeysPressIsOfferedOnlyAWindowItBrings()
{
    QFETCH(bool, parks);
    QFETCH(QString, hotkey);
    QFETCH(bool, openOnHotkey);
    QFETCH(bool, offered);
    Fixture f;
    f.fake.parking.available = parks;
    f.options(true, true, false);
    f.reach(true, hotkey);
    f.form->AllowHotKeySwitch->setChecked(openOnHotkey);
    f.form->Open1Click();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QCOMPARE(f.fake.hotkeys.summonWindow, nullptr);

    f.form->close();
    QVERIFY(f.isHidden());
    QCOMPARE(f.fake.hotkeys.summonWindow == f.form.get(), offered);
    if (offered) {
        // "Open on hotkey" turned off while hidden: the press brings nothing.
        f.form->AllowHotKeySwitch->setChecked(false);
        QCOMPARE(f.fake.hotkeys.summonWindow, nullptr);
        f.form->AllowHotKeySwitch->setChecked(true);
        QCOMPARE(f.fake.hotkeys.summonWindow, f.form.get());
    }

    f.form->Open1Click();
    QVERIFY(!f.form->isApplicationMinimized());
    QCOMPARE(f.fake.hotkeys.summonWindow, nullptr);
}

void TestWindow::deactivateWhileHiddenChangesNothingVisible()
{
    Fixture f;
    f.options(true, false, false);
    f.reach(false, u"grabbed"_s); // no icon: the hotkey opens it
    QVERIFY(f.showWindow());
    QVERIFY(f.hideWindow());
    f.form->Combination->setText(u"nc"_s);

    f.form->FormDeactivate();

    QVERIFY(f.isHidden());
    QVERIFY(f.recorder.log.isEmpty());
    QVERIFY(!f.fake.tray.active);
    QVERIFY(f.form->Combination->text().isEmpty()); // the clearing runs all the same
}

void TestWindow::openAction_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("fromHidden");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("first");
    QTest::newRow("tray click, hidden") << u"click"_s << true << false << false;
    QTest::newRow("tray click, hidden, editing") << u"click"_s << true << true << false;
    QTest::newRow("menu, hidden, editing") << u"menu"_s << true << true << true;
    QTest::newRow("tray click, already shown") << u"click"_s << false << false << true;
    QTest::newRow("menu, already shown, editing") << u"menu"_s << false << true << false;
}

void TestWindow::openAction()
{
    QFETCH(QString, how);
    QFETCH(bool, fromHidden);
    QFETCH(bool, editing);
    QFETCH(bool, first);

    Fixture f;
    f.options(true, true, false);
    QVERIFY(f.showWindow());
    f.form->PageControl1->setCurrentWidget(f.form->TabSheet2);
    if (fromHidden)
        QVERIFY(f.hideWindow());
    f.form->IsEditingItem = editing;
    f.form->FirstDeactivation = first;
    f.form->Combination->setText(u"nc"_s);
    f.form->AdditParamsEdit->setText(u"-v"_s);
    // The user is in another program.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    if (how == u"click") {
        f.fake.tray.click();
        QVERIFY(!f.form->isVisible() || !fromHidden); // the click comes through the queue
        QCoreApplication::processEvents();
    } else
        f.form->Open1->trigger();

    QVERIFY(f.form->isVisible());
    QVERIFY(!f.form->isMinimized());
    QVERIFY(!f.form->isApplicationMinimized());
    QVERIFY(!f.fake.tray.active);
    QCOMPARE(f.fake.hotkeys.activations, 1);
    QCOMPARE(f.form->PageControl1->currentWidget(), f.form->TabSheet1);
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QCOMPARE(QApplication::focusWidget(), f.form->Combination);
    // Nothing emptied, edit mode and the exemption as they were.
    QCOMPARE(f.form->Combination->text(), u"nc"_s);
    QCOMPARE(f.form->AdditParamsEdit->text(), u"-v"_s);
    QCOMPARE(f.form->IsEditingItem, editing);
    QCOMPARE(f.form->FirstDeactivation, first);
}

void TestWindow::trayMenu()
{
    Fixture f;
    QCOMPARE(f.fake.tray.menu, f.form->PopUpFromTray);
    QCOMPARE(f.fake.tray.toolTip, u"Click for open Tavolin"_s);
    const QList<QAction *> actions = f.form->PopUpFromTray->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), u"Open Tavolin"_s);
    QVERIFY(actions.at(1)->isSeparator());
    QCOMPARE(actions.at(2)->text(), u"Terminate"_s);
    QVERIFY(!f.fake.tray.active); // no icon until the first hide
}

// Exit and Terminate end the program through the save, whatever "Minimize on
// exit" says; Terminate brings the window back first.
void TestWindow::explicitExits_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("fromHidden");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("Exit button") << u"exit"_s << false << QStringList{u"hide"_s};
    QTest::newRow("Terminate, shown") << u"terminate"_s << false << QStringList{u"hide"_s};
    QTest::newRow("Terminate, hidden")
        << u"terminate"_s << true << QStringList{u"show"_s, u"hide"_s};
}

void TestWindow::explicitExits()
{
    QFETCH(QString, how);
    QFETCH(bool, fromHidden);
    QFETCH(QStringList, log);

    Fixture f;
    f.options(true, true, false);
    QVERIFY(f.showWindow());
    if (fromHidden)
        QVERIFY(f.hideWindow());

    f.form->SetSettingsModified(true);
    QVERIFY(!f.saved());

    if (how == u"exit")
        QTest::mouseClick(f.form->btnExit, Qt::LeftButton);
    else
        f.form->TerminateTavolin1->trigger();

    QVERIFY(f.form->ExitRequested);
    QVERIFY(f.form->isEnding());
    QVERIFY(f.saved());
    QVERIFY(!f.form->isVisible());
    QCOMPARE(f.recorder.log, log);
    QCOMPARE(f.minimizeEvents->count(), 0);
}

// The end of the session: the close query once as an ordinary close, the
// window back, the icon off, then the exit.
void TestWindow::endOfSession_data()
{
    QTest::addColumn<bool>("minimizeOnExit");
    QTest::addColumn<bool>("fromHidden");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("shown, minimize on exit")
        << true << false
        << QStringList{u"hide"_s, u"icon on"_s, u"show"_s, u"icon off"_s, u"hide"_s};
    QTest::newRow("hidden, minimize on exit")
        << true << true << QStringList{u"show"_s, u"icon off"_s, u"hide"_s};
    QTest::newRow("shown, no minimize on exit") << false << false << QStringList{u"hide"_s};
}

void TestWindow::endOfSession()
{
    QFETCH(bool, minimizeOnExit);
    QFETCH(bool, fromHidden);
    QFETCH(QStringList, log);

    Fixture f;
    f.options(minimizeOnExit, true, false);
    QVERIFY(f.showWindow());
    if (fromHidden)
        QVERIFY(f.hideWindow());

    f.form->SetSettingsModified(true);
    QVERIFY(!f.saved());

    f.form->QueryEndSessionMessage();

    QVERIFY(f.saved());
    QCOMPARE(f.recorder.log, log);
    QVERIFY(f.form->ExitRequested);
    QVERIFY(f.form->isEnding());
    QVERIFY(!f.fake.tray.active);
}

// A save that fails: the user is told and decides; at the end of the session
// the program ends all the same, without asking.
void TestWindow::failedSaveAtExit_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("quitAnyway");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("boxes");
    QTest::newRow("Exit, quit without saving") << u"exit"_s << true << true << 2;
    QTest::newRow("Exit, stay") << u"exit"_s << false << false << 2;
    QTest::newRow("Terminate, quit without saving") << u"terminate"_s << true << true << 2;
    QTest::newRow("Terminate, stay") << u"terminate"_s << false << false << 2;
    QTest::newRow("end of session") << u"session"_s << false << true << 0;
}

void TestWindow::failedSaveAtExit()
{
    QFETCH(QString, how);
    QFETCH(bool, quitAnyway);
    QFETCH(bool, ends);
    QFETCH(int, boxes);

    Fixture f;
    f.options(true, true, false);
    QVERIFY(f.showWindow());
    QVERIFY(f.hideWindow());
    QVERIFY(f.blockSaves());
    f.form->SetSettingsModified(true);
    f.fake.dialogs.answers << Dialogs::Button::Ok
                           << (quitAnyway ? Dialogs::Button::Yes : Dialogs::Button::No);

    if (how == u"exit")
        f.form->btnExitClick();
    else if (how == u"terminate")
        f.form->TerminateTavolin1->trigger();
    else
        f.form->QueryEndSessionMessage();

    QCOMPARE(f.form->isEnding(), ends);
    QCOMPARE(f.fake.dialogs.messages.size(), boxes);
    if (boxes) {
        // The save's reason: the settings path became a folder, which cannot be read.
        QCOMPARE(f.fake.dialogs.messages.at(0).text,
                 u"Unable to save to %1: it cannot be read (Is a directory), and its settings "
                 "would be lost."_s.arg(f.iniPath()));
        QCOMPARE(f.fake.dialogs.messages.at(1).icon, Dialogs::Icon::Warning);
        // A reflexive Enter keeps the program running with its settings.
        QCOMPARE(f.fake.dialogs.messages.at(1).defaultButton, Dialogs::Button::No);
    }
    QCOMPARE(f.form->ExitRequested, ends);
    if (!ends) {
        QCOMPARE(f.form->isVisible(), how == u"terminate"); // Terminate brought the window back
        // The exit was given up: an ordinary close hides again, with no save and no question.
        QVERIFY(f.hideWindow());
        QCOMPARE(f.fake.dialogs.messages.size(), boxes);
        // Still possible to end.
        f.fake.dialogs.answers << Dialogs::Button::Ok << Dialogs::Button::Yes;
        f.form->btnExitClick();
        QVERIFY(f.form->isEnding());
    }
}

void TestWindow::firstActivationFocusesCode_data()
{
    QTest::addColumn<bool>("optionsPage");
    QTest::addColumn<bool>("codeEnabled");
    QTest::addColumn<bool>("focused");
    QTest::newRow("run page") << false << true << true;
    QTest::newRow("options page") << true << true << false;
    QTest::newRow("code field disabled") << false << false << false;
}

void TestWindow::firstActivationFocusesCode()
{
    QFETCH(bool, optionsPage);
    QFETCH(bool, codeEnabled);
    QFETCH(bool, focused);

    Fixture f;
    if (optionsPage)
        f.form->PageControl1->setCurrentWidget(f.form->TabSheet2);
    f.form->Combination->setEnabled(codeEnabled);
    f.form->btnRun->setFocus(); // where the focus would go without the rule
    f.form->show();
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));

    QCOMPARE(QApplication::focusWidget() == f.form->Combination, focused);
}

// The window system makes a shown window the active one a little later (on
// Wayland after a round trip to the compositor); keys typed at once go to the
// window's focus widget meanwhile, which must be the code field already.
void TestWindow::keysBeforeActivationGoToTheCode_data()
{
    firstActivationFocusesCode_data();
}

void TestWindow::keysBeforeActivationGoToTheCode()
{
    QFETCH(bool, optionsPage);
    QFETCH(bool, codeEnabled);
    QFETCH(bool, focused);

    Fixture f;
    if (optionsPage)
        f.form->PageControl1->setCurrentWidget(f.form->TabSheet2);
    f.form->Combination->setEnabled(codeEnabled);
    f.form->btnRun->setFocus();
    f.form->show();
    QVERIFY(!f.form->isActiveWindow());
    QTest::keyClick(f.form->windowHandle(), 'a');
    QTest::keyClick(f.form->windowHandle(), 'b');

    QCOMPARE(f.form->focusWidget() == f.form->Combination, focused);
    QCOMPARE(f.form->Combination->text(), focused ? u"ab"_s : QString());
}

// Switching away and back keeps the field the user was in.
void TestWindow::laterActivationsLeaveFocus()
{
    Fixture f;
    f.form->show();
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QCOMPARE(QApplication::focusWidget(), f.form->Combination);
    f.form->AdditParamsEdit->setFocus();

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));

    QCOMPARE(QApplication::focusWidget(), f.form->AdditParamsEdit);
}

// The end of start-up, with the options as the settings file left them.
void TestWindow::startUp_data()
{
    QTest::addColumn<bool>("loadMinimized");
    QTest::addColumn<bool>("minimizeOnExit");
    QTest::addColumn<bool>("showIcon");
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("icon");
    // clang-format off
    QTest::newRow("defaults")                          << true << true << true  << u"none"_s    << false << true << true;
    QTest::newRow("defaults, window shown first")      << true << true << true  << u"none"_s    << true  << true << true;
    QTest::newRow("no icon option, no hotkey")         << true << true << false << u"none"_s    << false << true << true;
    QTest::newRow("no icon option, hotkey")            << true << true << false << u"grabbed"_s << false << true << false;
    // Refused, the hotkey brings nothing back: the icon does.
    QTest::newRow("no icon option, refused hotkey")    << true << true << false << u"refused"_s << false << true << true;
    QTest::newRow("icon option, hotkey")               << true << true << true  << u"grabbed"_s << false << true << true;
    // A hidden start with "Minimize on exit" off runs on, hidden, as reachable as any hide.
    QTest::newRow("no minimize on exit")               << true << false << true  << u"none"_s    << false << true << true;
    QTest::newRow("no minimize on exit, shown first")  << true << false << true  << u"grabbed"_s << true  << true << true;
    QTest::newRow("no minimize on exit, no icon option") << true << false << false << u"none"_s  << false << true << true;
    QTest::newRow("no minimize on exit, hotkey")       << true << false << false << u"grabbed"_s << false << true << false;
    QTest::newRow("no minimize on exit, refused hotkey") << true << false << false << u"refused"_s << false << true << true;
    QTest::newRow("shown start")                       << false << true << true  << u"none"_s    << true  << false << false;
    QTest::newRow("shown start, no minimize on exit")  << false << false << true << u"none"_s    << true  << false << false;
    // clang-format on
}

void TestWindow::startUp()
{
    QFETCH(bool, loadMinimized);
    QFETCH(bool, minimizeOnExit);
    QFETCH(bool, showIcon);
    QFETCH(QString, hotkey);
    QFETCH(bool, shownBefore);
    QFETCH(bool, hidden);
    QFETCH(bool, icon);

    Fixture f;
    f.form->LoadMinimizedSwitch->setChecked(loadMinimized);
    f.options(minimizeOnExit, showIcon, false);
    f.reach(showIcon, hotkey);
    f.form->FirstDeactivation = true;
    if (shownBefore)
        QVERIFY(f.showWindow());

    f.form->startUpHidden();

    QVERIFY(!f.form->isEnding());
    QCOMPARE(f.isHidden(), hidden);
    QCOMPARE(f.form->isVisible(), !hidden);
    QCOMPARE(f.fake.tray.active, icon);
    // A hidden start never enjoys the first-deactivation exemption.
    QCOMPARE(f.form->FirstDeactivation, !hidden);

    if (hidden) {
        // Losing the focus while hidden ends nothing, "Minimize on exit" or not.
        f.form->FormDeactivate();
        QVERIFY(!f.form->isEnding());
        QVERIFY(f.isHidden());
        // The program runs on: the open action brings the window.
        f.form->Open1Click();
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.form->isEnding());
        QVERIFY(!f.fake.tray.active);
    }
}

// The loaded position is replaced by the centre at the first showing; later
// showings keep where the window was.
void TestWindow::firstShowingIsCentred()
{
    Fixture f;
    f.form->move(3, 4);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = f.form->frameGeometry();
    QCOMPARE(frame.left(), (screen.width() - frame.width()) / 2);
    QCOMPARE(frame.top(), (screen.height() - frame.height()) / 2);

    f.form->move(40, 50);
    QVERIFY(f.hideWindow());
    f.form->Open1Click();
    QCOMPARE(f.form->pos(), QPoint(40, 50));
}

void TestWindow::stayOnTop()
{
    Fixture f;
    f.form->AlwaysOnTopSwitch->setChecked(true);
    f.form->applyStayOnTop();
    QVERIFY(f.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f.form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!f.form->isVisible()); // applying the style does not show the window

    f.form->AlwaysOnTopSwitch->setChecked(false);
    f.form->applyStayOnTop();
    QVERIFY(!f.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The About box open while the window hides: it hides too, stays open, and
// comes back with the window.
void TestWindow::aboutBoxHidesAndReturnsWithWindow()
{
    Fixture f;
    f.options(true, true, false);
    f.form->FirstDeactivation = false;
    QVERIFY(f.showWindow());

    QList<bool> aboutVisible;
    bool mainHidden = false;
    bool mainVisibleAgain = false;
    f.fake.dialogs.onExec = [&](QDialog &d) {
        d.show();
        aboutVisible << d.isVisible();
        // The user switches to another program, then clicks the icon; the
        // box stays open all the while.
        f.form->FormDeactivate();
        aboutVisible << d.isVisible();
        mainHidden = !f.form->isVisible();
        f.fake.tray.click();
        QCoreApplication::processEvents();
        aboutVisible << d.isVisible();
        mainVisibleAgain = f.form->isVisible();
        d.hide(); // the user closes it
        return 0;
    };

    QTest::mouseClick(f.form->btnAbout, Qt::LeftButton);

    QCOMPARE(f.fake.dialogs.execs, QStringList({u"AboutBox"_s}));
    QCOMPARE(aboutVisible, QList<bool>({true, false, true}));
    QVERIFY(mainHidden);
    QVERIFY(mainVisibleAgain);
    QVERIFY(f.form->isVisible());
    QVERIFY(!f.about->isVisible());

    // Closed by the user: the next hide and open leave it closed.
    f.form->FormDeactivate();
    f.form->Open1Click();
    QVERIFY(!f.about->isVisible());
    QCOMPARE(f.fake.dialogs.execs.size(), 1);
}

// A window given no About box makes its own when it is first asked for,
// owned by the window, and opens the same one again later.
void TestWindow::aboutBoxIsMadeAtFirstOpening()
{
    FakePlatform fake;
    TMainForm form(fake.bundle());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.findChild<TAboutBox *>());

    QList<QDialog *> opened;
    fake.dialogs.onExec = [&](QDialog &d) {
        opened << &d;
        return 0;
    };
    QTest::mouseClick(form.btnAbout, Qt::LeftButton);
    QTest::mouseClick(form.btnAbout, Qt::LeftButton);

    QCOMPARE(fake.dialogs.execs, QStringList({u"AboutBox"_s, u"AboutBox"_s}));
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.at(0), opened.at(1));
    QCOMPARE(opened.at(0), form.AboutBox);
    QCOMPARE(opened.at(0)->parentWidget(), &form);
    QCOMPARE(form.findChildren<TAboutBox *>().size(), 1);
}

void TestWindow::linkOpensProgramPage()
{
    Fixture f;
    f.options(true, true, false);
    QVERIFY(f.showWindow());
    f.form->Combination->setText(u"nc"_s);
    QTest::mouseClick(f.form->Label9, Qt::LeftButton);
    QCOMPARE(f.fake.shell.launches.size(), 1);
    QCOMPARE(f.fake.shell.launches.at(0).file, QString::fromLatin1(ProgramPageUrl));
    QVERIFY(f.fake.shell.launches.at(0).params.isEmpty());
    QCOMPARE(f.fake.shell.launches.at(0).mode, Shell::ShowMode::Normal);
    // Nothing else: no beep, no close, no field emptied.
    QCOMPARE(f.fake.shell.beeps, 0);
    QVERIFY(f.form->isVisible());
    QCOMPARE(f.form->Combination->text(), u"nc"_s);
}

// Every way of hiding takes the one hide path: where no tray shows the icon and
// no hotkey opens the window, it leaves the window minimized in the taskbar,
// with no icon; where a tray shows it and the hotkey does not work, the icon
// goes on whatever the option.
void TestWindow::withoutTrayOrHotkeyTheTaskbarKeepsTheWindow_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QString>("hotkey"); // "none", "grabbed", "refused"
    QTest::addColumn<bool>("showIcon");
    QTest::addColumn<bool>("taskbar");
    QTest::addColumn<bool>("icon");
    // clang-format off
    QTest::newRow("tray, no hotkey, icon option")           << true  << u"none"_s    << true  << false << true;
    QTest::newRow("tray, no hotkey, no icon option")        << true  << u"none"_s    << false << false << true;
    QTest::newRow("tray, hotkey, icon option")              << true  << u"grabbed"_s << true  << false << true;
    QTest::newRow("tray, hotkey, no icon option")           << true  << u"grabbed"_s << false << false << false;
    QTest::newRow("tray, refused hotkey, icon option")      << true  << u"refused"_s << true  << false << true;
    QTest::newRow("tray, refused hotkey, no icon option")   << true  << u"refused"_s << false << false << true;
    QTest::newRow("no tray, no hotkey, icon option")        << false << u"none"_s    << true  << true  << false;
    QTest::newRow("no tray, no hotkey, no icon option")     << false << u"none"_s    << false << true  << false;
    // The icon is asked for, to dock when a tray starts; the hotkey is the way back.
    QTest::newRow("no tray, hotkey, icon option")           << false << u"grabbed"_s << true  << false << true;
    QTest::newRow("no tray, hotkey, no icon option")        << false << u"grabbed"_s << false << false << false;
    QTest::newRow("no tray, refused hotkey, icon option")   << false << u"refused"_s << true  << true  << false;
    QTest::newRow("no tray, refused hotkey, no icon option") << false << u"refused"_s << false << true << false;
    // clang-format on
}

void TestWindow::withoutTrayOrHotkeyTheTaskbarKeepsTheWindow()
{
    QFETCH(bool, tray);
    QFETCH(QString, hotkey);
    QFETCH(bool, showIcon);
    QFETCH(bool, taskbar);
    QFETCH(bool, icon);

    const QStringList ways{u"close"_s, u"minimize"_s, u"deactivate"_s, u"hidden start"_s,
                           u"hidden start, no minimize on exit"_s};
    for (const QString &how : ways) {
        Fixture f;
        const bool hiddenStart = how.startsWith(u"hidden start"_s);
        f.options(how != u"hidden start, no minimize on exit", showIcon, false);
        f.reach(showIcon, hotkey);
        f.fake.tray.available = tray;
        f.form->FirstDeactivation = false;
        if (hiddenStart) {
            f.form->LoadMinimizedSwitch->setChecked(true);
            f.form->startUpHidden();
        } else {
            QVERIFY(f.showWindow());
            if (how == u"close")
                f.form->close();
            else if (how == u"minimize")
                f.form->setWindowState(Qt::WindowMinimized); // as the window manager reports it
            else
                f.form->FormDeactivate();
        }

        QVERIFY2(!f.form->isEnding(), qPrintable(how));
        QVERIFY2(f.isInTaskbar() == taskbar, qPrintable(how));
        QVERIFY2(f.isHidden() == !taskbar, qPrintable(how));
        QVERIFY2(f.fake.tray.active == icon, qPrintable(how));
        // Never on the screen before, it is mapped iconic: the window manager
        // has no reason to show it normal for a moment.
        if (hiddenStart && taskbar)
            QCOMPARE(f.recorder.minimizedAtShow, QList<bool>{true});
        QVERIFY(!f.form->FirstDeactivation);
        // A late loss of the focus there changes nothing.
        f.form->FormDeactivate();
        QVERIFY(!f.form->isEnding());
        QCOMPARE(f.isInTaskbar(), taskbar);
        if (taskbar) {
            // Restored from the taskbar, the window is shown as it was.
            f.form->setWindowState(Qt::WindowNoState);
            QVERIFY(f.form->isVisible());
            QVERIFY(!f.form->isApplicationMinimized());
            QVERIFY(!f.fake.tray.active);
        }
    }
}

// The rule is decided again as the tray comes and goes: a tray host that
// starts while the window waits in the taskbar takes it to the tray, icon on;
// one that goes takes it back to the taskbar, withdrawn or parked.
void TestWindow::aTrayHostThatAppearsTakesTheNextHide_data()
{
    QTest::addColumn<bool>("parking");
    QTest::newRow("withdrawn") << false;
    QTest::newRow("parked") << true;
}

void TestWindow::aTrayHostThatAppearsTakesTheNextHide()
{
    QFETCH(bool, parking);
    Fixture f;
    f.options(true, true, false);
    f.fake.parking.available = parking;
    f.fake.tray.available = false;
    f.form->LoadMinimizedSwitch->setChecked(true);
    f.form->startUpHidden();
    QVERIFY(f.isInTaskbar());
    QVERIFY(!f.fake.tray.active);

    f.fake.tray.setAvailable(true);
    QVERIFY(f.isHidden());
    QVERIFY(f.fake.tray.active);

    f.fake.tray.setAvailable(false);
    QVERIFY(f.isInTaskbar());
    QVERIFY(!f.fake.tray.active);

    // Shown and hidden again with a tray: parked where the window manager
    // can keep it so. The tray goes: the taskbar.
    f.form->setWindowState(Qt::WindowNoState); // restored from the taskbar
    QVERIFY(f.form->isVisible());
    QVERIFY(!f.form->isApplicationMinimized());
    f.fake.tray.setAvailable(true);
    f.form->close();
    QVERIFY(f.isHidden());
    QCOMPARE(f.fake.parking.isParked(f.form.get()), parking);
    f.fake.parking.calls.clear();
    f.fake.tray.setAvailable(false);
    QVERIFY(f.form->isApplicationMinimized());
    QVERIFY(!f.isOutOfSight());
    QVERIFY(!f.fake.tray.active);
    if (parking) {
        // Given back to the window manager as it is: iconic, in the taskbar.
        QCOMPARE(f.fake.parking.calls, QStringList{u"release"_s});
        f.form->setWindowState(Qt::WindowMinimized); // as the window manager reports it
    }
    QVERIFY(f.isInTaskbar());
    // From there the user opens it as from any taskbar.
    f.form->setWindowState(Qt::WindowNoState);
    QVERIFY(f.form->isVisible());
    QVERIFY(!f.form->isApplicationMinimized());

    // Minimized by the user while an item is edited, it waits in the taskbar
    // whatever the tray does: that is where the user put it.
    f.form->IsEditingItem = true;
    f.form->setWindowState(Qt::WindowMinimized);
    QVERIFY(f.isInTaskbar());
    f.fake.tray.setAvailable(true);
    QVERIFY(f.isInTaskbar());
    QVERIFY(!f.fake.tray.active);
    f.fake.tray.setAvailable(false);
    QVERIFY(f.isInTaskbar());
    f.form->setWindowState(Qt::WindowNoState);
    f.form->IsEditingItem = false;

    // Shown, the window stays where it is whatever the tray does.
    f.fake.tray.setAvailable(true);
    f.fake.tray.setAvailable(false);
    QVERIFY(f.form->isVisible());
    QVERIFY(!f.form->isMinimized());
    QVERIFY(!f.form->isApplicationMinimized());
}

// A hotkey that worked is lost while the window is hidden with it alone (the
// grab refused after a change of the keyboard): the icon goes on where a
// tray is, else the window comes to the taskbar.
void TestWindow::aHotkeyLostWhileHiddenLeavesAWayBack_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

void TestWindow::aHotkeyLostWhileHiddenLeavesAWayBack()
{
    QFETCH(bool, tray);
    Fixture f;
    f.options(true, false, false);
    f.reach(false, u"grabbed"_s);
    f.fake.tray.available = tray;
    QVERIFY(f.showWindow());
    f.form->close();
    QVERIFY(f.isHidden());
    QVERIFY(!f.fake.tray.active);

    Q_EMIT f.fake.hotkeys.registrationFinished(f.form->HotKeyAtom, HotkeyService::Result::Refused);
    QCOMPARE(f.isHidden(), tray);
    QCOMPARE(f.fake.tray.active, tray);
    QCOMPARE(f.isInTaskbar(), !tray);
    QVERIFY(f.fake.dialogs.messages.isEmpty()); // nobody asked: nothing is said

    // Grabbed again: the hotkey is the way back once more.
    Q_EMIT f.fake.hotkeys.registrationFinished(f.form->HotKeyAtom,
                                               HotkeyService::Result::Registered);
    QVERIFY(f.isHidden());
    QVERIFY(!f.fake.tray.active);
}

// A desktop that answers a registration later: the hotkey counts until it
// answers. Refused while the window is hidden with no tray, the window comes
// to the taskbar, where the user finds it.
void TestWindow::aHotkeyRefusedLaterBringsTheWindowToTheTaskbar()
{
    Fixture f;
    f.options(true, false, false);
    f.fake.tray.available = false;
    f.fake.hotkeys.nextResult = HotkeyService::Result::Pending;
    f.form->AllowHotKeySwitch->setChecked(true);
    f.form->OpenHotKey = CtrlT;
    f.form->RegisterOpenHotKey(CtrlT);
    QVERIFY(f.showWindow());

    f.form->close();
    QVERIFY(f.isHidden());
    QVERIFY(!f.fake.tray.active); // a hotkey is configured: no icon

    Q_EMIT f.fake.hotkeys.registrationFinished(f.form->HotKeyAtom, HotkeyService::Result::Refused);
    QVERIFY(f.isInTaskbar());

    // Granted instead, the window stays hidden, waiting for the hotkey.
    f.form->setWindowState(Qt::WindowNoState);
    f.form->RegisterOpenHotKey(CtrlT);
    f.form->close();
    QVERIFY(f.isHidden());
    Q_EMIT f.fake.hotkeys.registrationFinished(f.form->HotKeyAtom,
                                               HotkeyService::Result::Registered);
    QVERIFY(f.isHidden());
}

namespace {

// The window system's news that the window is normal (not the echo of a
// request of the program's own, which the program sees first).
void reportNormal(QWidget *window)
{
    struct Swallow : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            return event->type() == QEvent::WindowStateChange && !event->spontaneous();
        }
    } echo;
    window->installEventFilter(&echo);
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->removeEventFilter(&echo);
    QWindowStateChangeEvent report(Qt::WindowMinimized);
    QSpontaneKeyEvent::setSpontaneous(&report);
    QApplication::instance()->notify(window, &report); // as the window system delivers it
}

} // namespace

// Shown, then hidden to the tray, the window goes to the taskbar when the
// tray leaves: mapped again and minimized right after, it may be reported
// normal by the window manager on its way there. That report, without the
// activation of a restore, leaves it in the taskbar; the user's restore from
// there shows it.
void TestWindow::aWindowMappedAgainIsNotRestoredByTheWindowManagersReport()
{
    Fixture f;
    f.options(true, true, false);
    f.reach(true, u"none"_s);
    f.fake.tray.available = true;
    QVERIFY(f.showWindow());
    f.form->close();
    QVERIFY(f.isHidden());
    f.fake.tray.setAvailable(false);
    QVERIFY(f.isInTaskbar());

    reportNormal(f.form.get());
    QVERIFY(f.form->isApplicationMinimized());
    QVERIFY(!f.fake.tray.active);

    f.form->setWindowState(Qt::WindowMinimized); // iconic, as the window manager reports it
    QVERIFY(f.isInTaskbar());
    f.form->setWindowState(Qt::WindowNoState); // restored from the taskbar
    QVERIFY(f.form->isVisible());
    QVERIFY(!f.form->isApplicationMinimized());
}

// A dialog of the window, on the screen, while the window goes to the tray:
// it goes with it, stays open, and comes back with it.
void TestWindow::ownedDialogsHideAndReturnWithWindow_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("message box") << u"message box"_s;
    QTest::newRow("file dialog") << u"file dialog"_s;
    QTest::newRow("folder dialog") << u"folder dialog"_s;
    QTest::newRow("About box") << u"About box"_s;
    QTest::newRow("box over the About box") << u"box over the About box"_s;
}

void TestWindow::ownedDialogsHideAndReturnWithWindow()
{
    QFETCH(QString, dialog);
    Fixture f(true);
    f.options(true, true, false);
    f.form->FirstDeactivation = false;
    QVERIFY(f.showWindow());

    QStringList seen;
    bool done = false;
    // Runs once the dialog is up, inside its modal loop.
    std::function<void()> check = [&] {
        QWidget *open = QApplication::activeModalWidget();
        if (!open) {
            seen << u"no dialog"_s;
            return;
        }
        if (dialog == u"box over the About box" && open == f.about.get()) {
            // From the About box, a box of its own.
            QTimer::singleShot(0, check);
            static_cast<Dialogs &>(f.realDialogs)
                .message(f.about.get(), u"Tavolin"_s, u"over the About box"_s, Dialogs::Icon::Error,
                         {Dialogs::Button::Ok});
            if (f.about->isVisible())
                f.about->reject();
            return;
        }
        QWidget *owner = dialog == u"box over the About box" ? static_cast<QWidget *>(f.about.get())
                                                             : f.form.get();
        seen << (open->parentWidget() == owner ? u"owned"_s : u"not owned"_s);
        seen << (open->isVisible() ? u"shown"_s : u"not shown"_s);
        f.form->FormDeactivate(); // the user switches to another program
        seen << (f.form->isVisible() ? u"window shown"_s : u"window hidden"_s);
        seen << (open->isVisible() ? u"shown"_s : u"hidden"_s);
        if (owner != f.form.get())
            seen << (owner->isVisible() ? u"owner shown"_s : u"owner hidden"_s);
        f.fake.tray.click(); // and comes back by the icon
        QCoreApplication::processEvents();
        seen << (f.form->isVisible() ? u"window shown"_s : u"window hidden"_s);
        seen << (open->isVisible() ? u"shown"_s : u"hidden"_s);
        if (owner != f.form.get())
            seen << (owner->isVisible() ? u"owner shown"_s : u"owner hidden"_s);
        done = true;
        if (auto *box = qobject_cast<QDialog *>(open))
            box->reject(); // the user closes it
    };
    QTimer::singleShot(0, check);

    if (dialog == u"message box") {
        QTest::mouseClick(f.form->AddItmBttn, Qt::LeftButton); // "Not all filled"
    } else if (dialog == u"file dialog") {
        QTest::mouseClick(f.form->edAppFile->browseButton(), Qt::LeftButton);
    } else if (dialog == u"folder dialog") {
        QTest::mouseClick(f.form->SpeedButton1, Qt::LeftButton);
    } else {
        QTest::mouseClick(f.form->btnAbout, Qt::LeftButton);
    }

    QVERIFY(done);
    QStringList expected{u"owned"_s,  u"shown"_s,        u"window hidden"_s,
                         u"hidden"_s, u"window shown"_s, u"shown"_s};
    if (dialog == u"box over the About box") {
        expected.insert(4, u"owner hidden"_s);
        expected.append(u"owner shown"_s);
    }
    QCOMPARE(seen, expected);
    QVERIFY(f.form->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

// The boxes and dialogs of the window are given the window as their owner,
// and the shell is told which window asks, so that its error boxes open
// over that window.
void TestWindow::boxesAreOwnedByTheirWindow()
{
    Fixture f;
    f.options(true, true, false);
    QVERIFY(f.showWindow());
    QTest::mouseClick(f.form->AddItmBttn, Qt::LeftButton);
    QTest::mouseClick(f.form->edAppParams->browseButton(), Qt::LeftButton);
    QTest::mouseClick(f.form->SpeedButton1, Qt::LeftButton);
    f.form->btnListPredefinedClick();
    QCOMPARE(f.fake.dialogs.messages.size(), 2);
    for (const auto &m : std::as_const(f.fake.dialogs.messages))
        QCOMPARE(m.parent, f.form.get());
    QCOMPARE(f.fake.dialogs.fileRequests.size(), 1);
    QCOMPARE(f.fake.dialogs.fileRequests.first().parent, f.form.get());
    QCOMPARE(f.fake.dialogs.folderParents, QList<QWidget *>{f.form.get()});

    f.form->Combination->setText(u"nosuchthing"_s);
    f.form->btnRunClick();
    f.form->Open1Click();
    QTest::mouseClick(f.about->Label1, Qt::LeftButton);
    QTest::mouseClick(f.about->Label2, Qt::LeftButton);
    QCOMPARE(f.fake.shell.owners, (QList<QWidget *>{f.form.get(), f.about.get(), f.about.get()}));
}

// The file dialog lists its filters by the names given, without the patterns
// appended to them.
void TestWindow::fileDialogShowsTheFilterNames()
{
    Fixture f(true);
    QVERIFY(f.showWindow());
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto *types = dialog->findChild<QComboBox *>(u"fileTypeCombo"_s)) {
            for (int i = 0; i < types->count(); ++i)
                shown << types->itemText(i);
        }
        dialog->reject();
    });
    QTest::mouseClick(f.form->edAppFile->browseButton(), Qt::LeftButton);
    QCOMPARE(shown, (QStringList{u"All files (*.*)"_s, u"Execute files (*.exe, *.com, *.bat)"_s}));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
