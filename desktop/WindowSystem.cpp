/*
 * Chooses the toolkit platform from the environment before the application object exists, and
 * names the running one afterwards. A Wayland session is probed first and falls back to X only
 * when DISPLAY is set and its probe finds no problem; any other session is probed for X alone.
 * When nothing serves, the platform is empty and the problem says why.
 */
#include "WindowSystem.h"

#include <QGuiApplication>

namespace {

bool waylandSession()
{
    // An explicit type outranks the display variables: "x11" answers false even with
    // WAYLAND_DISPLAY set, while an unset type or "tty" leaves the answer to them.
    const QByteArray type = qgetenv("XDG_SESSION_TYPE");
    if (type == "wayland")
        return true;
    if (type == "x11")
        return false;
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_SOCKET");
}

QString neededSession(const QString &problem)
{
    return problem + QStringLiteral("; Tavolin needs a Wayland or X11 desktop session");
}

} // namespace

WindowSystemChoice chooseWindowSystem()
{
    // A platform chosen by hand is the toolkit's to judge.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return {};
    if (waylandSession()) {
        const QString wayland = waylandDisplayProblem();
        if (wayland.isEmpty())
            return {QByteArrayLiteral("wayland"), {}, {}};
        // Under XWayland the X display may still serve, with an X11 grab.
        if (qEnvironmentVariableIsSet("DISPLAY") && x11DisplayProblem().isEmpty())
            return {QByteArrayLiteral("xcb"),
                    {},
                    wayland + QStringLiteral("; running on the X display instead")};
        return {{}, neededSession(wayland), {}};
    }
    const QString x11 = x11DisplayProblem();
    if (x11.isEmpty())
        return {QByteArrayLiteral("xcb"), {}, {}};
    return {{}, neededSession(x11), {}};
}

WindowSystem runningWindowSystem()
{
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("xcb"))
        return WindowSystem::X11;
    if (name.startsWith(QLatin1String("wayland")))
        return WindowSystem::Wayland;
    return WindowSystem::Other;
}
