#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// The settings file on disk: the one place of the settings layer that uses
// system calls.

// Replaces the file at `path` with `content`, whole or not at all: the bytes
// go to a temporary file in the same folder, every write and the sync are
// checked, and only then is it renamed over the old file. A symbolic link
// stays and its target is written (or created); the old file's mode is kept.
// On any failure (a full disk, a file-size limit, an I/O error) the old file
// is unchanged, the temporary file is gone, false is returned and *reason
// (if given) holds the system's reason ("No space left on device").
bool writeWholeFile(const QString &path, QByteArrayView content, QString *reason = nullptr);

// What tells one version of a file from another without reading it: its
// identity, size and time of change (a rename over it, as editors save,
// changes the identity). A missing file has the stamp {}.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 changedNs = 0;
    bool operator==(const FileStamp &) const = default;
};
FileStamp fileStamp(const QString &path);
