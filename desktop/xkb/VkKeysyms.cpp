/*
 * Maps Windows virtual keys to X keysyms and back. Digits, letters, keypad digits and function
 * keys are computed from their position in a run, and the remaining keys come from a table. The
 * reverse direction has no table of its own: it tries virtual keys through the forward mapping, so
 * a key added there is known both ways. In both directions 0 means that there is no counterpart.
 */
#include "VkKeysyms.h"

#include "VirtualKeys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <utility>

namespace {

using namespace VirtualKey;

// Keypad operators map to the KP_ keysyms, which keeps them apart from the same characters on the
// main block: Add is KP_Add, while OemPlus is the key with "=" unshifted. A virtual key should
// appear once, as the search takes the first match.
constexpr std::pair<int, quint32> keysyms[] = {
    {Back, XKB_KEY_BackSpace},
    {Tab, XKB_KEY_Tab},
    {Clear, XKB_KEY_Clear},
    {Return, XKB_KEY_Return},
    {Pause, XKB_KEY_Pause},
    {Capital, XKB_KEY_Caps_Lock},
    {Escape, XKB_KEY_Escape},
    {Space, XKB_KEY_space},
    {Prior, XKB_KEY_Prior},
    {Next, XKB_KEY_Next},
    {End, XKB_KEY_End},
    {Home, XKB_KEY_Home},
    {Left, XKB_KEY_Left},
    {Up, XKB_KEY_Up},
    {Right, XKB_KEY_Right},
    {Down, XKB_KEY_Down},
    {Snapshot, XKB_KEY_Print},
    {Insert, XKB_KEY_Insert},
    {Delete, XKB_KEY_Delete},
    {Help, XKB_KEY_Help},
    {LWin, XKB_KEY_Super_L},
    {RWin, XKB_KEY_Super_R},
    {Apps, XKB_KEY_Menu},
    {Sleep, XKB_KEY_XF86Sleep},
    {Multiply, XKB_KEY_KP_Multiply},
    {Add, XKB_KEY_KP_Add},
    {Separator, XKB_KEY_KP_Separator},
    {Subtract, XKB_KEY_KP_Subtract},
    {Decimal, XKB_KEY_KP_Decimal},
    {Divide, XKB_KEY_KP_Divide},
    {NumLock, XKB_KEY_Num_Lock},
    {Scroll, XKB_KEY_Scroll_Lock},
    {0xA0, XKB_KEY_Shift_L},
    {0xA1, XKB_KEY_Shift_R},
    {0xA2, XKB_KEY_Control_L},
    {0xA3, XKB_KEY_Control_R},
    {0xA4, XKB_KEY_Alt_L},
    {0xA5, XKB_KEY_Alt_R},
    {BrowserBack, XKB_KEY_XF86Back},
    {BrowserForward, XKB_KEY_XF86Forward},
    {BrowserRefresh, XKB_KEY_XF86Refresh},
    {BrowserStop, XKB_KEY_XF86Stop},
    {BrowserSearch, XKB_KEY_XF86Search},
    {BrowserFavorites, XKB_KEY_XF86Favorites},
    {BrowserHome, XKB_KEY_XF86HomePage},
    {VolumeMute, XKB_KEY_XF86AudioMute},
    {VolumeDown, XKB_KEY_XF86AudioLowerVolume},
    {VolumeUp, XKB_KEY_XF86AudioRaiseVolume},
    {MediaNextTrack, XKB_KEY_XF86AudioNext},
    {MediaPrevTrack, XKB_KEY_XF86AudioPrev},
    {MediaStop, XKB_KEY_XF86AudioStop},
    {MediaPlayPause, XKB_KEY_XF86AudioPlay},
    {LaunchMail, XKB_KEY_XF86Mail},
    {LaunchApp2, XKB_KEY_XF86Calculator},
    {Oem1, XKB_KEY_semicolon},
    {OemPlus, XKB_KEY_equal},
    {OemComma, XKB_KEY_comma},
    {OemMinus, XKB_KEY_minus},
    {OemPeriod, XKB_KEY_period},
    {Oem2, XKB_KEY_slash},
    {Oem3, XKB_KEY_grave},
    {Oem4, XKB_KEY_bracketleft},
    {Oem5, XKB_KEY_backslash},
    {Oem6, XKB_KEY_bracketright},
    {Oem7, XKB_KEY_apostrophe},
    {Oem102, XKB_KEY_less},
};

} // namespace

// The runs work by offset because the keysyms are consecutive too: Digit0 + 3 gives XKB_KEY_3, and
// LetterA + 2 gives XKB_KEY_c. Values outside the runs and the table end at 0.
quint32 virtualKeyToKeysym(int vk)
{
    if (vk >= Digit0 && vk <= Digit0 + 9)
        return XKB_KEY_0 + quint32(vk - Digit0);
    if (vk >= LetterA && vk <= LetterA + 25)
        return XKB_KEY_a + quint32(vk - LetterA);
    if (vk >= Numpad0 && vk <= Numpad0 + 9)
        return XKB_KEY_KP_0 + quint32(vk - Numpad0);
    if (vk >= F1 && vk <= F24)
        return XKB_KEY_F1 + quint32(vk - F1);
    for (const auto &[key, sym] : keysyms) {
        if (key == vk)
            return sym;
    }
    return 0;
}

int keysymToVirtualKey(quint32 keysym)
{
    // Unmapped virtual keys also give 0 in the forward direction, so without this check keysym 0
    // would match the first of them.
    if (keysym == 0)
        return 0;
    // The forward mapping yields lower-case letters, so XKB_KEY_Q is moved to XKB_KEY_q before the
    // search.
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z)
        keysym += XKB_KEY_a - XKB_KEY_A;
    // If two virtual keys shared a keysym, the lower one would win.
    for (int vk = 1; vk <= 0xFF; ++vk) {
        if (virtualKeyToKeysym(vk) == keysym)
            return vk;
    }
    return 0;
}
