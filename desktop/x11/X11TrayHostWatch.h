#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

struct xcb_connection_t;

// Whether an XEmbed tray host runs on this screen (a client owns the
// selection _NET_SYSTEM_TRAY_S<screen>), and news when one starts: a new
// owner tells every client with a MANAGER message to the root window.
class X11TrayHostWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // `connection` must be the one Qt reads events from, or nothing arrives.
    explicit X11TrayHostWatch(xcb_connection_t *connection, QObject *parent = nullptr);

    // Asks the server (one round trip).
    bool present() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void appeared();

private:
    xcb_connection_t *m_connection;
    quint32 m_root = 0;
    quint32 m_selection = 0; // _NET_SYSTEM_TRAY_S<screen>
    quint32 m_manager = 0;   // MANAGER
};
