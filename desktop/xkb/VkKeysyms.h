#pragma once

#include <QtGlobal>

// The X keysym that stands for a Windows virtual key on this keyboard's
// unshifted level (letters as lower case); 0 when the key has no keysym here.
quint32 virtualKeyToKeysym(int virtualKey);

// The reverse: the virtual key of a keysym (either letter case); 0 when none.
int keysymToVirtualKey(quint32 keysym);
