/*
 * Listens on a private X connection for new children of the root window, attaches a Damage object
 * to each, and notes when its first damage event is read. The wait loop drains that connection,
 * then matches the damaged windows to a process through _NET_WM_PID. Times are taken on reading an
 * event, so they are only as exact as the loop is prompt.
 */
#include "FirstPaint.h"

#include "XDisplay.h"

#include <QElapsedTimer>

#include <xcb/damage.h>

#include <poll.h>

#include <cstdlib>

FirstPaintWatch::FirstPaintWatch(const QString &display)
{
    m_conn = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(m_conn))
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_conn, &xcb_damage_id);
    if (!damage || !damage->present)
        return;
    // Damage expects the client to negotiate a version before its other requests.
    free(xcb_damage_query_version_reply(m_conn, xcb_damage_query_version(m_conn, 1, 1), nullptr));
    const char name[] = "_NET_WM_PID";
    if (auto *atom = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, sizeof name - 1, name), nullptr)) {
        m_pidAtom = atom->atom;
        free(atom);
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_conn);
    // Set last, since isValid() tests it: every early return above leaves it 0.
    m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
}

FirstPaintWatch::~FirstPaintWatch()
{
    xcb_disconnect(m_conn);
}

qint64 FirstPaintWatch::pidOf(xcb_window_t window)
{
    // A cached 0 is asked again, as a window may be damaged before its pid property is set.
    if (const auto known = m_pids.constFind(window); known != m_pids.cend() && *known != 0)
        return *known;
    auto *reply = xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    qint64 pid = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    free(reply);
    m_pids.insert(window, pid);
    return pid;
}

void FirstPaintWatch::handle(xcb_generic_event_t *event, qint64 at)
{
    // The top bit only marks events sent by SendEvent.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
        const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
        // NON_EMPTY reports when damage stops being empty; nothing here subtracts it, so later
        // drawing brings no stream of events.
        xcb_damage_create(m_conn, xcb_generate_id(m_conn), created->window,
                          XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(m_conn);
    } else if (type == m_damageEvent) {
        const auto *damaged = reinterpret_cast<xcb_damage_notify_event_t *>(event);
        if (!m_firstDamage.contains(damaged->drawable))
            m_firstDamage.insert(damaged->drawable, at);
    }
}

qint64 FirstPaintWatch::waitForFirstPaint(qint64 pid, int timeoutMs, xcb_connection_t *other,
                                          const std::function<void()> &readOther)
{
    QElapsedTimer clock;
    clock.start();
    qint64 found = 0;
    while (!found && clock.elapsed() < timeoutMs) {
        // The 5 ms limit also lets pids still unknown be retried without a new event.
        pollfd fds[2] = {{xcb_get_file_descriptor(m_conn), POLLIN, 0},
                         {xcb_get_file_descriptor(other), POLLIN, 0}};
        ::poll(fds, 2, 5);
        readOther();
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
            handle(event, E2E::monotonicNs());
            free(event);
        }
        // Hash order is arbitrary, so the minimum is kept: times 90 and 70 give 70.
        for (auto it = m_firstDamage.cbegin(); it != m_firstDamage.cend(); ++it) {
            if (pidOf(it.key()) == pid && (found == 0 || it.value() < found))
                found = it.value();
        }
    }
    // The server can reuse window ids, so old entries must not reach the next call.
    m_firstDamage.clear();
    m_pids.clear();
    return found;
}
