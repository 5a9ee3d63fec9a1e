#include "Collation.h"

namespace {

// The "C" locale has no linguistic collation of its own (QCollator compares
// code points there, putting every capital before every small letter). Its
// users get the common collation of English instead, which has the ordering
// properties the list promises.
QLocale collationLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

Collation::Collation() : Collation(QLocale()) {}

Collation::Collation(const QLocale &locale) : m_collator(collationLocale(locale))
{
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
}
