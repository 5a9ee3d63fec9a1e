#pragma once

#include <QString>

// The three-letter language tag shown for an XKB layout code ("us" -> "ENU",
// "ru" -> "RUS"): the abbreviations Windows gives the languages, so that a
// stored choice reads the same on both systems. Else the code upper-cased.
QString xkbLanguageTag(const QString &layoutCode);
