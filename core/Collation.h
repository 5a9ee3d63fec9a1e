#pragma once

#include <QByteArray>
#include <QCollator>
#include <QLocale>
#include <QString>

#include <optional>
#include <utility>

// The order of texts in the catalogue list: the linguistic, case-sensitive
// collation of the user's locale. Letters are ordered alphabetically before
// their case is looked at, so case decides only between texts that are
// otherwise equal ("b", "A", "a" stand as "a", "A", "b"). It is a word sort:
// hyphens and apostrophes weigh less than every other character, so "co-op"
// stands by "coop" (between "cook" and "cop"); they only decide between texts
// that are equal without them.
//
// Texts of printable ASCII alone, in a locale whose collation orders them as
// the common (root) collation does, are ordered by a table of that
// collation's weights: the collator (ICU, which loads megabytes of data) is
// made only when a text outside the table has to be compared. Both ways give
// the same order.
class Collation
{
public:
    // The default locale (QLocale()).
    Collation();
    explicit Collation(const QLocale &locale);
    // The same order, every text compared by the collator: what the table is
    // checked against.
    static Collation withoutTable(const QLocale &locale);

    // Negative, 0 or positive, as a goes before, with or after b.
    int compare(const QString &a, const QString &b) const;
    // -1, 0 or 1.
    int order(const QString &a, const QString &b) const
    {
        const int r = compare(a, b);
        return (r > 0) - (r < 0);
    }

    // Whether this text is ordered by the table (see above), without the
    // collator.
    bool ordersByTable(const QString &text) const;

    // A key whose comparison gives the order of compare(): for sorting many
    // texts, each measured once. Keys are made either all by the table or
    // all by the collator (byTable: every text of the sort is one that
    // ordersByTable()); keys of the two kinds do not compare.
    class SortKey
    {
    public:
        int compare(const SortKey &other) const;

    private:
        friend class Collation;
        explicit SortKey(QByteArray table) : m_table(std::move(table)) {}
        SortKey(QCollatorSortKey word, QCollatorSortKey whole, bool light)
            : m_word(std::move(word)), m_whole(std::move(whole)), m_light(light)
        {}
        QByteArray m_table;                     // by the table: the word's weights, then the text's
        std::optional<QCollatorSortKey> m_word; // without hyphens and apostrophes
        std::optional<QCollatorSortKey> m_whole; // the text as it is: the tie-break
        bool m_light = false;                    // the text has hyphens or apostrophes
    };
    SortKey sortKey(const QString &text, bool byTable = false) const;

    // The key of a text without hyphens and apostrophes: a quicker sort when
    // no text of a column has them (same rule of kinds as SortKey).
    class PlainKey
    {
    public:
        int compare(const PlainKey &other) const;

    private:
        friend class Collation;
        explicit PlainKey(QByteArray table) : m_table(std::move(table)) {}
        explicit PlainKey(QCollatorSortKey key) : m_key(std::move(key)) {}
        QByteArray m_table;
        std::optional<QCollatorSortKey> m_key;
    };
    PlainKey plainSortKey(const QString &text, bool byTable = false) const;

    // Texts without hyphens and apostrophes are ordered by their plain keys.
    static bool hasLightSigns(const QString &text);

    QLocale locale() const { return m_locale; }

private:
    QCollator &collator() const;
    int collatorCompare(const QString &a, const QString &b) const;

    QLocale m_locale;
    bool m_tableApplies;
    // Made at the first text that the table does not order.
    mutable std::optional<QCollator> m_collator;
};
