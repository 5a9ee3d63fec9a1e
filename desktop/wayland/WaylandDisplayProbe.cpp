#include "WindowSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>

#include <wayland-client-core.h>

namespace {

// The toolkit's Wayland platform plugin, looked for where the toolkit looks.
// The names are compared as they come: a wildcard filter would compile a
// regular expression at every start.
bool haveWaylandPlugin()
{
    const QStringList paths = QCoreApplication::libraryPaths();
    for (const QString &path : paths) {
        QDirIterator platforms(path + QStringLiteral("/platforms"), QDir::Files);
        while (platforms.hasNext()) {
            const QString name = platforms.nextFileInfo().fileName();
            if (name.startsWith(QLatin1String("libqwayland-")) &&
                name.endsWith(QLatin1String(".so")))
                return true;
        }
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
