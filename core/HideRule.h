#pragma once

// Where the hide path puts the window, and whether the tray icon goes on.
struct HideOutcome
{
    bool toTaskbar = false; // minimized with its taskbar button, not hidden
    bool iconOn = false;
};

// The last steps of the hide path. The window hides and the icon goes on when
// "Show icon in system tray" is checked or no hotkey is configured. But a
// hidden window must stay reachable: with no tray to show the icon and no
// hotkey that opens the window, it is minimized to the taskbar instead.
//   showIconOption:   "Show icon in system tray"
//   hotkeyConfigured: a hotkey is set (not 0)
//   trayAvailable:    something on the desktop shows tray icons now
//   hotkeyWorks:      the hotkey is registered and "Open on hotkey" is on
constexpr HideOutcome decideHide(bool showIconOption, bool hotkeyConfigured, bool trayAvailable,
                                 bool hotkeyWorks)
{
    if (!trayAvailable && !hotkeyWorks)
        return {true, false};
    return {false, showIconOption || !hotkeyConfigured};
}
