#include "NullDesktop.h"

#include <QWidget>

void NullHotkeyService::activateWindow(QWidget *window)
{
    if (!window)
        return;
    window->raise();
    window->activateWindow();
}
