#include "DisplayProbe.h"

#include <xcb/xcb.h>

QString displayProblem()
{
    // A platform chosen by hand, or a Wayland session, is the toolkit's to judge.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("no graphical display found (DISPLAY is not set)");
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("cannot connect to the X display %1")
            .arg(QString::fromLocal8Bit(display));
    return {};
}
