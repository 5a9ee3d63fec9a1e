#pragma once

#include <QtGlobal>

struct xkb_keymap;

// Look-ups in an XKB keymap shared by the backends that read one.
namespace KeymapLookup {
// The key that gives `keysym` in some group and level, the first group and the
// lowest level preferred; 0 when no key (up to keycode 255) gives it.
quint8 keycodeForKeysym(xkb_keymap *keymap, quint32 keysym);
// The keysym of a key in a group at a level (a key with fewer groups gives its
// first one, as the X server does); 0 when there is none.
quint32 keysymAt(xkb_keymap *keymap, quint8 keycode, quint32 group, quint32 level);
} // namespace KeymapLookup
