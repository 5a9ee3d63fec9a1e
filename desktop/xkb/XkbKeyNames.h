#pragma once

#include "KeyNames.h"

class KeymapSource;

// Names a key as the keyboard's current group labels it: the character it
// types (upper case, as key caps show it), or its keysym's name.
class XkbKeyNames final : public KeyNames
{
public:
    explicit XkbKeyNames(const KeymapSource &keyboard) : m_keyboard(keyboard) {}
    QString keyName(int virtualKey) const override;
    int virtualKeyOfNativeKey(quint32 nativeScanCode) const override;

private:
    const KeymapSource &m_keyboard;
};
