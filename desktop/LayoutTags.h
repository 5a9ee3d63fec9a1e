#pragma once

#include <QString>

// The three-letter language tag a layout list shows for an XKB layout code
// ("us" gives "ENU", "ru" "RUS"): the abbreviation Windows gives the language,
// so that a stored choice reads the same on every system. A code the table
// does not know gives its first three letters in upper case.
QString layoutLanguageTag(const QString &layoutCode);
