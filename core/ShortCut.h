#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// A key combination in the portable form the settings file stores: a Windows
// virtual-key code in the low byte plus modifier flags. 0 means "none".
using ShortCut = quint16;

namespace ShortCutFlag {
inline constexpr ShortCut Shift = 0x2000;
inline constexpr ShortCut Ctrl = 0x4000;
inline constexpr ShortCut Alt = 0x8000;
inline constexpr ShortCut All = Shift | Ctrl | Alt;
} // namespace ShortCutFlag

// Gives the name the current keyboard layout shows for a virtual-key code that
// has no fixed name; an empty text when the key does not exist.
using KeyNameFn = std::function<QString(int virtualKey)>;

// "Shift+Ctrl+Alt+<name>"; empty when the key has no name (so 0 gives "").
QString FormatShortCutText(ShortCut value, const KeyNameFn &layoutKeyName);

// The reverse of FormatShortCutText; 0 for a text that names no key.
ShortCut ParseShortCutText(const QString &text, const KeyNameFn &layoutKeyName);

// The name of one key code without prefixes; only the low byte counts.
QString ShortCutKeyName(int code, const KeyNameFn &layoutKeyName);
