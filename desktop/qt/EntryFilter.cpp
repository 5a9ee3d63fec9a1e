/*
 * Judges each row of a file dialog by its path: ordinary files by a fresh look at the disk,
 * desktop entries by a verdict read once and then kept.
 */
#include "EntryFilter.h"

#include "xdg/DesktopEntry.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QStandardPaths>

namespace {

// A name starting with "/" is tested as it stands; a bare one is searched for in PATH.
bool installed(const QString &program)
{
    if (program.startsWith(u'/'))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

bool EntryFilter::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    const QModelIndex index = sourceModel()->index(row, 0, parent);
    const QString path = index.data(QFileSystemModel::FilePathRole).toString();
    if (!DesktopEntry::isEntryFile(path)) {
        // Asked anew each time: what the model read of the file may be stale.
        const QFileInfo file(path);
        return file.isDir() || file.isFile();
    }
    auto known = m_shown.find(path);
    if (known == m_shown.end()) {
        const DesktopEntry entry = DesktopEntry::read(path);
        // An unreadable entry stays listed, and an empty TryExec passes without a lookup.
        const bool shown =
            !entry.readable || (!entry.hidden && !entry.noDisplay &&
                                (entry.tryExec.isEmpty() || installed(entry.tryExec)));
        known = m_shown.insert(path, shown);
    }
    return *known;
}
