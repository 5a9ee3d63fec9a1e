#include "WindowSystem.h"

#include <QCoreApplication>
#include <QDir>

#include <wayland-client-core.h>

namespace {

// The toolkit's Wayland platform plugin, looked for where the toolkit looks.
bool haveWaylandPlugin()
{
    const QStringList paths = QCoreApplication::libraryPaths();
    for (const QString &path : paths) {
        const QDir platforms(path + QStringLiteral("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

QString waylandDisplayProblem()
{
    if (!haveWaylandPlugin())
        return QStringLiteral("the Wayland platform plugin of Qt is not installed (qt6-wayland)");
    // A socket handed over by the compositor can be used only once: it is the
    // toolkit's.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return {};
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        const QString name = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                                 ? qEnvironmentVariable("WAYLAND_DISPLAY")
                                 : QStringLiteral("wayland-0");
        return QStringLiteral("cannot connect to the Wayland compositor %1 (WAYLAND_DISPLAY)")
            .arg(name);
    }
    wl_display_disconnect(display);
    return {};
}
