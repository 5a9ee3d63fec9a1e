#include "XdgShell.h"

#include <QApplication>

XdgShell::XdgShell(Dialogs &dialogs) : m_dialogs(dialogs) {}

void XdgShell::open(const QString &, const QString &, ShowMode) {}

void XdgShell::beep() { QApplication::beep(); }
