#include "CatalogueModel.h"

#include "SharedWork.h"

#include <QFontMetrics>
#include <QSize>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <thread>

CatalogueModel::CatalogueModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_captions{QStringLiteral("Launch code"),   QStringLiteral("Caption"),
                 QStringLiteral("File to start"), QStringLiteral("Parameters"),
                 QStringLiteral("Size"),          QStringLiteral("Visibility"),
                 QStringLiteral("Sound"),         QStringLiteral("Action")}
{}

int CatalogueModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

int CatalogueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Returns a reference that lives as long as the item; the columns without text share one static
// string, so their reference stays valid too. Sort threads call this at the same time, which the
// static allows because C++ initialises it only once.
const QString &CatalogueModel::cellRef(const LaunchItem &item, int column)
{
    static const QString empty;
    switch (column) {
    case 0:
        return item.LaunchCode;
    case 1:
        return item.AppCaption;
    case 2:
        return item.AppName;
    case 3:
        return item.AppParams;
    default:
        return empty;
    }
}

QVariant CatalogueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    // No hint of the rows' own: the list's hint shows over them too.
    if (role == Qt::DisplayRole)
        return cellText(m_items.at(index.row()), index.column());
    return {};
}

QVariant CatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return m_captions.at(section);
    if (role == Qt::FontRole && section < m_headerFonts.size())
        return m_headerFonts.at(section);
    // A caption with a font of its own is measured in that font as drawn: the
    // header would measure it in the bold of that font, one more face loaded
    // for nothing. Its width only; the other captions give the height.
    if (role == Qt::SizeHintRole && section < m_headerFonts.size() &&
        m_headerFonts.at(section).isValid())
        return QSize(QFontMetrics(m_headerFonts.at(section).value<QFont>())
                         .horizontalAdvance(m_captions.at(section)),
                     0);
    return {};
}

