#include "WindowPresence.h"

#include "HotkeyService.h"
#include "ShowFrame.h"
#include "TrayIcon.h"
#include "WindowParking.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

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

WindowPresence::WindowPresence(QWidget &window, WindowParking &parking, ShowFrame &frame,
                               TrayIcon &tray, HotkeyService &activation, bool reshowAsNewWindow)
    : QObject(&window), m_window(window), m_parking(parking), m_frame(frame), m_tray(tray),
      m_activation(activation), m_reshowAsNewWindow(reshowAsNewWindow)
{
    // A parked window that a pager or the window manager's own list brought
    // back is shown, as if opened.
    m_parking.setRestoredElsewhere([this](QWidget *w) {
        if (w == &m_window && isHidden())
            Q_EMIT restoredElsewhere();
    });
}

WindowPresence::~WindowPresence()
{
    m_parking.setRestoredElsewhere({});
}

HideOutcome WindowPresence::reachOutcome() const
{
    return decideHide(m_inputs ? m_inputs() : ReachInputs{});
}

void WindowPresence::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_mappedToTaskbar = false;
    offerSummon();
    Q_EMIT stateChanged(state);
}

void WindowPresence::offerSummon()
{
    // A parked window can be put back by the hotkey's press itself, when the
    // hotkey brings it.
    const bool byHotkey = m_inputs && m_inputs().hotkeyWorks;
    m_activation.setSummonWindow(isHidden() && m_parking.isParked(&m_window) && byHotkey ? &m_window
                                                                                         : nullptr);
}

bool WindowPresence::minimize()
{
    // This guard is what ends the close query's re-entry on the way to hidden.
    if (m_state != State::Shown)
        return false;
    setState(State::Minimized);
    suspendOwnedWindows();
    // Our own minimize is always followed at once by the hide, so the window
    // system is not asked to iconify: its late answer would arrive after the
    // next open and pass for the user's minimize.
    Q_EMIT applicationMinimized();
    return true;
}

void WindowPresence::hideByRule()
{
    const HideOutcome outcome = reachOutcome();
    if (outcome.toTaskbar)
        toTaskbar();
    else
        withdraw();
    if (outcome.iconOn)
        m_tray.setActive(true);
}

void WindowPresence::keepFrame()
{
    if (isHidden() && (!m_showsAsHidden || m_showsAsHidden()))
        m_frame.keep(&m_window);
}

void WindowPresence::withdraw()
{
    setState(State::Hidden);
    suspendOwnedWindows();
    // Once the handler that hides has changed all it changes.
    QTimer::singleShot(0, this, &WindowPresence::keepFrame);
    if (m_window.isVisible())
        m_mappedBefore = true;
    // Parked, the window stays with the window manager, out of sight, and
    // comes back without being managed anew.
    if (!m_parking.isParked(&m_window) && !m_parking.park(&m_window)) {
        // A window withdrawn from the taskbar was told to be iconic.
        if (m_window.isVisible() && m_window.isMinimized())
            m_startIconicHint = true;
        m_window.hide();
    }
    offerSummon();
}

void WindowPresence::toTaskbar()
{
    setState(State::Taskbar); // first, so the state change is not taken for the user's
    suspendOwnedWindows();
    // A parked window is iconic already: given back as it is, it is a
    // minimized window in the taskbar.
    if (m_parking.release(&m_window))
        return;
    if (m_window.isVisible()) {
        if (!m_window.isMinimized())
            m_window.showMinimized();
        return;
    }
    // A window that is not on the screen is mapped without taking the focus.
    // One never mapped yet is told to start iconic: minimized only after the
    // map, it would be shown normal for a moment (Openbox also gives it the
    // focus then, and so brings it back). One mapped before is minimized
    // right after the map, which some window managers need (Mutter maps such
    // a window normal whatever it was told), as does a window system where a
    // window cannot start minimized (Wayland); a report of a normal window
    // on its way there is then not the user's restore (windowStateChanged).
    const bool quiet = m_window.testAttribute(Qt::WA_ShowWithoutActivating);
    m_window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (!m_mappedBefore && !m_reshowAsNewWindow) {
        m_window.setWindowState(m_window.windowState() | Qt::WindowMinimized);
        m_window.show();
    } else {
        m_window.show();
        m_window.setWindowState(m_window.windowState() | Qt::WindowMinimized);
        m_mappedToTaskbar = true;
    }
    m_window.setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    m_mappedBefore = true;
    m_startIconicHint = true;
}

void WindowPresence::reconsider()
{
    if (m_state != State::Hidden && m_state != State::Taskbar)
        return;
    const HideOutcome outcome = reachOutcome();
    if (outcome.toTaskbar && m_state == State::Hidden)
        toTaskbar();
    else if (!outcome.toTaskbar && m_state == State::Taskbar)
        withdraw();
    m_tray.setActive(outcome.iconOn);
    offerSummon(); // whether the hotkey brings the window may have changed
}

