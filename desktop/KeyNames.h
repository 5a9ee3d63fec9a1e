#pragma once

#include <QString>

// The label the current keyboard layout gives a key (by virtual-key code).
class KeyNames
{
public:
    virtual ~KeyNames() = default;
    virtual QString keyName(int virtualKey) const = 0; // empty when no such key
    // The virtual key of a key given by the window system's own code for it
    // (an X keycode), found through the first layout that gives it one, so that
    // Ctrl+Q is Ctrl+Q while a Cyrillic layout is in force. 0 when unknown.
    virtual int virtualKeyOfNativeKey(quint32 nativeScanCode) const
    {
        Q_UNUSED(nativeScanCode);
        return 0;
    }
};
