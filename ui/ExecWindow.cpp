// Start-up, visibility, tray and close rules of the main window.
//
// The program's whole set of windows (this window and the windows it owns:
// the About box, dialogs, message boxes) plays the part of one application
// window with three states: Shown, Minimized (the taskbar button stays;
// while an item is being edited, when nothing else could bring the window
// back, or for a moment on the way to Hidden) and Hidden (no taskbar
// button). The state is ours, not the window system's, so that our own
// minimize and hide are never taken for the user's.
#include "Exec.h"

#include "AboutUnit.h"
#include "Addresses.h"
#include "Dialogs.h"
#include "HideRule.h"
#include "HotkeyService.h"
#include "LinkLabel.h"
#include "ProgramLayout.h"
#include "TrayIcon.h"
#include "WindowParking.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

// Runs a function once, at the first exposure of a window that is not
// minimized, and goes.
class FirstExposure final : public QObject
{
public:
    FirstExposure(QWindow *window, std::function<void()> run)
        : QObject(window), m_run(std::move(run))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window->isExposed() &&
            !(window->windowStates() & Qt::WindowMinimized)) {
            watched->removeEventFilter(this);
            deleteLater();
            m_run();
        }
        return false;
    }

private:
    std::function<void()> m_run;
};

// A hidden start makes the window's X window and polishes its controls now,
// while nobody waits: the first showing then only maps it. Made, not mapped,
// the window is nothing the window manager or the user can see.
void prepareUnmapped(QWidget *window)
{
    window->ensurePolished();
    window->winId();
}

// How many parents up `owner` is from the window `w`; 0 when it is not.
int ownerDistance(const QWidget *w, const QWidget *owner)
{
    int distance = 1;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget(), ++distance) {
        if (p == owner)
            return distance;
    }
    return 0;
}

} // namespace

void TMainForm::wireWindow()
{
    connect(btnExit, &QPushButton::clicked, this, &TMainForm::btnExitClick);
    connect(btnAbout, &QPushButton::clicked, this, &TMainForm::btnAboutClick);
    connect(Label9, &LinkLabel::clicked, this, &TMainForm::Label9Click);
    connect(Open1, &QAction::triggered, this, &TMainForm::Open1Click);
    connect(TerminateTavolin1, &QAction::triggered, this, &TMainForm::TerminateTavolin1Click);
    // Queued: the open action takes the icon away, which must not happen
    // inside the icon's own mouse handling.
    connect(&m_platform.tray, &TrayIcon::clicked, this, &TMainForm::RxTrayIcon1Click,
            Qt::QueuedConnection);
    connect(this, &TMainForm::applicationMinimized, this, &TMainForm::AppDeactivate);
    // A parked window that a pager or the window manager's own list brought
    // back is shown, as if opened.
    m_platform.parking.setRestoredElsewhere([this](QWidget *window) {
        if (window == this && m_appState == AppState::Hidden)
            QMetaObject::invokeMethod(this, &TMainForm::Open1Click, Qt::QueuedConnection);
    });
    // The application's deactivation arrives through the queue, after the
    // switch to the other program has happened.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &TMainForm::onApplicationStateChanged, Qt::QueuedConnection);
}

void TMainForm::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        m_awaitingActivation = false;
        return;
    }
    // The window system reports the loss of the focus late and through the
    // queue: a report that reaches us after the window was opened again, and
    // before it was ever active since, belongs to the time it was hidden, and
    // must not hide the window the user has just called up.
    if (state == Qt::ApplicationInactive && !m_ending && !m_awaitingActivation)
        FormDeactivate();
}

void TMainForm::FormCreate()
{
    LoadIni();
    StartLeft = x();
    StartTop = y();
}

void TMainForm::applyStayOnTop()
{
    const bool onTop = AlwaysOnTopSwitch->isChecked();
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop); // hides a shown window
    if (wasVisible)
        show();
}

HideOutcome TMainForm::hideOutcome()
{
    const bool hotkeyWorks = m_hotKeyRegistered && AllowHotKeySwitch->isChecked();
    return decideHide(ShowIconInSysTraySwitch->isChecked(), OpenHotKey != 0,
                      m_platform.tray.isAvailable(), hotkeyWorks);
}

