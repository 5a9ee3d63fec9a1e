/*
 * Makes two translations around the Windows key numbering: a stored ShortCut into the key and
 * modifier bits of a hotkey registration, and a Qt key code into a virtual key. The second
 * computes digits, letters and function keys from their ranges and looks the rest up in two
 * tables, with the keypad's meaning tried first. Everything here is a pure function over constant
 * tables.
 */
#include "VirtualKeys.h"

#include <QtCore/qnamespace.h>

#include <utility>

// The two sets of bits have different values and order, so each flag is translated by itself:
// Shift 0x2000 becomes 4, Ctrl 0x4000 becomes 2 and Alt 0x8000 becomes 1. For 0x6041 the key is
// 0x41 and the modifiers are 6.
HotKeyCode ShortCutToHotKeyModifiers(ShortCut value, bool withWinKey)
{
    HotKeyCode code;
    // Clears just the three flag bits, so a code above 255, which ParseShortCutText can return,
    // keeps its 0x100 bit.
    code.key = static_cast<quint16>(value & ~ShortCutFlag::All);
    if (value & ShortCutFlag::Shift)
        code.modifiers |= HotKeyModifier::Shift;
    if (value & ShortCutFlag::Ctrl)
        code.modifiers |= HotKeyModifier::Control;
    if (value & ShortCutFlag::Alt)
        code.modifiers |= HotKeyModifier::Alt;
    // A ShortCut has no bit for the Windows key, so it comes as a separate argument.
    if (withWinKey)
        code.modifiers |= HotKeyModifier::Win;
    return code;
}

