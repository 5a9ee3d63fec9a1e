#include "AboutUnit.h"

#include "Shell.h"

TAboutBox::TAboutBox(Shell &shell, QWidget *parent) : QDialog(parent), m_shell(shell)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
}

void TAboutBox::Label1Click() {}
void TAboutBox::Label2Click() {}
