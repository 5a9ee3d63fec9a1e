#pragma once

#include <functional>

class QWidget;

// Where the main window waits while it is hidden. A window that is only
// withdrawn must be managed again by the window manager when it comes back,
// which is most of the time of a re-show; a parked window stays managed,
// iconic, out of the taskbar, the pager and the task switcher, and takes no
// focus, so that it comes back at once.
class WindowParking
{
public:
    virtual ~WindowParking() = default;
    // Takes the shown `window` off the screen. False when it cannot here (no
    // window manager that can keep it out of sight): the caller hides the
    // window itself, and nothing was changed.
    virtual bool park(QWidget *window) = 0;
    // Puts a parked window back on the screen as a normal window that can
    // take the focus again; the caller activates it. False when it was not
    // parked.
    virtual bool unpark(QWidget *window) = 0;
    // Gives a parked window back to the window manager as it is, iconic: a
    // minimized window, in the taskbar. False when it was not parked.
    virtual bool release(QWidget *window) = 0;
    virtual bool isParked(const QWidget *window) const = 0;
    // Parked, or unparked and not yet back on the screen: the window
    // system's reports of its state meanwhile are the parking's, not the
    // user's.
    virtual bool isMoving(const QWidget *window) const = 0;
    // Told when something else (a pager, the window manager's own list)
    // brought a parked window back: it can take the focus again, and the
    // program takes it for shown.
    virtual void setRestoredElsewhere(std::function<void(QWidget *)> handler) = 0;
};

// Where nothing can be parked: hidden windows are withdrawn.
class NullWindowParking final : public WindowParking
{
public:
    bool park(QWidget *) override { return false; }
    bool unpark(QWidget *) override { return false; }
    bool release(QWidget *) override { return false; }
    bool isParked(const QWidget *) const override { return false; }
    bool isMoving(const QWidget *) const override { return false; }
    void setRestoredElsewhere(std::function<void(QWidget *)>) override {}
};
