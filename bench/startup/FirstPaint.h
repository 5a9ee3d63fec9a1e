#pragma once

#include <QHash>
#include <QString>

#include <functional>

#include <xcb/xcb.h>

// The first paint of a program's window, as the X server sees it: a Damage
// object on every top-level window the moment it is created (so that nothing
// drawn is missed), and the time of the first damage to a window of the pid.
// A connection of its own, read here, so that its events are timed as they
// come.
class FirstPaintWatch
{
public:
    explicit FirstPaintWatch(const QString &display);
    ~FirstPaintWatch();
    FirstPaintWatch(const FirstPaintWatch &) = delete;
    FirstPaintWatch &operator=(const FirstPaintWatch &) = delete;

    bool isValid() const { return m_damageEvent != 0; }
    // CLOCK_MONOTONIC of the first damage to a window of `pid` since the
    // last call (windows created meanwhile included); 0 on timeout. Call it
    // at once after the start. `other` is a connection whose events are read
    // by `readOther` as they come meanwhile (the bench's own).
    qint64 waitForFirstPaint(qint64 pid, int timeoutMs, xcb_connection_t *other,
                             const std::function<void()> &readOther);

private:
    void handle(xcb_generic_event_t *event, qint64 at);
    qint64 pidOf(xcb_window_t window);

    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
    uint8_t m_damageEvent = 0;
    QHash<xcb_window_t, qint64> m_firstDamage; // window -> when
    QHash<xcb_window_t, qint64> m_pids;
};
