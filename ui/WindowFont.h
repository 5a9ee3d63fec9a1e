#pragma once

#include <QFont>

class QString;

// The windows are laid out for a compact 11-pixel sans; the narrow families a
// desktop usually has come first, so every caption fits its place.
QFont windowFont(QFont base);

// The font that shows `text` within `width` pixels: `font` itself when the
// text fits, else the same face with its letters drawn a little closer, and
// only where that is not enough a narrower, smaller face (down to what is
// still readable). Worked out from the metrics of `font` and of at most one
// other font, so that no face is loaded on trial.
QFont fittingFont(QFont font, const QString &text, int width);