void TMainForm::keepReachable()
{
    if (m_appState != AppState::Hidden || m_ending)
        return;
    const HideOutcome outcome = hideOutcome();
    if (!outcome.toTaskbar)
        return;
    m_inTaskbar = true;
    minimizeToTaskbar();
}

void TMainForm::startUpHidden()
{
    if (!LoadMinimizedSwitch->isChecked())
        return;
    if (!MinimizeOnExit->isChecked()) {
        // The minimize below would close the window, and with "Minimize on
        // exit" off that close would end the program before it ran. A hidden
        // start runs on instead: the window hides as an ordinary close with
        // "Minimize on exit" would hide it, icon rule included, so that the
        // program can be reached again.
        const HideOutcome outcome = hideOutcome();
        m_inTaskbar = outcome.toTaskbar;
        if (outcome.toTaskbar) {
            minimizeToTaskbar();
        } else {
            hideApplication();
            prepareUnmapped(this);
        }
        if (outcome.iconOn)
            m_platform.tray.setActive(true);
        FirstDeactivation = false;
        return;
    }
    minimizeApplication(); // the minimize rule closes the window: it hides
    if (m_inTaskbar && m_appState == AppState::Minimized)
        return; // nothing would show the icon: the window waits in the taskbar
    hideApplication();
    if (ShowIconInSysTraySwitch->isChecked())
        m_platform.tray.setActive(true);
    prepareUnmapped(this);
}

bool TMainForm::isOutOfSight() const
{
    return m_appState != AppState::Shown;
}

WayBack TMainForm::wayBack()
{
    WayBack way;
    way.taskbar = m_inTaskbar && m_appState == AppState::Minimized;
    way.trayIcon = m_platform.tray.isActive() && m_platform.tray.isAvailable();
    if (m_hotKeyRegistered && AllowHotKeySwitch->isChecked() && OpenHotKey != 0)
        way.hotkey = hotKeySettingForSave();
    return way;
}

void TMainForm::FormActivate()
{
    if (isVisible() && PageControl1->currentWidget() == TabSheet1 && Combination->isEnabled())
        Combination->setFocus();
}

void TMainForm::FormCloseQuery(bool &CanClose)
{
    if (ExitRequested) {
        QString error;
        if (!SaveIni(&error)) {
            // At the end of the session the program ends whatever the answer.
            const bool goOn = reportFailedSave(error, m_endingSession);
            CanClose = goOn || m_endingSession;
            // The user gave up the exit: the program goes on as before it,
            // and its next close is an ordinary one again.
            if (!CanClose)
                ExitRequested = false;
        }
        return;
    }
    if (!MinimizeOnExit->isChecked())
        return; // the close goes through: the program ends without a save
    CanClose = false;
    // When the window was shown, this fires the minimize event, whose rule
    // closes the window again: this query runs once more inside itself, finds
    // the application minimized and so does not come back a third time.
    minimizeApplication();
    // Hidden, the window must stay reachable: by the icon or the hotkey, or
    // else from the taskbar.
    const HideOutcome outcome = hideOutcome();
    m_inTaskbar = outcome.toTaskbar;
    if (outcome.toTaskbar)
        minimizeToTaskbar();
    else
        hideApplication();
    if (outcome.iconOn)
        m_platform.tray.setActive(true);
    FirstDeactivation = false;
}

void TMainForm::FormDeactivate()
{
    if (!Combination->text().isEmpty() && ClrCombntnFildOnMinSwtch->isChecked())
        Combination->setText(QString()); // and its undo history with it
    if (IsEditingItem)
        return;
    // Away after a hidden start with "Minimize on exit" off (hidden, or in
    // the taskbar), there is no window to close, and a late loss of the focus
    // must not end the program.
    const bool nothingToClose = m_appState != AppState::Shown && !MinimizeOnExit->isChecked();
    if (!(CloseOnDeactiveSwitch->isChecked() && FirstDeactivation) && !nothingToClose)
        closeMainForm();
    FirstDeactivation = false;
}

void TMainForm::AppDeactivate()
{
    if (!IsEditingItem)
        closeMainForm();
}

void TMainForm::Open1Click()
{
    if (!isVisible() || m_platform.parking.isParked(this))
        m_awaitingActivation = true;
    showApplicationNormally();
    showAndFront();
    m_platform.tray.setActive(false);
    PageControl1->setCurrentWidget(TabSheet1);
    Combination->setFocus();
}

