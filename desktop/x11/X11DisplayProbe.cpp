/*
 * Opens a connection to the X display named by DISPLAY and closes it at once, returning an empty
 * string when that worked and a message otherwise.
 */
#include "WindowSystem.h"

#include <xcb/xcb.h>

QString x11DisplayProblem()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("no graphical display found (DISPLAY is not set)");
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    // A failed xcb_connect still returns an object, which has to be released this way too.
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("cannot connect to the X display %1")
            .arg(QString::fromLocal8Bit(display));
    return {};
}
