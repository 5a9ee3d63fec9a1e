#include "HotkeyService.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <utility>

void HotkeyService::activateWindow(QWidget *window)
{
    const QString token = std::exchange(m_activationToken, QString());
    if (!window)
        return;
    QWidget *top = window->window();
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        // Qt's Wayland client activates with the token it finds here, and then
        // forgets it; elsewhere the variable would only leak to what we start.
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        // A window that is not active (minimized, behind another program's,
        // or just shown) cannot be raised: xdg-shell has no "unminimize",
        // and without the focus Qt asks for no activation. Mapped anew, as a
        // new toplevel, it is shown and given the focus by the compositor.
        // Not a dialog: hiding one that runs its own loop would end it.
        if (top->isVisible() && !top->isActiveWindow() && top->windowType() == Qt::Window) {
            top->hide();
            top->show();
            // No activation on top: without a token of the caller's Qt would
            // ask for one once the new window has the focus, and mutter
            // answers that activation by giving the focus back.
            if (token.isEmpty())
                return;
        }
    }
    top->raise();
    top->activateWindow();
}