namespace {

using namespace VirtualKey;

// Keys whose virtual key does not depend on the keypad flag.
constexpr std::pair<int, int> fixedKeys[] = {
    {Qt::Key_Backspace, Back},
    {Qt::Key_Tab, Tab},
    {Qt::Key_Backtab, Tab}, // Shift+Tab
    {Qt::Key_Clear, Clear},
    {Qt::Key_Return, Return},
    {Qt::Key_Enter, Return},
    {Qt::Key_Pause, Pause},
    {Qt::Key_CapsLock, Capital},
    {Qt::Key_Escape, Escape},
    {Qt::Key_Space, Space},
    {Qt::Key_PageUp, Prior},
    {Qt::Key_PageDown, Next},
    {Qt::Key_End, End},
    {Qt::Key_Home, Home},
    {Qt::Key_Left, Left},
    {Qt::Key_Up, Up},
    {Qt::Key_Right, Right},
    {Qt::Key_Down, Down},
    {Qt::Key_Print, Snapshot},
    {Qt::Key_SysReq, Snapshot},
    {Qt::Key_Insert, Insert},
    {Qt::Key_Delete, Delete},
    {Qt::Key_Help, Help},
    {Qt::Key_Menu, Apps},
    {Qt::Key_Sleep, Sleep},
    {Qt::Key_NumLock, NumLock},
    {Qt::Key_ScrollLock, Scroll},
    {Qt::Key_Back, BrowserBack},
    {Qt::Key_Forward, BrowserForward},
    {Qt::Key_Refresh, BrowserRefresh},
    {Qt::Key_Stop, BrowserStop},
    {Qt::Key_Search, BrowserSearch},
    {Qt::Key_Favorites, BrowserFavorites},
    {Qt::Key_HomePage, BrowserHome},
    {Qt::Key_VolumeMute, VolumeMute},
    {Qt::Key_VolumeDown, VolumeDown},
    {Qt::Key_VolumeUp, VolumeUp},
    {Qt::Key_MediaNext, MediaNextTrack},
    {Qt::Key_MediaPrevious, MediaPrevTrack},
    {Qt::Key_MediaStop, MediaStop},
    {Qt::Key_MediaPlay, MediaPlayPause},
    {Qt::Key_MediaTogglePlayPause, MediaPlayPause},
    {Qt::Key_LaunchMail, LaunchMail},
    {Qt::Key_Calculator, LaunchApp2},
    // punctuation, unshifted and shifted as on a US keyboard
    {Qt::Key_Semicolon, Oem1},
    {Qt::Key_Colon, Oem1},
    {Qt::Key_Equal, OemPlus},
    {Qt::Key_Comma, OemComma},
    {Qt::Key_Less, OemComma},
    {Qt::Key_Minus, OemMinus},
    {Qt::Key_Underscore, OemMinus},
    {Qt::Key_Period, OemPeriod},
    {Qt::Key_Greater, OemPeriod},
    {Qt::Key_Slash, Oem2},
    {Qt::Key_Question, Oem2},
    {Qt::Key_QuoteLeft, Oem3},
    {Qt::Key_AsciiTilde, Oem3},
    {Qt::Key_BracketLeft, Oem4},
    {Qt::Key_BraceLeft, Oem4},
    {Qt::Key_Backslash, Oem5},
    {Qt::Key_Bar, Oem5},
    {Qt::Key_BracketRight, Oem6},
    {Qt::Key_BraceRight, Oem6},
    {Qt::Key_Apostrophe, Oem7},
    {Qt::Key_QuoteDbl, Oem7},
    // shifted digits of a US keyboard
    {Qt::Key_Exclam, Digit0 + 1},
    {Qt::Key_At, Digit0 + 2},
    {Qt::Key_NumberSign, Digit0 + 3},
    {Qt::Key_Dollar, Digit0 + 4},
    {Qt::Key_Percent, Digit0 + 5},
    {Qt::Key_AsciiCircum, Digit0 + 6},
    {Qt::Key_Ampersand, Digit0 + 7},
    {Qt::Key_Asterisk, Digit0 + 8},
    {Qt::Key_ParenLeft, Digit0 + 9},
    {Qt::Key_ParenRight, Digit0 + 0},
};

// What the keypad's keys give with Qt::KeypadModifier.
constexpr std::pair<int, int> keypadKeys[] = {
    {Qt::Key_Asterisk, Multiply}, {Qt::Key_Plus, Add},        {Qt::Key_Minus, Subtract},
    {Qt::Key_Period, Decimal},    {Qt::Key_Comma, Separator}, {Qt::Key_Slash, Divide},
    {Qt::Key_Enter, Return},
};

// A template because the tables are arrays of different lengths. The first match wins, and 0 can
// stand for "not found" since no row maps to 0.
template<typename Table> int lookUp(const Table &table, int qtKey)
{
    for (const auto &[key, vk] : table) {
        if (key == qtKey)
            return vk;
    }
    return 0;
}

} // namespace

int QtKeyToVirtualKey(int qtKey, bool keypad)
{
    // Has to come before the general rules, which would take the same Qt codes for main keys: '5'
    // is 0x65 here but 0x35 below, and '*' is Multiply here but the 8 key in fixedKeys.
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return Numpad0 + (qtKey - Qt::Key_0);
        if (const int vk = lookUp(keypadKeys, qtKey))
            return vk;
        // With NumLock off the keypad's digit keys move the cursor; they are
        // the same virtual keys as the main cursor block, as on Windows.
    }
    // The offsets work because Qt and Windows both number digits, letters and F1 to F24 without
    // gaps: Key_F5 is four past Key_F1 and gives 0x74.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return Digit0 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return LetterA + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return F1 + (qtKey - Qt::Key_F1);
    // fixedKeys has no row for plus, so this test supplies it; the keypad's plus has already
    // returned Add.
    if (qtKey == Qt::Key_Plus)
        return OemPlus; // Shift+'=' on a US keyboard
    return lookUp(fixedKeys, qtKey);
}

// QtKeyToVirtualKey gives 0 for these keys as it does for unknown ones, so this test is what tells
// the two apart. Caps Lock, Num Lock and Scroll Lock are not counted as modifiers: they have
// virtual keys of their own in fixedKeys.
bool IsQtModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}
