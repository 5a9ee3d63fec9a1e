#pragma once

class Clock;
class Dialogs;
class HotkeyService;
class KeyNames;
class KeyboardLayouts;
class Shell;
class TrayIcon;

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
};
