#include "WindowFont.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Letters drawn up to this much closer (in pixels) still read as the face
// they are: the same font, no other face loaded.
constexpr qreal MaxTightening = 0.5;
// The narrowest stretch and the smallest size a caption is drawn in.
constexpr int MinStretch = 80;
constexpr int MinPixelSize = 8;

// Closes the gap between the text's width in `font` and `width` by drawing
// its letters closer, by no more than `limit` pixels each. The advance of a
// text grows by the letter spacing once per character: exact, with no
// trial.
QFont tightened(QFont font, const QString &text, qreal width, qreal limit)
{
    if (QFontMetrics(font).horizontalAdvance(text) <= width)
        return font;
    const qreal needed = QFontMetricsF(font).horizontalAdvance(text);
    const qreal spacing = std::max(-limit, (width - needed) / qreal(text.size()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

QFont windowFont(QFont base)
{
    base.setFamilies(QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                 QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    base.setPixelSize(11);
    return base;
}

QFont fittingFont(QFont font, const QString &text, int width)
{
    // Whole pixels, as the widgets lay the text out.
    if (QFontMetrics(font).horizontalAdvance(text) <= width || text.isEmpty() ||
        font.pixelSize() <= 0)
        return font;
    const qreal needed = QFontMetricsF(font).horizontalAdvance(text);
    // A little too wide: the same face, its letters closer.
    if (needed - width <= MaxTightening * text.size())
        return tightened(font, text, width, MaxTightening);
    // Else the narrowest stretch, and the size that the width scales to from
    // it (a text's width grows with both); what rounding leaves over is
    // closed by the letters.
    const qreal scale = width / needed;
    const int stretch = std::max(MinStretch, int(std::floor(scale * 100)));
    const int size = std::clamp(int(std::floor(font.pixelSize() * scale * 100 / stretch)),
                                MinPixelSize, font.pixelSize());
    font.setStretch(stretch);
    font.setPixelSize(size);
    return tightened(font, text, width, size * MaxTightening / 11);
}
