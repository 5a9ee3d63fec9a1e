/*
 * Replaces the family list, tried in order, and the size; base's weight and slant stay.
 */
#include "WindowFont.h"

#include <QStringList>

QFont windowFont(QFont base)
{
    base.setFamilies(QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                 QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    base.setPixelSize(11);
    return base;
}
