#pragma once

#include <QHash>
#include <QSortFilterProxyModel>

// Leaves out of a file dialog's list the desktop entries that menus leave
// out: those marked deleted (Hidden), kept from menus (NoDisplay), or whose
// program is not installed (TryExec), and what is neither a file nor a folder
// (devices, sockets, pipes, broken links). Every other file stays.
class EntryFilter final : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    mutable QHash<QString, bool> m_shown; // by path
};
