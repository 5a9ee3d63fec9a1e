// Loading and saving the settings file, and the handlers that mark it.
#include "Exec.h"

void TMainForm::wireSettings() {}
void TMainForm::LoadIni() {}
bool TMainForm::SaveIni(QString *) { return true; }
void TMainForm::SetSettingsModified(bool value) { SettingsModified = value; }
void TMainForm::chbAutoLoadSwitchClick() {}
bool TMainForm::reportFailedSave(const QString &, bool) { return true; }
