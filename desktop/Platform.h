#pragma once

class Clock;
class Dialogs;
class HotkeyService;
class KeyNames;
class KeyboardLayouts;
class Shell;
class ShowFrame;
class TrayIcon;
class WindowParking;

// The desktop services the main window uses. main() fills it with the real
// backends; tests fill it with fakes. The bundle does not own the services.
struct Platform
{
    Shell &shell;
    Dialogs &dialogs;
    TrayIcon &tray;
    HotkeyService &hotkeys;
    KeyboardLayouts &layouts;
    KeyNames &keyNames;
    Clock &clock;
    WindowParking &parking;
    ShowFrame &showFrame;
    // False where the window system places windows itself and a client's own
    // position means nothing (Wayland): the window is then not centred by
    // us, and the position read from the settings is kept as it was read.
    bool placesWindows = true;
    // True where a minimized window cannot be asked back (Wayland: xdg-shell
    // has no "unminimize"): it is shown again as a new window.
    bool reshowsMinimizedAsNewWindow = false;
};
