#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

struct xcb_connection_t;

// Whether an XEmbed tray host runs on this screen (a client owns the
// selection _NET_SYSTEM_TRAY_S<screen>), kept as a fact and told when it
// changes: a new owner tells every client with a MANAGER message to the root
// window, and the owner's window is watched for its end.
class X11TrayHostWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // `connection` must be the one Qt reads events from, or nothing arrives.
    explicit X11TrayHostWatch(xcb_connection_t *connection, QObject *parent = nullptr);

    // Asked once at the start (one round trip to the X server), then kept by
    // the news.
    bool present() const { return m_owner != 0; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void presenceChanged(bool present);

private:
    xcb_connection_t *m_connection;
    quint32 m_root = 0;
    quint32 m_selection = 0; // _NET_SYSTEM_TRAY_S<screen>
    quint32 m_manager = 0;   // MANAGER
    quint32 m_owner = 0;     // the host's window, 0 when there is none

    void watchOwner(quint32 owner);
};