void WindowPresence::showNormally()
{
    // Away (hidden, parked, minimized), the window is shown anew (on Wayland
    // a minimized one is mapped again): a loss of the focus reported before
    // it is active again belongs to the time it was away.
    if (!m_window.isVisible() || m_state != State::Shown || m_parking.isParked(&m_window))
        m_awaitingActivation = true;
    setState(State::Shown); // first, so the state change is not taken for the user's
    // On its way back already (the hotkey's press unparked it), it needs
    // nothing more.
    if (m_parking.unpark(&m_window) || m_parking.isMoving(&m_window)) {
        resumeOwnedWindows();
        return;
    }
    // Asked back from minimized, the window system would do nothing: the
    // window comes back as a new one.
    if (m_reshowAsNewWindow && m_window.isVisible() && m_window.isMinimized())
        m_window.hide();
    if (m_startIconicHint && !m_window.isVisible()) {
        // Our minimize of a window that was off the screen told the window
        // system to start it iconic, and a window shown again from hidden
        // would obey that: through a minimize and back, Qt tells it "normal".
        m_window.setWindowState(m_window.windowState() | Qt::WindowMinimized);
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    }
    m_startIconicHint = false;
    m_window.showNormal();
    resumeOwnedWindows();
}

void WindowPresence::showAndFront()
{
    m_window.show();
    m_window.raise();
    // A dialog that was open when the window went comes back above it, and
    // has the keyboard, as it had.
    QWidget *front = m_front && m_front->isVisible() ? m_front.data() : &m_window;
    m_front = nullptr;
    if (front != &m_window)
        front->raise();
    m_activation.activateWindow(front);
}

void WindowPresence::windowStateChanged(bool reported)
{
    // Parking iconifies the window and unparking restores it: neither is the
    // user's.
    if (m_parking.isMoving(&m_window))
        return;
    if (reported && m_mappedToTaskbar && m_state == State::Taskbar && !m_window.isMinimized() &&
        !m_window.isActiveWindow())
        return; // shown normal by the window manager, not restored by the user
    if (m_window.isMinimized() && m_state == State::Shown) {
        // The user minimized the window: the application's minimize event.
        setState(State::Minimized);
        suspendOwnedWindows();
        Q_EMIT applicationMinimized();
    } else if (!m_window.isMinimized() && m_window.isVisible() &&
               (m_state == State::Minimized || m_state == State::Taskbar) &&
               (!m_reshowAsNewWindow || m_window.isActiveWindow())) {
        // Restored from the taskbar (while an item is being edited, or where
        // nothing else could bring the window back). On Wayland, where the
        // compositor cannot say "minimized", Qt reports the window normal
        // again right after our own minimize: there only the activation that
        // comes with the user's restore counts.
        restoredByUser();
    }
}

void WindowPresence::restoredByUser()
{
    setState(State::Shown);
    resumeOwnedWindows();
    if (m_front && m_front->isVisible())
        m_activation.activateWindow(m_front);
    m_front = nullptr;
}

void WindowPresence::windowActivated()
{
    m_awaitingActivation = false;
    // Picked in the desktop's window list on Wayland: active again, with no
    // state change to say so. Likewise a window mapped to go to the taskbar,
    // whose report of a normal state did not count, is back once active.
    if ((m_reshowAsNewWindow || m_mappedToTaskbar) && m_window.isActiveWindow() &&
        !m_window.isMinimized() && (m_state == State::Minimized || m_state == State::Taskbar))
        restoredByUser();
}

void WindowPresence::suspendOwnedWindows()
{
    // Every window of ours that is open over this one, nearest owners first,
    // so that they come back in the order they stacked.
    QList<std::pair<int, QWidget *>> open;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w == &m_window || !w->isVisible())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool)
            continue; // menus and hints close by themselves
        if (const int distance = ownerDistance(w, &m_window))
            open.append({distance, w});
    }
    std::stable_sort(open.begin(), open.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QWidget *front = QApplication::activeModalWidget();
    for (const auto &[distance, w] : open) {
        Q_UNUSED(distance);
        m_suspended.append(w);
        w->hide();
    }
    if (!m_front)
        m_front = front && m_suspended.contains(front)
                      ? front
                      : (m_suspended.isEmpty() ? nullptr : m_suspended.last().data());
}

void WindowPresence::resumeOwnedWindows()
{
    const QList<QPointer<QWidget>> windows = std::exchange(m_suspended, {});
    for (const QPointer<QWidget> &w : windows) {
        if (w)
            w->show();
    }
}
