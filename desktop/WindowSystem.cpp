#include "WindowSystem.h"

#include <QGuiApplication>
#include <QOpenGLContext>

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

constexpr char BufferIntegration[] = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";

// The Wayland plugin knows no name for its shared-memory buffers: any name
// that is not one of its buffer plugins gives them, with two warnings that
// say so. We choose them on purpose; the warnings would only alarm.
constexpr char NoBufferPlugin[] = "none";
QtMessageHandler forwardedMessages = nullptr;

void dropBufferPluginWarnings(QtMsgType type, const QMessageLogContext &context,
                              const QString &text)
{
    if (type == QtWarningMsg && context.category &&
        qstrcmp(context.category, "qt.qpa.wayland") == 0 &&
        (text.startsWith(QLatin1String("Failed to load client buffer integration")) ||
         text.startsWith(QLatin1String("Available client buffer integrations"))))
        return;
    if (forwardedMessages)
        forwardedMessages(type, context, text);
}

} // namespace

bool useSharedMemoryBuffersOnWayland()
{
    // "wayland-egl" and the like name their buffers themselves.
    if (QGuiApplication::platformName() != QLatin1String("wayland") ||
        qEnvironmentVariableIsSet(BufferIntegration))
        return false;
    // The plugin reads the name once, the first time anything asks for its
    // buffer integration (a window made, an OpenGL capability asked), and
    // keeps what it chose: ask at once, then take the name away again.
    qputenv(BufferIntegration, NoBufferPlugin);
    forwardedMessages = qInstallMessageHandler(dropBufferPluginWarnings);
    QOpenGLContext::supportsThreadedOpenGL();
    qInstallMessageHandler(forwardedMessages);
    qunsetenv(BufferIntegration);
    return true;
}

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
