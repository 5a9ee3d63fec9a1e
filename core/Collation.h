#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

// The order of texts in the catalogue list: the linguistic, case-sensitive
// collation of the user's locale. Letters are ordered alphabetically before
// their case is looked at, so case decides only between texts that are
// otherwise equal ("b", "A", "a" stand as "a", "A", "b").
class Collation
{
public:
    // The default locale (QLocale()).
    Collation();
    explicit Collation(const QLocale &locale);

    // Negative, 0 or positive, as a goes before, with or after b.
    int compare(const QString &a, const QString &b) const { return m_collator.compare(a, b); }
    // -1, 0 or 1.
    int order(const QString &a, const QString &b) const
    {
        const int r = compare(a, b);
        return (r > 0) - (r < 0);
    }
    // A key whose comparison gives the order of compare(): for sorting many
    // texts, each measured once.
    QCollatorSortKey sortKey(const QString &text) const { return m_collator.sortKey(text); }
    QLocale locale() const { return m_collator.locale(); }

private:
    QCollator m_collator;
};
