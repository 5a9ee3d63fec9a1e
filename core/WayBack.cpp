#include "WayBack.h"

#include <QStringList>

QString WayBack::key() const
{
    QStringList ways;
    if (trayIcon)
        ways << QStringLiteral("tray");
    if (!hotkey.isEmpty())
        ways << QStringLiteral("hotkey ") + hotkey;
    if (taskbar)
        ways << QStringLiteral("taskbar");
    return ways.join(QLatin1String(", "));
}

QString WayBack::text() const
{
    if (taskbar)
        return QStringLiteral("Tavolin is running, minimized: open it from the taskbar (or the "
                              "window overview).");
    if (trayIcon && !hotkey.isEmpty())
        return QStringLiteral("Tavolin is running: click its icon in the system tray, or press "
                              "%1, to open it.")
            .arg(hotkey);
    if (trayIcon)
        return QStringLiteral("Tavolin is running: click its icon in the system tray to open it.");
    if (!hotkey.isEmpty())
        return QStringLiteral("Tavolin is running: press %1 to open it.").arg(hotkey);
    return QStringLiteral("Tavolin is running in the background: \"tavolin --help\" says how to "
                          "open it.");
}

bool shouldTellWayBack(bool firstStart, const std::optional<QString> &previous,
                       const QString &current)
{
    if (firstStart)
        return true;
    return previous && *previous != current;
}
