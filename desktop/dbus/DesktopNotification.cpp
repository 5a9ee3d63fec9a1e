#include "DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

void notifyDesktop(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The desktop entry names the program, so the desktop shows its icon and
    // files the notification under it.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("tavolin")}};
    call << QStringLiteral("Tavolin") << uint(0) << QStringLiteral("tavolin") << summary << body
         << QStringList() << hints << int(-1);
    // The answer (the notification's id, or an error where no service runs)
    // is of no use: send, and never wait for it.
    bus.send(call);
}
