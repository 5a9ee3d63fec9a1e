/*
 * Raises and activates the top-level window that holds the given widget.
 */
#include "HotkeyService.h"

#include <QWidget>

void HotkeyService::activateWindow(QWidget *window)
{
    if (!window)
        return;
    QWidget *top = window->window();
    top->raise();
    top->activateWindow();
}
