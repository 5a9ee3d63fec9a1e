#pragma once

#include <QFont>

// The windows are laid out for a compact 11-pixel sans; the narrow families a
// desktop usually has come first, so every caption fits its place.
QFont windowFont(QFont base);
