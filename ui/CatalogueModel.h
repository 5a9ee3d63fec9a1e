#pragma once

#include "LaunchItem.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The catalogue as the rows of the list: column 0 is the code, 1 to 3 the
// caption, file and parameters, 4 to 7 are always empty. The rows keep
// themselves in code order whenever a row's code changes.
class CatalogueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int ColumnCount = 8;

    explicit CatalogueModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<LaunchItem> &items() const { return m_items; }
    const LaunchItem &item(int row) const { return m_items.at(row); }
    int count() const { return int(m_items.size()); }

    // Appends a row; its code changes from empty, so the rows are ordered by
    // code again. Answers the row where the new item now stands.
    int addItem(const LaunchItem &item);
    // Replaces a row; reorders by code only when the code changed. Answers
    // the row where the item now stands.
    int setItem(int row, const LaunchItem &item);
    void removeItem(int row);
    void clear();

    // Appends many rows at once and orders by code once: the same rows in the
    // same order as calling addItem for each, without a sort per row (the
    // settings load fills the list this way).
    void addItems(const QList<LaunchItem> &items);

    // First row (in row order) whose code equals `code` exactly / ignoring case.
    int findExact(const QString &code) const;
    int findIgnoringCase(const QString &code) const;

    QString headerCaption(int column) const { return m_captions.at(column); }
    void setHeaderCaption(int column, const QString &caption);

    // Text of one cell (column 0..7).
    static QString cellText(const LaunchItem &item, int column);

Q_SIGNALS:
    // Emitted after rows were reordered (the view keeps its selection by item).
    void reordered();

protected:
    void sortByCode();

    QList<LaunchItem> m_items;
    QStringList m_captions;
};
