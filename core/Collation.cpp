#include "Collation.h"

#include <algorithm>
#include <array>
#include <string_view>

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

// Languages whose collation adds nothing to the common one for printable
// ASCII: no contractions of Latin letters ("ch" in Czech, "aa" in Danish),
// no letters moved (Lithuanian "y", Estonian "z", Turkish "I"), no capitals
// first. The unit test checks each against the collator.
constexpr QLocale::Language TableLanguages[] = {
    QLocale::English,    QLocale::German, QLocale::French, QLocale::Italian, QLocale::Spanish,
    QLocale::Portuguese, QLocale::Dutch,  QLocale::Polish, QLocale::Russian, QLocale::Ukrainian,
};

// The printable ASCII characters in the order of the common collation's
// primary weights; a small letter and its capital share one.
constexpr std::string_view PrimaryOrder = " _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$0123456789"
                                          "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ";

constexpr char16_t FirstTableChar = 0x20;
constexpr char16_t LastTableChar = 0x7e;

struct Weights
{
    // 0 is below every weight: it ends a level of a key.
    std::array<unsigned char, LastTableChar - FirstTableChar + 1> primary{};
    // Tertiary: a capital weighs more than a small letter and every other sign.
    std::array<unsigned char, LastTableChar - FirstTableChar + 1> tertiary{};
};

constexpr Weights makeWeights()
{
    Weights w;
    unsigned char next = 1;
    for (std::size_t i = 0; i < PrimaryOrder.size(); ++i) {
        const char c = PrimaryOrder[i];
        const bool capital = c >= 'A' && c <= 'Z';
        if (!capital)
            ++next;
        w.primary[std::size_t(c - FirstTableChar)] = next;
        w.tertiary[std::size_t(c - FirstTableChar)] = capital ? 2 : 1;
    }
    return w;
}

constexpr Weights TableWeights = makeWeights();
static_assert(PrimaryOrder.size() == LastTableChar - FirstTableChar + 1,
              "every printable ASCII character has its weight");

bool inTable(const QString &text)
{
    const char16_t *c = reinterpret_cast<const char16_t *>(text.constData());
    return std::all_of(c, c + text.size(),
                       [](char16_t u) { return u >= FirstTableChar && u <= LastTableChar; });
}

// The comparison of two texts of the table at one level: weight by weight,
// a text that ends first going first.
int compareLevel(const QString &a, const QString &b,
                 const std::array<unsigned char, LastTableChar - FirstTableChar + 1> &level)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *x = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *y = reinterpret_cast<const char16_t *>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const int wx = level[std::size_t(x[i] - FirstTableChar)];
        const int wy = level[std::size_t(y[i] - FirstTableChar)];
        if (wx != wy)
            return wx - wy;
    }
    return int(a.size() > n) - int(b.size() > n);
}

int tableCompare(const QString &a, const QString &b)
{
    if (const int r = compareLevel(a, b, TableWeights.primary); r != 0)
        return r;
    // Equal first weights: the same letters and signs, so the same length.
    return compareLevel(a, b, TableWeights.tertiary);
}

// The key whose bytes compare as tableCompare() does: the first weights, a 0,
// the case weights, a 0. No key is the beginning of another.
void appendTableKey(QByteArray &key, const QString &text)
{
    for (const QChar c : text)
        key.append(char(TableWeights.primary[std::size_t(c.unicode() - FirstTableChar)]));
    key.append('\0');
    for (const QChar c : text)
        key.append(char(TableWeights.tertiary[std::size_t(c.unicode() - FirstTableChar)]));
    key.append('\0');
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

Collation::Collation(const QLocale &locale)
    : m_locale(collationLocale(locale)),
      m_tableApplies(std::find(std::begin(TableLanguages), std::end(TableLanguages),
                               m_locale.language()) != std::end(TableLanguages))
{}

Collation Collation::withoutTable(const QLocale &locale)
{
    Collation collation(locale);
    collation.m_tableApplies = false;
    return collation;
}

QCollator &Collation::collator() const
{
    if (!m_collator) {
        m_collator.emplace(m_locale);
        m_collator->setCaseSensitivity(Qt::CaseSensitive);
    }
    return *m_collator;
}

bool Collation::ordersByTable(const QString &text) const
{
    return m_tableApplies && inTable(text);
}

int Collation::collatorCompare(const QString &a, const QString &b) const
{
    if (ordersByTable(a) && ordersByTable(b))
        return tableCompare(a, b);
    return collator().compare(a, b);
}

int Collation::compare(const QString &a, const QString &b) const
{
    if (!hasLightSigns(a) && !hasLightSigns(b))
        return collatorCompare(a, b);
    if (const int r = collatorCompare(withoutLightSigns(a), withoutLightSigns(b)); r != 0)
        return r;
    return collatorCompare(a, b);
}

Collation::SortKey Collation::sortKey(const QString &text, bool byTable) const
{
    Q_ASSERT(!byTable || ordersByTable(text));
    if (byTable) {
        QByteArray key;
        key.reserve(4 * text.size() + 4);
        appendTableKey(key, hasLightSigns(text) ? withoutLightSigns(text) : text);
        appendTableKey(key, text);
        return SortKey(std::move(key));
    }
    QCollatorSortKey whole = collator().sortKey(text);
    if (!hasLightSigns(text))
        return SortKey(whole, whole, false);
    return SortKey(collator().sortKey(withoutLightSigns(text)), std::move(whole), true);
}

int Collation::SortKey::compare(const SortKey &other) const
{
    Q_ASSERT(bool(m_word) == bool(other.m_word));
    if (!m_word)
        return m_table.compare(other.m_table);
    const int r = m_word->compare(*other.m_word);
    // Without hyphens and apostrophes on either side the word is the whole text.
    if (r != 0 || (!m_light && !other.m_light))
        return r;
    return m_whole->compare(*other.m_whole);
}

Collation::PlainKey Collation::plainSortKey(const QString &text, bool byTable) const
{
    Q_ASSERT(!byTable || ordersByTable(text));
    if (byTable) {
        QByteArray key;
        key.reserve(2 * text.size() + 2);
        appendTableKey(key, text);
        return PlainKey(std::move(key));
    }
    return PlainKey(collator().sortKey(text));
}

int Collation::PlainKey::compare(const PlainKey &other) const
{
    Q_ASSERT(bool(m_key) == bool(other.m_key));
    if (!m_key)
        return m_table.compare(other.m_table);
    return m_key->compare(*other.m_key);
}
