// Start-up, visibility, tray and close rules of the main window.
#include "Exec.h"

#include "AboutUnit.h"
#include "TrayIcon.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

void TMainForm::wireWindow()
{
    connect(btnExit, &QPushButton::clicked, this, &TMainForm::btnExitClick);
}

void TMainForm::FormCreate()
{
    LoadIni();
    StartLeft = x();
    StartTop = y();
}

void TMainForm::startUpHidden() {}
void TMainForm::FormActivate() {}
void TMainForm::FormCloseQuery(bool &) {}
void TMainForm::FormDeactivate() {}
void TMainForm::AppDeactivate() {}
void TMainForm::Open1Click() {}
void TMainForm::RxTrayIcon1Click() { Open1Click(); }
void TMainForm::btnAboutClick() {}
void TMainForm::btnExitClick()
{
    ExitRequested = true;
    closeMainForm();
}
void TMainForm::TerminateTavolin1Click() {}
void TMainForm::QueryEndSessionMessage() {}
void TMainForm::Label9Click() {}
void TMainForm::minimizeApplication() {}
void TMainForm::hideApplication() { hide(); }
void TMainForm::showApplicationNormally() { showNormal(); }
void TMainForm::showAndFront() {}
bool TMainForm::isApplicationMinimized() const { return isMinimized(); }
bool TMainForm::closeMainForm() { return close(); }

void TMainForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose) {
        event->accept();
        QCoreApplication::quit();
    }
    else
        event->ignore();
}

void TMainForm::changeEvent(QEvent *event) { QWidget::changeEvent(event); }
void TMainForm::showEvent(QShowEvent *event) { QWidget::showEvent(event); }