void CatalogueModel::setHeaderFont(int column, const QFont &font)
{
    // The list stays empty until the first font is set. The entries added here are invalid
    // variants, which leave the other columns with the header's own font.
    if (m_headerFonts.size() < ColumnCount)
        m_headerFonts.resize(ColumnCount);
    m_headerFonts[column] = font;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void CatalogueModel::setHeaderCaption(int column, const QString &caption)
{
    if (m_captions.at(column) == caption)
        return;
    m_captions[column] = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void CatalogueModel::setCollation(const Collation &collation)
{
    // The rows are not sorted here. Clearing the flag makes the next change of a code sort all of
    // them in the new order instead of searching rows that still stand in the old one.
    m_collation = collation;
    m_codeOrdered = false;
}

bool CatalogueModel::codeBefore(const LaunchItem &a, const LaunchItem &b) const
{
    return m_collation.compare(a.LaunchCode, b.LaunchCode) < 0;
}

int CatalogueModel::applyOrder(const std::vector<int> &order, int trackedRow)
{
    const int n = int(order.size());
    bool same = true;
    for (int i = 0; i < n && same; ++i)
        same = order[size_t(i)] == i;
    if (same)
        return trackedRow;

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<LaunchItem> sorted;
    sorted.reserve(n);
    std::vector<bool> asLoaded(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        sorted.append(std::move(m_items[order[size_t(i)]]));
        asLoaded[size_t(i)] = m_asLoaded[size_t(order[size_t(i)])];
    }
    m_items = std::move(sorted);
    m_asLoaded = std::move(asLoaded);

    std::vector<int> newRow(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        newRow[size_t(order[size_t(i)])] = i;
    m_codes.reorder(newRow);
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &idx : from)
            to.append(index(newRow[size_t(idx.row())], idx.column()));
        changePersistentIndexList(from, to);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return trackedRow >= 0 && trackedRow < n ? newRow[size_t(trackedRow)] : trackedRow;
}

namespace {

// Sort keys take most of a sort's time, and each is made on its own: many
// rows are shared out to a few threads, each with a collator of its own.
// The sort itself is shared out the same way, in runs merged afterwards.
constexpr int RowsPerThread = 16384;
constexpr unsigned MaxThreads = 4;

unsigned threadsFor(int rows)
{
    // 40,000 rows allow 2 threads and 100,000 allow 6, cut to 4; below 32,768 rows it stays at 1.
    // The lower bound also covers hardware_concurrency() answering 0 when the number is not known.
    return std::clamp(std::min(unsigned(rows / RowsPerThread), std::thread::hardware_concurrency()),
                      1u, MaxThreads);
}

// Stably sorts `order` by `before`: runs of it in threads, then merged in
// order (both steps keep equal rows in their order).
template<typename Before> void stableSortShared(std::vector<int> &order, Before before)
{
    const int n = int(order.size());
    const int runs = int(threadsFor(n));
    if (runs == 1) {
        std::stable_sort(order.begin(), order.end(), before);
        return;
    }
    std::vector<int> bounds;
    for (int r = 0; r <= runs; ++r)
        bounds.push_back(int(qint64(n) * r / runs));
    runShared(runs, [&](int r) {
        std::stable_sort(order.begin() + bounds[size_t(r)], order.begin() + bounds[size_t(r + 1)],
                         before);
    });
    for (int width = 1; width < runs; width *= 2) {
        for (int r = 0; r + width < runs; r += 2 * width) {
            std::inplace_merge(
                order.begin() + bounds[size_t(r)], order.begin() + bounds[size_t(r + width)],
                order.begin() + bounds[size_t(std::min(r + 2 * width, runs))], before);
        }
    }
}

// The stable order of rows by their keys (order[newRow] = oldRow).
template<typename Key> std::vector<int> stableOrder(const std::vector<Key> &keys, bool descending)
{
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending swaps the two operands instead of reversing the result, so rows with equal keys
    // keep their order in both directions.
    if (descending)
        stableSortShared(
            order, [&](int a, int b) { return keys[size_t(b)].compare(keys[size_t(a)]) < 0; });
    else
        stableSortShared(
            order, [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    return order;
}

} // namespace

namespace {

// The sort keys of a column's texts. Each thread's keys come from its own
// heap of the C library, which gives its free end back only when a large
// block is freed into it: the threads' arrays, emptied into `keys`, are
// freed after the keys themselves, so that each heap then shrinks (at
// 100,000 rows it would keep about 2.7 MB each).
template<typename Key> struct SortKeys
{
    std::vector<std::vector<Key>> parts; // freed last (members go in reverse)
    std::vector<Key> keys;
};

template<typename Key, typename MakeKey>
SortKeys<Key> sortKeys(const QList<LaunchItem> &items, int column, const QLocale &locale,
                       const Collation &collation, MakeKey makeKey)
{
    const int n = int(items.size());
    const unsigned threads = threadsFor(n);
    auto range = [&](const Collation &c, int first, int last, std::vector<Key> &out) {
        out.reserve(size_t(last - first));
        for (int row = first; row < last; ++row)
            out.push_back(makeKey(c, CatalogueModel::cellRef(items.at(row), column)));
    };
    SortKeys<Key> made;
    std::vector<Key> &keys = made.keys;
    if (threads == 1) {
        range(collation, 0, n, keys);
        return made;
    }
    std::vector<std::vector<Key>> &parts = made.parts;
    parts.resize(threads);
    const int share = (n + int(threads) - 1) / int(threads);
    runShared(int(threads), [&](int t) {
        const int first = std::min(n, t * share);
        const int last = std::min(n, (t + 1) * share);
        if (t == 0) {
            range(collation, first, last, parts[0]);
        } else {
            // A collator is not shared between threads.
            const Collation own(locale);
            range(own, first, last, parts[size_t(t)]);
        }
    });
    keys.reserve(size_t(n));
    for (std::vector<Key> &part : parts)
        std::move(part.begin(), part.end(), std::back_inserter(keys));
    return made;
}

} // namespace

std::vector<int> CatalogueModel::orderByColumn(const QList<LaunchItem> &items, int column,
                                               bool descending) const
{
    const bool light = std::any_of(items.cbegin(), items.cend(), [&](const LaunchItem &item) {
        return Collation::hasLightSigns(cellRef(item, column));
    });
    // Keys by the collation's table where it orders every text of the column.
    const bool byTable = std::all_of(items.cbegin(), items.cend(), [&](const LaunchItem &item) {
        return m_collation.ordersByTable(cellRef(item, column));
    });
    const QLocale locale = m_collation.locale();
    if (!light) {
        return stableOrder(
            sortKeys<Collation::PlainKey>(items, column, locale, m_collation,
                                          [byTable](const Collation &c, const QString &text) {
                                              return c.plainSortKey(text, byTable);
                                          })
                .keys,
            descending);
    }
    return stableOrder(
        sortKeys<Collation::SortKey>(
            items, column, locale, m_collation,
            [byTable](const Collation &c, const QString &text) { return c.sortKey(text, byTable); })
            .keys,
        descending);
}

int CatalogueModel::sortByCodeTracking(int trackedRow)
{
    // The order is complete before applyOrder starts to move the items that the keys were made
    // from.
    const int row = applyOrder(orderByColumn(m_items, 0, false), trackedRow);
    m_codeOrdered = true;
    return row;
}

void CatalogueModel::sortByCode()
{
    sortByCodeTracking(-1);
}

void CatalogueModel::sortRowsByColumn(int column, bool descending)
{
    applyOrder(orderByColumn(m_items, column, descending), -1);
    m_codeOrdered = false;
}

int CatalogueModel::addItem(const LaunchItem &item)
{
    const int end = int(m_items.size());
    if (item.LaunchCode.isEmpty()) {
        // No code was set, so nothing is sorted; an empty code belongs first.
        beginInsertRows({}, end, end);
        m_items.append(item);
        m_asLoaded.push_back(false);
        m_codes.replaceRow(m_items, -1, {}, end);
        endInsertRows();
        if (end > 0)
            m_codeOrdered = false;
        return end;
    }
    if (!m_codeOrdered) {
        beginInsertRows({}, end, end);
        m_items.append(item);
        m_asLoaded.push_back(false);
        m_codes.replaceRow(m_items, -1, {}, end);
        endInsertRows();
        return sortByCodeTracking(end);
    }
    // A stable sort of the rows with the new one last puts it after every
    // row whose code compares equal to its own.
    const auto at = std::upper_bound(
        m_items.cbegin(), m_items.cend(), item,
        [&](const LaunchItem &a, const LaunchItem &b) { return codeBefore(a, b); });
    const int row = int(at - m_items.cbegin());
    beginInsertRows({}, row, row);
    m_items.insert(row, item);
    m_asLoaded.insert(m_asLoaded.begin() + row, false);
    m_codes.replaceRow(m_items, -1, {}, row);
    endInsertRows();
    return row;
}

int CatalogueModel::addItems(QList<LaunchItem> items)
{
    if (items.isEmpty())
        return count();
    if (m_items.isEmpty()) {
        // Sorting before the rows exist spares the view a reordering. The
        // index is built meanwhile, in the file's order, and then follows
        // the rows: so the first Run after a load finds its row at once.
        std::vector<int> order;
        runShared(items.size() >= RowsPerThread ? 2 : 1, [&](int part) {
            if (part == 1) {
                m_codes.rebuild(items);
                return;
            }
            if (items.size() < RowsPerThread)
                m_codes.rebuild(items);
            order = orderByColumn(items, 0, false);
        });
        QList<LaunchItem> sorted;
        sorted.reserve(items.size());
        std::vector<int> newRowOf(order.size());
        // Moved when the caller gave the items away, else copied (moving
        // out of a shared list would copy it whole first).
        const bool own = items.isDetached();
        for (int row = 0; row < int(order.size()); ++row) {
            const int old = order[size_t(row)];
            if (own)
                sorted.append(std::move(items[old]));
            else
                sorted.append(std::as_const(items).at(old));
            newRowOf[size_t(old)] = row;
        }
        beginInsertRows({}, 0, int(sorted.size()) - 1);
        m_items = std::move(sorted);
        m_asLoaded.assign(size_t(m_items.size()), false);
        m_codes.reorder(newRowOf);
        if (!m_codes.isValid())
            m_codes.rebuild(m_items);
        endInsertRows();
        m_codeOrdered = true;
        return count();
    }
    const int end = int(m_items.size());
    beginInsertRows({}, end, end + int(items.size()) - 1);
    m_items.append(std::move(items));
    m_asLoaded.resize(size_t(m_items.size()), false);
    m_codes.invalidate();
    endInsertRows();
    for (int row = end; row < int(m_items.size()); ++row) {
        if (!m_items.at(row).LaunchCode.isEmpty()) {
            sortByCode();
            return count();
        }
    }
    m_codeOrdered = false;
    return count();
}

int CatalogueModel::setItem(int row, const LaunchItem &item)
{
    const QString oldCode = m_items.at(row).LaunchCode;
    const bool codeChanged = oldCode != item.LaunchCode;
    m_codesDropped += codeChanged ? 1 : 0;
    keepLoaded(row);
    m_items[row] = item;
    if (codeChanged)
        m_codes.replaceRow(m_items, row, oldCode, row);
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    if (!codeChanged)
        return row;
    if (!m_codeOrdered)
        return sortByCodeTracking(row);

    // The other rows stay in code order. A stable sort puts the changed row
    // after the rows of an equal code that stood above it and before those
    // that stood below it: among the others that is the place clamped to the
    // range of equal codes.
    const int others = int(m_items.size()) - 1;
    auto other = [&](int k) -> const LaunchItem & { return m_items.at(k < row ? k : k + 1); };
    int lo = 0, hi = others;
    while (lo < hi) { // first other not before the item
        const int mid = (lo + hi) / 2;
        if (codeBefore(other(mid), item))
            lo = mid + 1;
        else
            hi = mid;
    }
    const int lower = lo;
    hi = others;
    while (lo < hi) { // first other after the item
        const int mid = (lo + hi) / 2;
        if (codeBefore(item, other(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    const int upper = lo;
    const int target = std::clamp(row, lower, upper);
    if (target == row)
        return row;
    beginMoveRows({}, row, row, {}, target > row ? target + 1 : target);
    m_items.move(row, target);
    m_asLoaded.erase(m_asLoaded.begin() + row);
    m_asLoaded.insert(m_asLoaded.begin() + target, false);
    m_codes.replaceRow(m_items, row, item.LaunchCode, target);
    endMoveRows();
    return target;
}

void CatalogueModel::removeItem(int row)
{
    beginRemoveRows({}, row, row);
    const QString code = m_items.at(row).LaunchCode;
    ++m_codesDropped;
    keepLoaded(row);
    m_items.removeAt(row);
    m_asLoaded.erase(m_asLoaded.begin() + row);
    m_codes.replaceRow(m_items, row, code, -1);
    endRemoveRows();
}

void CatalogueModel::clear()
{
    beginResetModel();
    m_items.clear();
    ++m_codesDropped;
    m_asLoaded.clear();
    m_loadedBefore.clear();
    m_codes.rebuild(m_items);
    m_codeOrdered = true;
    endResetModel();
}

const CodeIndex &CatalogueModel::codes() const
{
    // A look-up on a const model may therefore write to m_codes, which is why that member is
    // mutable.
    if (!m_codes.isValid())
        m_codes.rebuild(m_items);
    return m_codes;
}

int CatalogueModel::findExact(const QString &code) const
{
    return codes().findExact(m_items, code);
}

int CatalogueModel::findIgnoringCase(const QString &code) const
{
    return codes().findIgnoringCase(m_items, code);
}

// The settings file takes two codes for one section when they are equal
// ignoring letter case, which is what the index keeps.
int CatalogueModel::findSameSection(const QString &code, int exceptRow) const
{
    return codes().findIgnoringCaseExcept(m_items, code, exceptRow);
}

void CatalogueModel::keepLoaded(int row)
{
    if (!m_asLoaded[size_t(row)])
        return;
    m_asLoaded[size_t(row)] = false;
    const LaunchItem &item = m_items.at(row);
    // Rows of one code load with one section's values: the first kept stays.
    if (!m_loadedBefore.contains(item.LaunchCode))
        m_loadedBefore.insert(item.LaunchCode, item);
}

void CatalogueModel::markRowsLoaded()
{
    m_asLoaded.assign(size_t(m_items.size()), true);
    m_loadedBefore = {};
}

const LaunchItem *CatalogueModel::loadedItem(const QString &code) const
{
    if (const auto kept = m_loadedBefore.constFind(code); kept != m_loadedBefore.constEnd())
        return &*kept;
    const int first = findExact(code);
    if (first < 0)
        return nullptr;
    if (m_asLoaded[size_t(first)])
        return &m_items.at(first);
    // The first row of the code is new or changed; a loaded row may still
    // share its code, but only where the index holds more than one row of it.
    if (findSameSection(code, first) < 0)
        return nullptr;
    for (int row = first + 1; row < int(m_items.size()); ++row) {
        if (m_asLoaded[size_t(row)] && m_items.at(row).LaunchCode == code)
            return &m_items.at(row);
    }
    return nullptr;
}
