#pragma once

#include "HotkeyService.h"
#include "KeyNames.h"
#include "KeyboardLayouts.h"

// Backends for a session without an X server: they say plainly that the
// service is not there, and do nothing.
class NullHotkeyService final : public HotkeyService
{
public:
    using HotkeyService::HotkeyService;
    bool isAvailable() const override { return false; }
    int addAtom(const QString &) override { return 0; }
    void deleteAtom(int) override {}
    Result registerHotKey(int, quint32, quint32) override { return Result::Unavailable; }
    void unregisterHotKey(int) override {}
};

class NullKeyboardLayouts final : public KeyboardLayouts
{
public:
    using KeyboardLayouts::KeyboardLayouts;
    bool isAvailable() const override { return false; }
    QList<Entry> installedLayouts() override { return {}; }
    quint32 currentLayout() override { return 0; }
    bool activate(quint32) override { return false; }
};

class NullKeyNames final : public KeyNames
{
public:
    QString keyName(int) const override { return {}; }
};
