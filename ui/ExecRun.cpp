// The Run command, the predefined codes and the countdown.
#include "Exec.h"

void TMainForm::wireRun() {}
void TMainForm::btnRunClick() {}
int TMainForm::RunPredefinedCombination(const QString &) { return 2; }
void TMainForm::LaunchFile(const QString &, const QString &) {}
void TMainForm::btnListPredefinedClick() {}
void TMainForm::ItemsListDblClick() {}
bool TMainForm::FormKeyDown(int &, QObject *) { return false; }
void TMainForm::Timer1Timer() {}
void TMainForm::Timer2Timer() {}
bool TMainForm::eventFilter(QObject *watched, QEvent *event) { return QWidget::eventFilter(watched, event); }
