#include "CatalogueModel.h"

#include "CodeRules.h"

#include <algorithm>
#include <numeric>

CatalogueModel::CatalogueModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_captions{QStringLiteral("Launch code"),   QStringLiteral("Caption"),
                 QStringLiteral("File to start"), QStringLiteral("Parameters"),
                 QStringLiteral("Size"),          QStringLiteral("Visibility"),
                 QStringLiteral("Sound"),         QStringLiteral("Action")}
{}

int CatalogueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int CatalogueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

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
    return {};
}

void CatalogueModel::setHeaderFont(int column, const QFont &font)
{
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
    for (int old : order)
        sorted.append(std::move(m_items[old]));
    m_items = std::move(sorted);

    std::vector<int> newRow(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        newRow[size_t(order[size_t(i)])] = i;
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &idx : from)
            to.append(index(newRow[size_t(idx.row())], idx.column()));
        changePersistentIndexList(from, to);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Q_EMIT reordered();
    return trackedRow >= 0 && trackedRow < n ? newRow[size_t(trackedRow)] : trackedRow;
}

namespace {

// The stable order of rows by their keys (order[newRow] = oldRow).
template<typename Key> std::vector<int> stableOrder(const std::vector<Key> &keys, bool descending)
{
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return keys[size_t(b)].compare(keys[size_t(a)]) < 0;
        });
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
        });
    return order;
}

} // namespace

std::vector<int> CatalogueModel::orderByColumn(const QList<LaunchItem> &items, int column,
                                               bool descending) const
{
    const bool light = std::any_of(items.cbegin(), items.cend(), [&](const LaunchItem &item) {
        return Collation::hasLightSigns(cellRef(item, column));
    });
    if (!light) {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size_t(items.size()));
        for (const LaunchItem &item : items)
            keys.push_back(m_collation.plainSortKey(cellRef(item, column)));
        return stableOrder(keys, descending);
    }
    std::vector<Collation::SortKey> keys;
    keys.reserve(size_t(items.size()));
    for (const LaunchItem &item : items)
        keys.push_back(m_collation.sortKey(cellRef(item, column)));
    return stableOrder(keys, descending);
}

int CatalogueModel::sortByCodeTracking(int trackedRow)
{
    const int row = applyOrder(orderByColumn(m_items, 0, false), trackedRow);
    m_codeOrdered = true;
    return row;
}

void CatalogueModel::sortByCode()
{
    sortByCodeTracking(-1);
}

void CatalogueModel::sortRows(const RowCompare &compare)
{
    std::vector<int> order(size_t(m_items.size()));
    std::iota(order.begin(), order.end(), 0);
    const QList<LaunchItem> &items = m_items;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(&items.at(a), &items.at(b)) < 0; });
    applyOrder(order, -1);
    m_codeOrdered = false;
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
        endInsertRows();
        if (end > 0)
            m_codeOrdered = false;
        return end;
    }
    if (!m_codeOrdered) {
        beginInsertRows({}, end, end);
        m_items.append(item);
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
    endInsertRows();
    return row;
}

int CatalogueModel::addItems(const QList<LaunchItem> &items)
{
    if (items.isEmpty())
        return count();
    if (m_items.isEmpty()) {
        // Sorting before the rows exist spares the view a reordering.
        QList<LaunchItem> sorted;
        sorted.reserve(items.size());
        for (int old : orderByColumn(items, 0, false))
            sorted.append(items.at(old));
        beginInsertRows({}, 0, int(sorted.size()) - 1);
        m_items = std::move(sorted);
        endInsertRows();
        m_codeOrdered = true;
        return count();
    }
    const int end = int(m_items.size());
    beginInsertRows({}, end, end + int(items.size()) - 1);
    m_items.append(items);
    endInsertRows();
    for (const LaunchItem &i : items) {
        if (!i.LaunchCode.isEmpty()) {
            sortByCode();
            return count();
        }
    }
    m_codeOrdered = false;
    return count();
}

int CatalogueModel::setItem(int row, const LaunchItem &item)
{
    const bool codeChanged = m_items.at(row).LaunchCode != item.LaunchCode;
    m_items[row] = item;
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
    endMoveRows();
    Q_EMIT reordered();
    return target;
}

void CatalogueModel::removeItem(int row)
{
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

void CatalogueModel::clear()
{
    beginResetModel();
    m_items.clear();
    m_codeOrdered = true;
    endResetModel();
}

int CatalogueModel::findExact(const QString &code) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).LaunchCode == code)
            return i;
    }
    return -1;
}

int CatalogueModel::findIgnoringCase(const QString &code) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).LaunchCode.compare(code, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int CatalogueModel::findSameSection(const QString &code, int exceptRow) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (i != exceptRow && CodeRules::sameSection(m_items.at(i).LaunchCode, code))
            return i;
    }
    return -1;
}
