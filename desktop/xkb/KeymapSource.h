#pragma once

#include <QtGlobal>

// An XKB keymap as the window system gives it, and the group in force: what
// key names are read from, whoever the keymap comes from (the X server, a
// Wayland compositor).
class KeymapSource
{
public:
    virtual ~KeymapSource() = default;
    // The key that gives `keysym` in some group and level, the first group
    // and the lowest level preferred; 0 when no key gives it.
    virtual quint8 keycodeForKeysym(quint32 keysym) const = 0;
    // The keysym of a key in a group at a level; 0 when there is none.
    virtual quint32 keysymAt(quint8 keycode, quint32 group, quint32 level) const = 0;
    virtual quint32 groupCount() const = 0;
    virtual quint32 currentGroup() const = 0;
};