void TMainForm::RxTrayIcon1Click()
{
    Open1Click();
}

void TMainForm::btnAboutClick()
{
    if (m_aboutOpen)
        return;
    // Made at its first opening, not at start: the window comes up sooner.
    if (!AboutBox)
        AboutBox = new TAboutBox(m_platform.shell, this);
    // The box is ours: it hides with this window and comes back with it,
    // and stays open meanwhile.
    m_aboutOpen = true;
    m_platform.dialogs.exec(*AboutBox);
    m_aboutOpen = false;
}

void TMainForm::btnExitClick()
{
    ExitRequested = true;
    closeMainForm();
}

void TMainForm::TerminateTavolin1Click()
{
    ExitRequested = true;
    showApplicationNormally();
    closeMainForm();
}

void TMainForm::QueryEndSessionMessage()
{
    if (m_ending)
        return;
    m_endingSession = true;
    // No one answers a box any more: open ones close, new ones answer at once.
    m_platform.dialogs.closeForSessionEnd();
    QString error;
    if (!SaveIni(&error))
        reportFailedSave(error, true);
    // The standard handling asks the close query once; its answer is not used.
    bool ignored = true;
    FormCloseQuery(ignored);
    showApplicationNormally();
    showAndFront(); // brings the window to the front and activates it
    m_platform.tray.setActive(false);
    ExitRequested = true;
    closeMainForm();
    // The session may end: there is nothing to refuse here.
}

void TMainForm::Label9Click()
{
    LaunchFile(QString::fromLatin1(ProgramPageUrl), QString());
}

void TMainForm::suspendOwnedWindows()
{
    // Every window of ours that is open over this one, nearest owners first,
    // so that they come back in the order they stacked.
    QList<std::pair<int, QWidget *>> open;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w == this || !w->isVisible())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool)
            continue; // menus and hints close by themselves
        if (const int distance = ownerDistance(w, this))
            open.append({distance, w});
    }
    std::stable_sort(open.begin(), open.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QWidget *front = QApplication::activeModalWidget();
    for (const auto &[distance, w] : open) {
        Q_UNUSED(distance);
        m_suspendedWindows.append(w);
        w->hide();
    }
    if (!m_frontWindow)
        m_frontWindow =
            front && m_suspendedWindows.contains(front)
                ? front
                : (m_suspendedWindows.isEmpty() ? nullptr : m_suspendedWindows.last().data());
}

void TMainForm::resumeOwnedWindows()
{
    const QList<QPointer<QWidget>> windows = std::exchange(m_suspendedWindows, {});
    for (const QPointer<QWidget> &w : windows) {
        if (w)
            w->show();
    }
}

void TMainForm::minimizeApplication()
{
    // Minimizing what is already minimized does nothing and fires nothing:
    // this is what ends the close query's re-entry on the way to hidden.
    if (m_appState != AppState::Shown)
        return;
    m_appState = AppState::Minimized;
    suspendOwnedWindows();
    // Our own minimize is always followed at once by the hide, so the window
    // system is not asked to iconify: its late answer would arrive after the
    // next open and pass for the user's minimize.
    Q_EMIT applicationMinimized();
}

void TMainForm::hideApplication()
{
    m_appState = AppState::Hidden;
    suspendOwnedWindows();
    // Parked, the window stays with the window manager, out of sight, and
    // comes back without being managed anew.
    if (m_platform.parking.isParked(this))
        return;
    if (m_platform.parking.park(this)) {
        // Hidden now, though the focus leaves only when the window manager
        // has taken the window away: the program's layout goes at once.
        if (m_programLayout)
            m_programLayout->update();
        return;
    }
    hide();
}

void TMainForm::minimizeToTaskbar()
{
    m_appState = AppState::Minimized; // first, so the state change is not taken for the user's
    suspendOwnedWindows();
    // A parked window is iconic already: given back as it is, it is a
    // minimized window in the taskbar.
    if (m_platform.parking.release(this))
        return;
    if (isVisible()) {
        if (!isMinimized())
            showMinimized();
        return;
    }
    // A window that is not on the screen is mapped as a normal one whatever
    // state was asked before: ask for the minimize right after the map, in
    // the same breath, and without taking the focus.
    const bool quiet = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setWindowState(windowState() | Qt::WindowMinimized);
    setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    m_startIconicHint = true;
}

