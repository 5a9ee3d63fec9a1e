#pragma once

#include <QString>

#include <optional>

// The way back to a window that started hidden, and what the start says of
// it: where to find the program, once, at the first start and whenever that
// way has changed since the last start that said it.
struct WayBack
{
    bool trayIcon = false; // its icon is in a tray that shows it
    QString hotkey;        // the combination that opens it; empty: none works
    bool taskbar = false;  // minimized: the taskbar (or the overview) has it

    // A short word for each way, to compare one start with the next:
    // "tray", "hotkey Ctrl+Alt+Q", "taskbar", joined by ", ".
    QString key() const;
    // The sentence the user is told.
    QString text() const;
};

// Whether the start says where the program went. firstStart: there was no
// settings file yet; previous: the key the last start recorded, if any.
bool shouldTellWayBack(bool firstStart, const std::optional<QString> &previous,
                       const QString &current);
