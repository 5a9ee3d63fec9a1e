#pragma once

#include <QHash>
#include <QStyledItemDelegate>

// Shows a desktop entry by its application's name, as menus do, in a file
// dialog's list, where the file's name would be; what the dialog gives back
// stays the file.
class EntryNameDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text the row shows: the entry's name, else what the model says.
    QString shownText(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    mutable QHash<QString, QString> m_names; // by path; empty: not an entry with a name
};
