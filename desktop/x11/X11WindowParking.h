#pragma once

#include "WindowParking.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class X11Keyboard;

// Parks a window as an iconic client that the window manager keeps out of the
// taskbar and the pager (_NET_WM_STATE_SKIP_TASKBAR, _SKIP_PAGER) and that
// does not take the focus (WM_HINTS input false, no WM_TAKE_FOCUS), which
// also keeps it out of the task switchers that list iconic windows. Only under a window manager
// known to keep such a window out of its switcher, and that says it supports those states.
// Under those known to manage a window anew at once (Openbox, IceWM) it is withdrawn, as
// Qt would withdraw it, but stays shown for Qt: its summon is a bare map, without the
// toolkit's show. Elsewhere Qt withdraws it.
class X11WindowParking final : public WindowParking, public QAbstractNativeEventFilter
{
public:
    explicit X11WindowParking(X11Keyboard &keyboard);
    ~X11WindowParking() override;

    bool park(QWidget *window) override;
    bool unpark(QWidget *window) override;
    bool release(QWidget *window) override;
    bool isParked(const QWidget *window) const override;
    bool isMoving(const QWidget *window) const override;
    void setRestoredElsewhere(std::function<void(QWidget *)> handler) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    enum class Phase { None, Parking, Parked, Returning };
    // Iconic: kept by the window manager, out of reach. Withdrawn: withdrawn
    // from the window manager while Qt keeps it shown.
    enum class Way { None, Iconic, Withdrawn };

    // How the window manager of this check window keeps a parked window out
    // of reach; asked once a window manager.
    Way wayOf(quint32 checkWindow);
    void changeState(bool add, const QList<quint32> &states);
    // Puts back what parking changed: the focus hints, the protocols and the
    // states it added; sent at once.
    void restore();
    // Sets on the withdrawn window about to be mapped the _NET_WM_STATE that
    // its flags stand for (above, below), as Qt's show does: the window
    // manager forgot them. Not sent yet.
    void tellFlagStates(Qt::WindowFlags flags);
    void onDeadline();

    X11Keyboard &m_keyboard;
    QPointer<QWidget> m_widget;
    quint32 m_window = 0;
    Phase m_phase = Phase::None;
    QList<quint32> m_hints;     // WM_HINTS as they were; empty: there were none
    QList<quint32> m_protocols; // WM_PROTOCOLS as they were, when parking changed them
    bool m_protocolsChanged = false;
    QList<quint32> m_addedStates;
    quint32 m_checkedWindowManager = 0; // the check window last asked about
    Way m_windowManagerWay = Way::None;
    Way m_way = Way::None; // of the window parked now
    QTimer m_deadline;
    std::function<void(QWidget *)> m_restoredElsewhere;
};
