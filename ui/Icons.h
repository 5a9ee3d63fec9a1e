#pragma once

#include <QIcon>

// The program's own pictures, compiled in as resources (ui/icons/*.xpm, 16 colours).
// The button pictures carry a greyed picture for their disabled state.
namespace Icons {
QIcon program();  // 32 x 32: the window, the tray and the desktop entry
QIcon folder();   // 16 x 16: the browse button of the file to start
QIcon apply();    // 16 x 16: the button that applies a new hotkey
QIcon keyboard(); // 16 x 16: the button that refreshes the layout list
} // namespace Icons
