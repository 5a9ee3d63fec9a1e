/*
 * Stores one key as a line of UTF-8 text; the reader trims off the newline the writer adds, and
 * with it any blanks around the key.
 */
#include "WayBackRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString GetWayBackRecordPath()
{
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is invalid and must be ignored.
    const QString home = !configured.isEmpty() && QDir::isAbsolutePath(configured)
                             ? QDir::cleanPath(configured)
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return home + QStringLiteral("/Tavolin/way-back");
}

std::optional<QString> readWayBackRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file gives an empty string, not nullopt.
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool writeWayBackRecord(const QString &path, const QString &key)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write makes commit() return false and leave the old record in place, so the result
    // needs no check here.
    file.write(key.toUtf8() + '\n');
    return file.commit();
}
