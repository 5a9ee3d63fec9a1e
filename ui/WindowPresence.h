#pragma once

#include "HideRule.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class HotkeyService;
class QWidget;
class ShowFrame;
class TrayIcon;
class WindowParking;

// Where the program's window is, in one place. The program's whole set of
// windows (the main window and the windows it owns: the About box, dialogs,
// message boxes) plays the part of one application window, which is:
//   Shown;
//   Minimized: the application's minimize (the user's, or ours for a moment
//     on the way to Hidden), its taskbar entry kept while an item is edited;
//   Taskbar: minimized with its taskbar entry because nothing else could
//     bring it back now (the reachability rule);
//   Hidden: out of sight and out of the taskbar, withdrawn or parked.
// The owned windows go with the main window and come back with it. The state
// is ours, not the window system's, so that our own minimize and hide are
// never taken for the user's.
class WindowPresence final : public QObject
{
    Q_OBJECT
public:
    enum class State { Shown, Minimized, Taskbar, Hidden };
    Q_ENUM(State)

    // `reshowAsNewWindow`: the window system cannot be asked to bring a
    // minimized window back (Wayland's xdg-shell has no unminimize): such a
    // window is shown again as a new one, hidden first.
    WindowPresence(QWidget &window, WindowParking &parking, ShowFrame &frame, TrayIcon &tray,
                   HotkeyService &activation, bool reshowAsNewWindow);
    ~WindowPresence() override;

    // What the reachability rule reads; asked at every decision.
    void setReachInputs(std::function<ReachInputs()> inputs) { m_inputs = std::move(inputs); }
    HideOutcome reachOutcome() const;
    // Whether the window, shown now, would look as it does hidden (the page
    // and the content the show brings are already there); asked before its
    // frame is kept for the next show.
    void setShowsAsHidden(std::function<bool()> check) { m_showsAsHidden = std::move(check); }
    // Keeps the hidden window's frame for the window system to show at once at
    // the next show; again whenever what it shows changed while hidden.
    void keepFrame();

    State state() const { return m_state; }
    bool isShown() const { return m_state == State::Shown; }
    // Off the screen for the user: withdrawn, parked, or on its way there.
    bool isHidden() const { return m_state == State::Hidden; }
    // Opened from hidden and not yet active since: a late report of a lost
    // focus belongs to the time it was hidden.
    bool isAwaitingActivation() const { return m_awaitingActivation; }

    // The application's minimize. Minimizing what is already minimized does
    // nothing and fires nothing; true when it happened (applicationMinimized
    // was emitted).
    bool minimize();
    // The hide path: hidden to the tray, or to the taskbar where the rule says
    // so, the icon as the rule says.
    void hideByRule();
    // Out of sight (parked where the window manager can keep it so, else
    // withdrawn), with no decision of the rule.
    void withdraw();
    // Decides again, after one of the rule's inputs changed: a hidden window
    // goes to the taskbar when it has no other way back any more, and one the
    // rule put there goes back to the tray when it has one again.
    void reconsider();
    // Shown normally again with its owned windows.
    void showNormally();
    // To the front with the focus, the owned window that had it first.
    void showAndFront();

    // The window system's news.
    // The main window's state change; `reported`: the window system's news,
    // not the echo of the program's own request.
    void windowStateChanged(bool reported);
    void windowActivated(); // a window of ours became active

Q_SIGNALS:
    // The application's minimize event: the user's minimize, or ours.
    void applicationMinimized();
    // Something else (a pager, the window manager's list) brought the hidden
    // window back.
    void restoredElsewhere();
    void stateChanged(WindowPresence::State state);

private:
    void restoredByUser();
    void setState(State state);
    void offerSummon();
    void toTaskbar();
    void suspendOwnedWindows();
    void resumeOwnedWindows();

    QWidget &m_window;
    WindowParking &m_parking;
    ShowFrame &m_frame;
    TrayIcon &m_tray;
    HotkeyService &m_activation;
    const bool m_reshowAsNewWindow;
    std::function<ReachInputs()> m_inputs;
    std::function<bool()> m_showsAsHidden;
    State m_state = State::Shown;
    QList<QPointer<QWidget>> m_suspended; // parents before the windows they own
    QPointer<QWidget> m_front;            // the owned window that takes the focus when shown
    bool m_startIconicHint = false;       // the window system was told to start the window iconic
    bool m_awaitingActivation = false;
    bool m_mappedBefore = false; // the window has been on the screen (or on its way there)
    // Mapped again from off the screen to go to the taskbar, minimized right
    // after the map: until it is active, a report of a normal window is the
    // window manager's on its way to iconic, not the user's restore.
    bool m_mappedToTaskbar = false;
};
