#pragma once

#include <QString>

// A combination in the text form desktops exchange shortcuts in: the
// modifiers CTRL, ALT, SHIFT and LOGO, then the xkbcommon name of the key's
// unshifted keysym, joined by "+" ("CTRL+ALT+q", "SHIFT+F12"). Modifiers are
// HotkeyService's MOD_* bits, the key a Windows virtual-key code. Empty when
// the key has no keysym.
QString portalTrigger(quint32 modifiers, quint32 virtualKey);
