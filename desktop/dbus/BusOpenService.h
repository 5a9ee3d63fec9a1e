#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

// The running copy's door on the session bus: a desktop's own shortcut
// settings can bind any key to a one-line call of Open, which opens the
// window as the tray menu's "Open Tavolin" does (whatever "Open on hotkey"
// says: the user bound the call on purpose).
//
//   name       org.tavolin.Tavolin
//   object     /org/tavolin/Tavolin
//   interface  org.tavolin.Tavolin, method Open()
//   interface  org.freedesktop.Application, method Activate(a{sv} platform_data),
//              whose "activation-token" (or "desktop-startup-id") is handed to
//              the compositor with the window
//
// The interface runs on a connection of its own: when the session bus ends
// and comes back (a restart of the bus daemon), the connection is made again
// and the name taken again.
class BusOpenService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavolin.Tavolin")
public:
    static constexpr char ServiceName[] = "org.tavolin.Tavolin";
    static constexpr char ObjectPath[] = "/org/tavolin/Tavolin";

    explicit BusOpenService(QObject *parent = nullptr);
    ~BusOpenService() override;

    // Puts the object on the session bus and takes the name. False, with a
    // word on stderr, when there is no session bus or the name is taken; a
    // bus that goes or is not there yet is tried again until it answers.
    bool publish();

public Q_SLOTS:
    Q_SCRIPTABLE void Open();

Q_SIGNALS:
    // A caller asked for the window; the token (empty when none was given)
    // lets the compositor give it the focus.
    void openRequested(const QString &activationToken);

private Q_SLOTS:
    void onDisconnected();

private:
    friend class ApplicationAdaptor;
    void activate(const QVariantMap &platformData);
    bool publishOn(QDBusConnection bus);
    void retry();

    QString m_connectionName;
    bool m_published = false;
    QTimer m_retry;
};
