#pragma once

#include "ShortCut.h"

#include <QtGlobal>

// Windows virtual-key numbering, which the settings file keeps so that a
// stored hotkey means the same key on every system.
namespace VirtualKey {
inline constexpr int Back = 0x08;
inline constexpr int Tab = 0x09;
inline constexpr int Clear = 0x0C;
inline constexpr int Return = 0x0D;
inline constexpr int Pause = 0x13;
inline constexpr int Capital = 0x14;
inline constexpr int Escape = 0x1B;
inline constexpr int Space = 0x20;
inline constexpr int Prior = 0x21;
inline constexpr int Next = 0x22;
inline constexpr int End = 0x23;
inline constexpr int Home = 0x24;
inline constexpr int Left = 0x25;
inline constexpr int Up = 0x26;
inline constexpr int Right = 0x27;
inline constexpr int Down = 0x28;
inline constexpr int Snapshot = 0x2C;
inline constexpr int Insert = 0x2D;
inline constexpr int Delete = 0x2E;
inline constexpr int Help = 0x2F;
inline constexpr int Digit0 = 0x30;  // '0'..'9' are 0x30..0x39
inline constexpr int LetterA = 0x41; // 'A'..'Z' are 0x41..0x5A
inline constexpr int LWin = 0x5B;
inline constexpr int RWin = 0x5C;
inline constexpr int Apps = 0x5D;
inline constexpr int Sleep = 0x5F;
inline constexpr int Numpad0 = 0x60; // keypad digits 0x60..0x69
inline constexpr int Multiply = 0x6A;
inline constexpr int Add = 0x6B;
inline constexpr int Separator = 0x6C;
inline constexpr int Subtract = 0x6D;
inline constexpr int Decimal = 0x6E;
inline constexpr int Divide = 0x6F;
inline constexpr int F1 = 0x70; // F1..F24 are 0x70..0x87
inline constexpr int F24 = 0x87;
inline constexpr int NumLock = 0x90;
inline constexpr int Scroll = 0x91;
inline constexpr int BrowserBack = 0xA6;
inline constexpr int BrowserForward = 0xA7;
inline constexpr int BrowserRefresh = 0xA8;
inline constexpr int BrowserStop = 0xA9;
inline constexpr int BrowserSearch = 0xAA;
inline constexpr int BrowserFavorites = 0xAB;
inline constexpr int BrowserHome = 0xAC;
inline constexpr int VolumeMute = 0xAD;
inline constexpr int VolumeDown = 0xAE;
inline constexpr int VolumeUp = 0xAF;
inline constexpr int MediaNextTrack = 0xB0;
inline constexpr int MediaPrevTrack = 0xB1;
inline constexpr int MediaStop = 0xB2;
inline constexpr int MediaPlayPause = 0xB3;
inline constexpr int LaunchMail = 0xB4;
inline constexpr int LaunchApp2 = 0xB7; // the calculator key
inline constexpr int Oem1 = 0xBA;       // ';' on a US keyboard
inline constexpr int OemPlus = 0xBB;    // '='
inline constexpr int OemComma = 0xBC;   // ','
inline constexpr int OemMinus = 0xBD;   // '-'
inline constexpr int OemPeriod = 0xBE;  // '.'
inline constexpr int Oem2 = 0xBF;       // '/'
inline constexpr int Oem3 = 0xC0;       // '`'
inline constexpr int Oem4 = 0xDB;       // '['
inline constexpr int Oem5 = 0xDC;       // '\'
inline constexpr int Oem6 = 0xDD;       // ']'
inline constexpr int Oem7 = 0xDE;       // '\''
inline constexpr int Oem102 = 0xE2;     // the extra '<>' key of ISO keyboards
} // namespace VirtualKey

// What a registration of a ShortCut asks of the system: the key code (the
// value without its flag bits) and the MOD_* bits.
struct HotKeyCode
{
    quint16 key = 0;
    quint32 modifiers = 0;
    friend bool operator==(const HotKeyCode &, const HotKeyCode &) = default;
};

namespace HotKeyModifier {
inline constexpr quint32 Alt = 1;
inline constexpr quint32 Control = 2;
inline constexpr quint32 Shift = 4;
inline constexpr quint32 Win = 8;
} // namespace HotKeyModifier

HotKeyCode ShortCutToHotKeyModifiers(ShortCut value, bool withWinKey);

// The virtual key of a Qt key code (Qt::Key), 0 when it has none. With
// `keypad` (Qt::KeypadModifier was set) digits and operators are the keypad's.
// Shifted symbols of a US keyboard ('!', ':' ...) give their key's code, since
// Qt reports the symbol a key produced, not the key.
int QtKeyToVirtualKey(int qtKey, bool keypad);

// True for the keys that only modify others (Shift, Ctrl, Alt, Meta, AltGr ...).
bool IsQtModifierKey(int qtKey);
