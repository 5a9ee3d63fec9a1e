/*
 * Follows the tray host of one X screen through its selection owner's window. The constructor
 * finds the root, the atoms and the present owner; after that the event filter updates the owner
 * from MANAGER and DestroyNotify events. The constructor does not install the filter, so news
 * arrives only once the object is installed as one.
 */
#include "X11TrayHostWatch.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The screen number of $DISPLAY (":0.1" is screen 1), as the connection uses it.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    // Searching from the last colon keeps dots in a host name out: "a.b:0.1" has its colon at 3
    // and the dot found at 5, giving screen 1.
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0)
        return 0;
    bool ok = false;
    const int n = display.mid(dot + 1).toInt(&ok);
    return ok && n >= 0 ? n : 0;
}

} // namespace

X11TrayHostWatch::X11TrayHostWatch(xcb_connection_t *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    if (!m_connection)
        return;
    const int screen = screenNumber();
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; it.rem && i < screen; ++i)
        xcb_screen_next(&it);
    // With no such screen m_manager stays 0, and the filter then ignores every event.
    if (!it.rem)
        return;
    m_root = it.data->root;

    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    // The three requests go out before a reply is read, so they share one wait. The 0 lets the
    // server create the atom when no host has run yet, so a later one can be matched.
    const xcb_intern_atom_cookie_t selectionCookie =
        xcb_intern_atom(m_connection, 0, quint16(selection.size()), selection.constData());
    const xcb_intern_atom_cookie_t managerCookie = xcb_intern_atom(m_connection, 0, 7, "MANAGER");
    const xcb_get_window_attributes_cookie_t attributesCookie =
        xcb_get_window_attributes(m_connection, m_root);
    if (auto *reply = xcb_intern_atom_reply(m_connection, selectionCookie, nullptr)) {
        m_selection = reply->atom;
        std::free(reply);
    }
    if (auto *reply = xcb_intern_atom_reply(m_connection, managerCookie, nullptr)) {
        m_manager = reply->atom;
        std::free(reply);
    }
    // A new host's MANAGER message goes to the clients that watch the root's
    // structure. Add that to what this connection already selects there.
    if (auto *reply = xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr)) {
        // The new mask replaces this connection's old one on the root, so leaving out
        // your_event_mask would end the events already selected there.
        const quint32 mask = reply->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        std::free(reply);
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    if (!m_selection)
        return;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
    // No reply counts as no host.
    watchOwner(owner ? owner->owner : 0);
    std::free(owner);
}

void X11TrayHostWatch::watchOwner(quint32 owner)
{
    // Emits nothing itself: the filter compares presence before and after.
    m_owner = owner;
    if (!owner)
        return;
    // Its end is the host's end (a panel that crashes or restarts, a tray
    // applet removed).
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, owner, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

bool X11TrayHostWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message || !m_manager)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by a client, as MANAGER is: 161 becomes 33,
    // XCB_CLIENT_MESSAGE.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY) {
        const auto *destroy = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (m_owner && destroy->window == m_owner) {
            m_owner = 0;
            Q_EMIT presenceChanged(false);
        }
        return false;
    }
    if (type != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
    // Other selections are announced by MANAGER too, so word 1 must name this one; word 2 is the
    // new owner's window.
    if (client->window == m_root && client->type == m_manager && client->format == 32 &&
        client->data.data32[1] == m_selection) {
        const bool was = present();
        watchOwner(client->data.data32[2]);
        // One host replacing another that is still known changes the window watched but not the
        // presence, so no signal goes out.
        if (present() != was)
            Q_EMIT presenceChanged(present());
    }
    return false; // Qt docks its icons on the same message
}
