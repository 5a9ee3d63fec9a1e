#pragma once

#include "CodeIndex.h"
#include "Collation.h"
#include "LaunchItem.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

// The catalogue as the rows of the list: column 0 is the code, 1 to 3 the
// caption, file and parameters, 4 to 7 are always empty. The rows keep
// themselves in code order whenever a row's code changes.
//
// Every reordering moves only the persistent indexes that exist (the view's
// selection and current row), so the selection stays on its item and the
// cost does not grow with the persistent state of 100,000 rows.
class CatalogueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int ColumnCount = 8;

    // Negative, 0 or positive, as the first row goes before, with or after
    // the second. Either may be null (a missing row).

    explicit CatalogueModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const QList<LaunchItem> &items() const { return m_items; }
    const LaunchItem &item(int row) const { return m_items.at(row); }
    int count() const { return int(m_items.size()); }

    // Appends a row; its code changes from empty, so the rows are ordered by
    // code again. Answers the row where the new item now stands.
    int addItem(const LaunchItem &item);
    // Appends every item and orders the rows by code once: the same order as
    // adding them one by one. Answers the number of rows now held.
    int addItems(QList<LaunchItem> items);
    // Replaces a row; reorders by code only when the code changed. Answers
    // the row where the item now stands.
    int setItem(int row, const LaunchItem &item);
    void removeItem(int row);
    void clear();

    // Reorders all rows once by one column's texts in the collation's order
    // (reversed when descending); rows that compare equal keep their order.
    // Through sort keys: each text is measured once, which makes a sort of
    // 100,000 rows several times faster than comparing the texts pair by pair.
    void sortRowsByColumn(int column, bool descending);

    // First row (in row order) whose code equals `code` exactly / ignoring
    // case. Through an index of the codes: no row is read.
    int findExact(const QString &code) const;
    int findIgnoringCase(const QString &code) const;
    // First row other than `exceptRow` whose code the settings file would
    // take for `code` (equal ignoring letter case); -1 when there is none.
    int findSameSection(const QString &code, int exceptRow = -1) const;

    QString headerCaption(int column) const { return m_captions.at(column); }
    void setHeaderCaption(int column, const QString &caption);
    // A font of its own for one column's caption (the header's font otherwise).
    void setHeaderFont(int column, const QFont &font);

    // The rows as the settings file was last taken in, without a copy of
    // them: which rows still stand as loaded, and the loaded item of every
    // such row that was changed or removed since (kept when it first is).
    // Every row now stands as loaded.
    void markRowsLoaded();
    // The item of exactly `code` as the rows were when last marked loaded;
    // nullptr when no row of that code was.
    const LaunchItem *loadedItem(const QString &code) const;

    // Counts the codes that left the rows (a row removed, a code changed,
    // the rows cleared): while it stays, every code the rows had is there.
    quint64 codesDropped() const { return m_codesDropped; }

    // The order of texts in the list.
    const Collation &collation() const { return m_collation; }
    void setCollation(const Collation &collation);

    // Text of one cell (column 0..7).
    static QString cellText(const LaunchItem &item, int column) { return cellRef(item, column); }
    // The same without a copy, for comparisons in a sort.
    static const QString &cellRef(const LaunchItem &item, int column);

protected:
    void sortByCode();

    QList<LaunchItem> m_items;
    QStringList m_captions;
    QList<QVariant> m_headerFonts;

private:
    bool codeBefore(const LaunchItem &a, const LaunchItem &b) const;
    // Reorders the rows into `order` (order[newRow] = oldRow); answers the new
    // row of `trackedRow`.
    int applyOrder(const std::vector<int> &order, int trackedRow);
    // The stable order of `items` by one column's sort keys
    // (order[newRow] = oldRow).
    std::vector<int> orderByColumn(const QList<LaunchItem> &items, int column,
                                   bool descending) const;
    // Sorts by code (stable); answers the new row of `trackedRow`.
    int sortByCodeTracking(int trackedRow);

    // The index of the codes, built again on the next look-up when it was
    // marked out of date.
    const CodeIndex &codes() const;

    Collation m_collation;
    mutable CodeIndex m_codes;
    // Parallel to the rows: true for a row as loaded (unchanged since).
    std::vector<bool> m_asLoaded;
    // The loaded item of each loaded code whose row was changed or removed.
    QHash<QString, LaunchItem> m_loadedBefore;
    quint64 m_codesDropped = 0;
    // A loaded row is about to change or go: its item is kept.
    void keepLoaded(int row);
    // True while the rows stand in code order, so that one changed code only
    // needs its own row moved (the same result as sorting everything again).
    bool m_codeOrdered = true;
};
