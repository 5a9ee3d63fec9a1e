// Start-up, visibility, tray and close rules of the main window. Where the
// window is, is WindowPresence's: the handlers ask it and tell it.
#include "Exec.h"

#include "AboutUnit.h"
#include "Addresses.h"
#include "Dialogs.h"
#include "FirstExposure.h"
#include "HideRule.h"
#include "HotkeyService.h"
#include "LinkLabel.h"
#include "TrayIcon.h"
#include "WindowPresence.h"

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

// A hidden start makes the window's X window and polishes its controls now,
// while nobody waits: the first showing then only maps it. Made, not mapped,
// the window is nothing the window manager or the user can see.
void prepareUnmapped(QWidget *window)
{
    window->ensurePolished();
    window->winId();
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
    connect(m_presence, &WindowPresence::applicationMinimized, this,
            &TMainForm::applicationMinimized);
    connect(this, &TMainForm::applicationMinimized, this, &TMainForm::AppDeactivate);
    // A hidden window that a pager or the window manager's own list brought
    // back is shown, as if opened.
    connect(m_presence, &WindowPresence::restoredElsewhere, this, &TMainForm::Open1Click,
            Qt::QueuedConnection);
    // The rule is decided again whenever one of its inputs changes.
    connect(&m_platform.tray, &TrayIcon::availabilityChanged, this, &TMainForm::keepReachable);
    for (QCheckBox *option : {ShowIconInSysTraySwitch, AllowHotKeySwitch, MinimizeOnExit})
        connect(option, &QCheckBox::toggled, this, &TMainForm::keepReachable);
    // A show brings the code page to the front.
    m_presence->setShowsAsHidden([this] { return PageControl1->currentWidget() == TabSheet1; });
    m_presence->setReachInputs([this] {
        return ReachInputs{ShowIconInSysTraySwitch->isChecked(), m_platform.tray.isAvailable(),
                           m_hotKeyRegistered && AllowHotKeySwitch->isChecked()};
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
        m_presence->windowActivated();
        return;
    }
    // The window system reports the loss of the focus late and through the
    // queue: a report that reaches us after the window was opened again, and
    // before it was ever active since, belongs to the time it was hidden, and
    // must not hide the window the user has just called up.
    if (state == Qt::ApplicationInactive && !m_ending && !m_presence->isAwaitingActivation()) {
        FormDeactivate();
        m_presence->keepFrame(); // the loss of the focus may clear the code field
    }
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

void TMainForm::keepReachable()
{
    if (!m_ending)
        m_presence->reconsider();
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
        m_presence->hideByRule();
        FirstDeactivation = false;
    } else {
        minimizeApplication(); // the minimize rule closes the window: it hides
    }
    if (m_presence->isHidden())
        prepareUnmapped(this);
}

bool TMainForm::isOutOfSight() const
{
    return !m_presence->isShown();
}

WayBack TMainForm::wayBack()
{
    WayBack way;
    way.taskbar = m_presence->state() == WindowPresence::State::Taskbar;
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
    m_presence->hideByRule();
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
    const bool nothingToClose = !m_presence->isShown() && !MinimizeOnExit->isChecked();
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

void TMainForm::minimizeApplication()
{
    m_presence->minimize();
}

void TMainForm::hideApplication()
{
    m_presence->withdraw();
}

void TMainForm::showApplicationNormally()
{
    m_presence->showNormally();
}

void TMainForm::showAndFront()
{
    m_presence->showAndFront();
}

bool TMainForm::isApplicationMinimized() const
{
    return !m_presence->isShown();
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
        m_presence->windowStateChanged(event->spontaneous());
        break;
    case QEvent::ActivationChange:
        if (isActiveWindow())
            m_presence->windowActivated();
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