void TMainForm::showApplicationNormally()
{
    m_appState = AppState::Shown; // first, so the state change is not taken for the user's
    if (m_platform.parking.unpark(this)) {
        resumeOwnedWindows();
        return;
    }
    if (m_startIconicHint && !isVisible()) {
        // Our minimize of a window that was off the screen told the window
        // system to start it iconic, and a window shown again from hidden
        // would obey that: through a minimize and back, Qt tells it "normal".
        setWindowState(windowState() | Qt::WindowMinimized);
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    m_startIconicHint = false;
    showNormal();
    resumeOwnedWindows();
}

void TMainForm::showAndFront()
{
    show();
    raise();
    // A dialog that was open when the window went comes back above it, and
    // has the keyboard, as it had.
    QWidget *front = m_frontWindow && m_frontWindow->isVisible() ? m_frontWindow.data() : this;
    m_frontWindow = nullptr;
    if (front != this)
        front->raise();
    m_platform.hotkeys.activateWindow(front);
}

bool TMainForm::isApplicationMinimized() const
{
    return m_appState != AppState::Shown;
}

bool TMainForm::closeMainForm()
{
    if (m_ending)
        return true;
    bool CanClose = true;
    FormCloseQuery(CanClose);
    if (!CanClose)
        return false;
    // The close went through: the program ends. The quit request is posted,
    // so what is already queued runs first and this handler returns normally.
    m_ending = true;
    close();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // The window system's close (title bar, Alt+F4, the taskbar's menu) takes
    // the same road as every close of ours.
    if (m_ending || closeMainForm())
        event->accept();
    else
        event->ignore();
}

void TMainForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::WindowStateChange:
        // Parking iconifies the window and unparking restores it: neither is
        // the user's.
        if (m_platform.parking.isMoving(this))
            break;
        if (isMinimized() && m_appState == AppState::Shown) {
            // The user minimized the window: the application's minimize event.
            m_appState = AppState::Minimized;
            suspendOwnedWindows();
            Q_EMIT applicationMinimized();
        } else if (!isMinimized() && isVisible() && m_appState == AppState::Minimized) {
            // Restored from the taskbar (while an item is being edited, or
            // where nothing else could bring the window back).
            m_appState = AppState::Shown;
            m_inTaskbar = false;
            resumeOwnedWindows();
            if (m_frontWindow && m_frontWindow->isVisible())
                m_platform.hotkeys.activateWindow(m_frontWindow);
            m_frontWindow = nullptr;
        }
        break;
    case QEvent::ActivationChange:
        if (isActiveWindow())
            m_awaitingActivation = false;
        if (isActiveWindow() && !m_firstActivationDone) {
            m_firstActivationDone = true;
            FormActivate();
        }
        break;
    default:
        break;
    }
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window system makes the window the active one a while after it is
    // up (on Wayland after a round trip to the compositor): the keys typed
    // meanwhile go to the window's focus widget, so the code field is that
    // one already, not only once the window is active.
    if (!m_firstActivationDone) {
        m_firstActivationDone = true;
        FormActivate();
    }
    if (m_firstShowDone)
        return; // later showings keep the window where it is
    m_firstShowDone = true;
    if (!m_platform.placesWindows)
        return; // the compositor places it; the position read stays as it was
    centreOnPrimaryScreen();
    // The window manager's frame is known only once the window is on the
    // screen: centre again then, by the outer size.
    if (QWindow *window = windowHandle())
        window->installEventFilter(new FirstExposure(window, [this] { centreOnPrimaryScreen(); }));
}

void TMainForm::centreOnPrimaryScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window's own margins, read afresh: the widget's idea of its frame
    // is not brought up to date when the window manager adds one.
    QWindow *window = windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    const QRect area = screen->geometry();
    const QPoint target(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                        area.y() + std::max(0, (area.height() - outer.height()) / 2));
    const QPoint current = geometry().topLeft() - QPoint(frame.left(), frame.top());
    if (current == target)
        return;
    // Placing a minimized window would restore it (Qt re-applies the state
    // with the geometry): it is placed when it is first shown for real.
    if (window && (window->windowStates() & Qt::WindowMinimized))
        return;
    if (window && !frame.isNull())
        window->setFramePosition(target);
    else
        move(target); // at once, so that a save right after the showing sees it
}
