#include "CodeIndex.h"

namespace {

bool sameIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void CodeIndex::invalidate()
{
    m_entries.clear();
    m_shared = 0;
    m_valid = false;
}

void CodeIndex::rebuild(const QList<LaunchItem> &rows)
{
    m_entries.clear();
    m_entries.reserve(rows.size());
    m_shared = 0;
    for (int row = 0; row < int(rows.size()); ++row) {
        Entry &entry = m_entries[rows.at(row).LaunchCode.toCaseFolded()];
        if (entry.count++ == 0)
            entry.first = row;
        else if (entry.count == 2)
            ++m_shared;
    }
    m_valid = true;
}

void CodeIndex::replaceRow(const QList<LaunchItem> &rows, int removedRow,
                           const QString &removedCode, int insertedRow)
{
    if (!m_valid)
        return;
    QString rescan; // the folded code whose first row went, when others have it
    if (removedRow >= 0) {
        const auto it = m_entries.find(removedCode.toCaseFolded());
        if (it == m_entries.end()) {
            invalidate(); // not reported right: never guess
            return;
        }
        if (it->count == 1) {
            m_entries.erase(it);
        } else {
            if (--it->count == 1)
                --m_shared;
            if (it->first == removedRow)
                rescan = it.key();
        }
    }
    // Every row below a removed one moves up, every row from an inserted one down.
    if (removedRow >= 0 || insertedRow >= 0) {
        for (Entry &entry : m_entries) {
            int first = entry.first;
            if (removedRow >= 0 && first > removedRow)
                --first;
            if (insertedRow >= 0 && first >= insertedRow)
                ++first;
            entry.first = first;
        }
    }
    if (!rescan.isNull()) {
        // The code's other rows all stood below the removed one; the
        // inserted row, if it has the code, is taken into account below.
        Entry &entry = m_entries[rescan];
        entry.first = -1;
        for (int row = removedRow; row < int(rows.size()); ++row) {
            if (row != insertedRow && sameIgnoringCase(rows.at(row).LaunchCode, rescan)) {
                entry.first = row;
                break;
            }
        }
        if (entry.first < 0) {
            invalidate();
            return;
        }
    }
    if (insertedRow >= 0) {
        Entry &entry = m_entries[rows.at(insertedRow).LaunchCode.toCaseFolded()];
        if (entry.count++ == 0) {
            entry.first = insertedRow;
        } else {
            if (entry.count == 2)
                ++m_shared;
            entry.first = std::min(entry.first, insertedRow);
        }
    }
}

void CodeIndex::reorder(const std::vector<int> &newRowOf)
{
    if (!m_valid)
        return;
    // Which of several rows of a code comes first now is known only by
    // reading them: left to the next look-up.
    if (m_shared > 0) {
        invalidate();
        return;
    }
    for (Entry &entry : m_entries)
        entry.first = newRowOf[size_t(entry.first)];
}

int CodeIndex::findExact(const QList<LaunchItem> &rows, const QString &code) const
{
    const auto it = m_entries.constFind(code.toCaseFolded());
    if (it == m_entries.cend())
        return -1;
    if (rows.at(it->first).LaunchCode == code)
        return it->first;
    if (it->count == 1)
        return -1;
    for (int row = it->first + 1; row < int(rows.size()); ++row) {
        if (rows.at(row).LaunchCode == code)
            return row;
    }
    return -1;
}

int CodeIndex::findIgnoringCase(const QString &code) const
{
    const auto it = m_entries.constFind(code.toCaseFolded());
    return it == m_entries.cend() ? -1 : it->first;
}

int CodeIndex::findIgnoringCaseExcept(const QList<LaunchItem> &rows, const QString &code,
                                      int exceptRow) const
{
    const auto it = m_entries.constFind(code.toCaseFolded());
    if (it == m_entries.cend())
        return -1;
    if (it->first != exceptRow)
        return it->first;
    if (it->count == 1)
        return -1;
    for (int row = exceptRow + 1; row < int(rows.size()); ++row) {
        if (sameIgnoringCase(rows.at(row).LaunchCode, code))
            return row;
    }
    return -1;
}
