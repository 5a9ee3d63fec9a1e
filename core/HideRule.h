#pragma once

// Where a hidden window waits, and whether the tray icon is on. A hidden
// window always keeps a way back that works now: a tray icon that a tray host
// shows, a hotkey that is registered and enabled, or its taskbar entry.
struct HideOutcome
{
    bool toTaskbar = false; // minimized with its taskbar entry, not hidden
    bool iconOn = false;    // the tray icon is switched on

    constexpr bool operator==(const HideOutcome &) const = default;
};

// What the rule looks at; each may change while the window is hidden, and the
// rule is then decided again.
struct ReachInputs
{
    bool showIconOption = false; // "Show icon in system tray"
    bool trayAvailable = false;  // something on the desktop shows tray icons now
    bool hotkeyWorks = false;    // a hotkey is registered now and "Open on hotkey" is on

    constexpr bool operator==(const ReachInputs &) const = default;
};

// With a working hotkey the window hides, its icon on as the option says.
// Without one the icon is the way back: it goes on where a tray host shows it,
// whatever the option; where none does, the window waits in the taskbar.
constexpr HideOutcome decideHide(const ReachInputs &in)
{
    if (in.hotkeyWorks)
        return {false, in.showIconOption};
    if (in.trayAvailable)
        return {false, true};
    return {true, false};
}
