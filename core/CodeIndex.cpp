#include "CodeIndex.h"

#include "CodeRules.h"

#include <algorithm>

namespace {

bool sameIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Entries in use at most 4 in 5 of the array: a missing code is found missing
// after a few entries of the same run, each passed over by its hash.
constexpr qsizetype MaxLoadNumerator = 4;
constexpr qsizetype MaxLoadDenominator = 5;

} // namespace

quint32 CodeIndex::hashOf(const QString &code)
{
    // The low bits pick the entry: the high ones are mixed into them.
    const size_t h = CodeRules::foldedHash(code);
    return quint32(h ^ (h >> 29) ^ (h >> 47));
}

template<typename CodeAt>
qsizetype CodeIndex::find(const QString &code, quint32 hash, CodeAt codeAt) const
{
    if (m_entries.empty())
        return -1;
    const size_t mask = m_entries.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Entry &entry = m_entries[at];
        if (entry.first < 0)
            return -1;
        if (entry.hash == hash && sameIgnoringCase(codeAt(entry.first), code))
            return qsizetype(at);
    }
}

qsizetype CodeIndex::findIn(const QList<LaunchItem> &rows, const QString &code) const
{
    return find(code, hashOf(code),
                [&rows](int row) -> const QString & { return rows.at(row).LaunchCode; });
}

void CodeIndex::insertNew(quint32 hash, int row)
{
    const size_t mask = m_entries.size() - 1;
    size_t at = hash & mask;
    while (m_entries[at].first >= 0)
        at = (at + 1) & mask;
    m_entries[at] = {hash, row, 1};
    ++m_used;
}

// Linear probing without markers of erased entries: the entries after the
// erased one that could not stand in their own place move back into the gap.
void CodeIndex::erase(qsizetype at)
{
    const size_t mask = m_entries.size() - 1;
    size_t gap = size_t(at);
    for (size_t next = (gap + 1) & mask; m_entries[next].first >= 0; next = (next + 1) & mask) {
        const size_t home = m_entries[next].hash & mask;
        // The entry may fill the gap when its home is not within (gap, next].
        const bool homeInBetween =
            gap < next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (!homeInBetween) {
            m_entries[gap] = m_entries[next];
            gap = next;
        }
    }
    m_entries[gap] = Entry{};
    --m_used;
}

void CodeIndex::reserveFor(qsizetype entries)
{
    size_t size = 16;
    while (qsizetype(size) * MaxLoadNumerator < entries * MaxLoadDenominator)
        size *= 2;
    if (size <= m_entries.size())
        return;
    std::vector<Entry> old(size);
    old.swap(m_entries);
    m_used = 0;
    for (const Entry &entry : old) {
        if (entry.first < 0)
            continue;
        const size_t mask = m_entries.size() - 1;
        size_t at = entry.hash & mask;
        while (m_entries[at].first >= 0)
            at = (at + 1) & mask;
        m_entries[at] = entry;
        ++m_used;
    }
}

void CodeIndex::invalidate()
{
    std::vector<Entry>().swap(m_entries);
    m_used = 0;
    m_shared = 0;
    m_valid = false;
}

void CodeIndex::rebuild(const QList<LaunchItem> &rows)
{
    invalidate();
    reserveFor(rows.size());
    const auto codeAt = [&rows](int row) -> const QString & { return rows.at(row).LaunchCode; };
    for (int row = 0; row < int(rows.size()); ++row) {
        const QString &code = rows.at(row).LaunchCode;
        const quint32 hash = hashOf(code);
        const qsizetype at = find(code, hash, codeAt);
        if (at < 0) {
            insertNew(hash, row);
        } else if (++m_entries[size_t(at)].count == 2) {
            ++m_shared;
        }
    }
    m_valid = true;
}

void CodeIndex::replaceRow(const QList<LaunchItem> &rows, int removedRow,
                           const QString &removedCode, int insertedRow)
{
    if (!m_valid)
        return;
    // Where a row of before the change stands in `rows`.
    const auto rowAfter = [&](int before) {
        int row = before;
        if (removedRow >= 0 && row > removedRow)
            --row;
        if (insertedRow >= 0 && row >= insertedRow)
            ++row;
        return row;
    };
    // The entry whose first row went while others have its code.
    qsizetype rescan = -1;
    if (removedRow >= 0) {
        const qsizetype at =
            find(removedCode, hashOf(removedCode), [&](int before) -> const QString & {
                return before == removedRow ? removedCode : rows.at(rowAfter(before)).LaunchCode;
            });
        if (at < 0) {
            invalidate(); // not reported right: never guess
            return;
        }
        Entry &entry = m_entries[size_t(at)];
        if (entry.count == 1) {
            erase(at);
        } else {
            if (--entry.count == 1)
                --m_shared;
            if (entry.first == removedRow)
                rescan = at;
        }
    }
    // Every row below a removed one moves up, every row from an inserted one down.
    if (removedRow >= 0 || insertedRow >= 0) {
        for (qsizetype at = 0; at < qsizetype(m_entries.size()); ++at) {
            Entry &entry = m_entries[size_t(at)];
            if (entry.first >= 0 && at != rescan)
                entry.first = rowAfter(entry.first);
        }
    }
    if (rescan >= 0) {
        // The code's other rows all stood below the removed one; the
        // inserted row, if it has the code, is taken into account below.
        Entry &entry = m_entries[size_t(rescan)];
        entry.first = -1;
        for (int row = removedRow; row < int(rows.size()); ++row) {
            if (row != insertedRow && sameIgnoringCase(rows.at(row).LaunchCode, removedCode)) {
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
        const QString &code = rows.at(insertedRow).LaunchCode;
        const quint32 hash = hashOf(code);
        const qsizetype at = findIn(rows, code);
        if (at < 0) {
            reserveFor(m_used + 1);
            insertNew(hash, insertedRow);
        } else {
            Entry &entry = m_entries[size_t(at)];
            if (++entry.count == 2)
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
    for (Entry &entry : m_entries) {
        if (entry.first >= 0)
            entry.first = newRowOf[size_t(entry.first)];
    }
}

int CodeIndex::findExact(const QList<LaunchItem> &rows, const QString &code) const
{
    const qsizetype at = findIn(rows, code);
    if (at < 0)
        return -1;
    const Entry &entry = m_entries[size_t(at)];
    if (rows.at(entry.first).LaunchCode == code)
        return entry.first;
    if (entry.count == 1)
        return -1;
    for (int row = entry.first + 1; row < int(rows.size()); ++row) {
        if (rows.at(row).LaunchCode == code)
            return row;
    }
    return -1;
}

int CodeIndex::findIgnoringCase(const QList<LaunchItem> &rows, const QString &code) const
{
    const qsizetype at = findIn(rows, code);
    return at < 0 ? -1 : m_entries[size_t(at)].first;
}

int CodeIndex::findIgnoringCaseExcept(const QList<LaunchItem> &rows, const QString &code,
                                      int exceptRow) const
{
    const qsizetype at = findIn(rows, code);
    if (at < 0)
        return -1;
    const Entry &entry = m_entries[size_t(at)];
    if (entry.first != exceptRow)
        return entry.first;
    if (entry.count == 1)
        return -1;
    for (int row = exceptRow + 1; row < int(rows.size()); ++row) {
        if (sameIgnoringCase(rows.at(row).LaunchCode, code))
            return row;
    }
    return -1;
}
