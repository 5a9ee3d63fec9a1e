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

bool weighsLess(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('\'');
}

QString withoutLightSigns(const QString &text)
{
    QString word;
    word.reserve(text.size());
    for (const QChar c : text) {
        if (!weighsLess(c))
            word.append(c);
    }
    return word;
}

} // namespace

// A plain loop: quick also in a build without optimisation.
bool Collation::hasLightSigns(const QString &text)
{
    const char16_t *c = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = c + text.size();
    for (; c != end; ++c) {
        if (*c == u'-' || *c == u'\'')
            return true;
    }
    return false;
}

Collation::Collation() : Collation(QLocale()) {}

Collation::Collation(const QLocale &locale) : m_collator(collationLocale(locale))
{
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
}

int Collation::compare(const QString &a, const QString &b) const
{
    if (!hasLightSigns(a) && !hasLightSigns(b))
        return m_collator.compare(a, b);
    if (const int r = m_collator.compare(withoutLightSigns(a), withoutLightSigns(b)); r != 0)
        return r;
    return m_collator.compare(a, b);
}

Collation::SortKey Collation::sortKey(const QString &text) const
{
    QCollatorSortKey whole = m_collator.sortKey(text);
    if (!hasLightSigns(text))
        return SortKey(whole, whole, false);
    return SortKey(m_collator.sortKey(withoutLightSigns(text)), std::move(whole), true);
}

int Collation::SortKey::compare(const SortKey &other) const
{
    const int r = m_word.compare(other.m_word);
    // Without hyphens and apostrophes on either side the word is the whole text.
    if (r != 0 || (!m_light && !other.m_light))
        return r;
    return m_whole.compare(other.m_whole);
}
