#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

#include <utility>

// The order of texts in the catalogue list: the linguistic, case-sensitive
// collation of the user's locale. Letters are ordered alphabetically before
// their case is looked at, so case decides only between texts that are
// otherwise equal ("b", "A", "a" stand as "a", "A", "b"). It is a word sort:
// hyphens and apostrophes weigh less than every other character, so "co-op"
// stands by "coop" (between "cook" and "cop"); they only decide between texts
// that are equal without them.
class Collation
{
public:
    // The default locale (QLocale()).
    Collation();
    explicit Collation(const QLocale &locale);

    // Negative, 0 or positive, as a goes before, with or after b.
    int compare(const QString &a, const QString &b) const;
    // -1, 0 or 1.
    int order(const QString &a, const QString &b) const
    {
        const int r = compare(a, b);
        return (r > 0) - (r < 0);
    }

    // A key whose comparison gives the order of compare(): for sorting many
    // texts, each measured once.
    class SortKey
    {
    public:
        int compare(const SortKey &other) const;

    private:
        friend class Collation;
        SortKey(QCollatorSortKey word, QCollatorSortKey whole, bool light)
            : m_word(std::move(word)), m_whole(std::move(whole)), m_light(light)
        {}
        QCollatorSortKey m_word;  // without hyphens and apostrophes
        QCollatorSortKey m_whole; // the text as it is: the tie-break
        bool m_light;             // the text has hyphens or apostrophes
    };
    SortKey sortKey(const QString &text) const;

    // Texts without hyphens and apostrophes are ordered by their collator
    // keys alone: a quicker sort when no text of a column has them.
    static bool hasLightSigns(const QString &text);
    QCollatorSortKey plainSortKey(const QString &text) const { return m_collator.sortKey(text); }

    QLocale locale() const { return m_collator.locale(); }

private:
    QCollator m_collator;
};
