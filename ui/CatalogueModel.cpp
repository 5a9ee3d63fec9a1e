#include "CatalogueModel.h"

#include <QCollator>

#include <algorithm>
#include <vector>

CatalogueModel::CatalogueModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_captions{QStringLiteral("Launch code"), QStringLiteral("Caption"), QStringLiteral("File to start"),
                 QStringLiteral("Parameters"),  QStringLiteral("Size"),    QStringLiteral("Visibility"),
                 QStringLiteral("Sound"),       QStringLiteral("Action")}
{
}

int CatalogueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int CatalogueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CatalogueModel::cellText(const LaunchItem &item, int column)
{
    switch (column) {
    case 0: return item.LaunchCode;
    case 1: return item.AppCaption;
    case 2: return item.AppName;
    case 3: return item.AppParams;
    default: return {};
    }
}

QVariant CatalogueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cellText(m_items.at(index.row()), index.column());
    return {};
}

QVariant CatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return m_captions.at(section);
    return {};
}

void CatalogueModel::setHeaderCaption(int column, const QString &caption)
{
    if (m_captions.at(column) == caption)
        return;
    m_captions[column] = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void CatalogueModel::sortByCode()
{
    QCollator collator; // the user's locale, case-sensitive
    collator.setCaseSensitivity(Qt::CaseSensitive);
    Q_EMIT layoutAboutToBeChanged();
    std::stable_sort(m_items.begin(), m_items.end(), [&](const LaunchItem &a, const LaunchItem &b) {
        return collator.compare(a.LaunchCode, b.LaunchCode) < 0;
    });
    Q_EMIT layoutChanged();
    Q_EMIT reordered();
}

int CatalogueModel::addItem(const LaunchItem &item)
{
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(item);
    endInsertRows();
    if (item.LaunchCode.isEmpty())
        return row;
    // Remember the object by position among equal codes: after a stable sort
    // the new row is the last of its equals.
    sortByCode();
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        if (m_items.at(i) == item)
            return i;
    }
    return row;
}

int CatalogueModel::setItem(int row, const LaunchItem &item)
{
    const bool codeChanged = m_items.at(row).LaunchCode != item.LaunchCode;
    m_items[row] = item;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    if (!codeChanged)
        return row;
    sortByCode();
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i) == item)
            return i;
    }
    return row;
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

// Adding the rows one by one with a stable sort after each leaves them in the
// order of one stable sort of the whole sequence; sorting once by collation
// keys keeps a load of a large catalogue linear-logarithmic.
void CatalogueModel::addItems(const QList<LaunchItem> &items)
{
    if (items.isEmpty())
        return;
    const int first = int(m_items.size());
    beginInsertRows({}, first, first + int(items.size()) - 1);
    m_items.append(items);
    endInsertRows();
    // Rows with an empty code appended after the last non-empty one are never
    // sorted by addItem; keep them where they are.
    qsizetype sortedEnd = m_items.size();
    while (sortedEnd > first && m_items.at(sortedEnd - 1).LaunchCode.isEmpty())
        --sortedEnd;
    if (sortedEnd == first)
        return;

    QCollator collator; // the user's locale, case-sensitive, as sortByCode
    collator.setCaseSensitivity(Qt::CaseSensitive);
    struct Keyed
    {
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(sortedEnd));
    for (qsizetype i = 0; i < sortedEnd; ++i)
        keyed.push_back({collator.sortKey(m_items.at(i).LaunchCode), i});
    Q_EMIT layoutAboutToBeChanged();
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key.compare(b.key) < 0; });
    QList<LaunchItem> sorted;
    sorted.reserve(m_items.size());
    for (const Keyed &k : keyed)
        sorted.append(std::move(m_items[k.index]));
    for (qsizetype i = sortedEnd; i < m_items.size(); ++i)
        sorted.append(std::move(m_items[i]));
    m_items = std::move(sorted);
    Q_EMIT layoutChanged();
    Q_EMIT reordered();
}
