// The open hotkey and the keyboard layout for typing codes.
#include "Exec.h"

void TMainForm::wireDesktop() {}
void TMainForm::ApplyNewHotKeyClick() {}
void TMainForm::RegisterOpenHotKey(ShortCut) {}
void TMainForm::UnregisterOpenHotKey() {}
void TMainForm::HotKeyMessage() {}
void TMainForm::btnReFreshLayoutsLstClick() {}
void TMainForm::CombinationEnter() {}
void TMainForm::CombinationExit() {}
void TMainForm::AppMessage(quint32, quint32) {}
void TMainForm::loadHotKeySetting(const QString &) {}
void TMainForm::loadLayoutSetting(const QString &) {}
QString TMainForm::hotKeySettingForSave() const { return {}; }
QString TMainForm::layoutSettingForSave() { return {}; }
