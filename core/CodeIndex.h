#pragma once

#include "LaunchItem.h"

#include <QList>
#include <QString>

#include <vector>

// The rows of the catalogue by code, so that a look-up does not read every
// row: for each code, the first row (in row order) whose code equals it
// ignoring letter case, and how many rows have such a code.
//
// Equal ignoring case is equal once case-folded: QString's case-insensitive
// comparison folds each character exactly as toCaseFolded() does, and no
// folding changes a text's length. So one hash of folded codes answers both
// look-ups; a code's exact matches are among the rows of its folded code,
// which are one row unless the rows hold codes that differ only in case.
//
// The owner reports every change of the rows; the index is then kept true
// in one pass over its entries (no text is hashed again), or, after a
// reordering of rows with such shared codes, marked for a rebuild.
//
// The index keeps no text of its own: an entry is the hash of the folded code
// and its rows, and the code is read from its first row. One array of
// entries (open addressing, linear probing), 12 bytes an entry.
class CodeIndex
{
public:
    bool isValid() const { return m_valid; }
    void invalidate();
    void rebuild(const QList<LaunchItem> &rows);

    // One row went and/or one came, `rows` being the rows after the change:
    // the row that stood at `removedRow` (-1 for none) with `removedCode`
    // was taken out, then the row now at `insertedRow` (-1 for none) was put
    // in. A moved or changed row is both.
    void replaceRow(const QList<LaunchItem> &rows, int removedRow, const QString &removedCode,
                    int insertedRow);
    // All rows were reordered: newRowOf[oldRow] is where each now stands.
    void reorder(const std::vector<int> &newRowOf);

    // The first row whose code equals `code` exactly / ignoring letter
    // case; -1 when there is none. The index must be valid.
    int findExact(const QList<LaunchItem> &rows, const QString &code) const;
    int findIgnoringCase(const QList<LaunchItem> &rows, const QString &code) const;
    // The first such row other than `exceptRow`.
    int findIgnoringCaseExcept(const QList<LaunchItem> &rows, const QString &code,
                               int exceptRow) const;

private:
    struct Entry
    {
        quint32 hash = 0; // of the folded code (its low bits)
        int first = -1;   // the first row of the folded code; -1: a free entry
        int count = 0;    // rows with the folded code
    };
    static quint32 hashOf(const QString &code);
    // The entry of `code`'s folded code, or -1; `codeAt` gives the code of a row.
    template<typename CodeAt>
    qsizetype find(const QString &code, quint32 hash, CodeAt codeAt) const;
    qsizetype findIn(const QList<LaunchItem> &rows, const QString &code) const;
    // A row of a new folded code; the array has room.
    void insertNew(quint32 hash, int row);
    void erase(qsizetype at);
    void reserveFor(qsizetype entries);

    std::vector<Entry> m_entries; // a power of two of them, or none
    qsizetype m_used = 0;         // entries in use
    int m_shared = 0;             // entries of more than one row
    bool m_valid = false;
};
