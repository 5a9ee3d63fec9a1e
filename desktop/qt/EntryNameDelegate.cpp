/*
 * Swaps a desktop entry's file name for its application name as a row is styled, leaving the
 * model's data alone.
 */
#include "EntryNameDelegate.h"

#include "xdg/DesktopEntry.h"

#include <QFileSystemModel>

QString EntryNameDelegate::shownText(const QModelIndex &index) const
{
    const QString given = index.data(Qt::DisplayRole).toString();
    if (index.column() != 0)
        return given;
    const QString path = index.data(QFileSystemModel::FilePathRole).toString();
    if (!DesktopEntry::isEntryFile(path))
        return given;
    auto known = m_names.find(path);
    if (known == m_names.end()) {
        const DesktopEntry entry = DesktopEntry::read(path);
        // An unreadable entry is stored as empty, so it is not read again and shows the model's
        // text.
        known = m_names.insert(path, entry.readable ? entry.name : QString());
    }
    return known->isEmpty() ? given : *known;
}

void EntryNameDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Must follow the base call, which fills the text from the model.
    option->text = shownText(index);
}
