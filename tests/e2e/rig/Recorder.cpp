/*
 * Turns the NUL-separated `.rec` files of a folder into Record values, and makes symlinks through
 * which the recorder runs under other programs' names. Files that cannot be opened or are cut
 * short are passed over without an error, so a caller sees only starts with enough fields.
 */
#include "Recorder.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace E2E::Recorder {

QString path()
{
    return QStringLiteral(TAVOLIN_RECORDER);
}

QList<Record> read(const QString &dir)
{
    QList<Record> records;
    const QStringList files =
        QDir(dir).entryList({QStringLiteral("*.rec")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(dir + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> fields = file.readAll().split('\0');
        // Only one empty piece goes: "a\0\0" splits into "a", "" and "", and the second is a real
        // empty argument that must stay.
        if (!fields.isEmpty() && fields.last().isEmpty())
            fields.removeLast(); // after the last terminator
        if (fields.size() < 10)
            continue;
        // Field 8 counts the environment entries that follow it. With 2 entries, fields 9 and 10
        // are the environment, 11 is argv[0] and the arguments start at 12.
        const qsizetype entries = fields[8].toLongLong();
        const qsizetype program = 9 + entries;
        if (entries < 0 || fields.size() <= program)
            continue;
        Record r;
        r.monotonicNs = fields[0].toLongLong();
        r.pid = fields[1].toLongLong();
        r.parentPid = fields[2].toLongLong();
        r.sessionId = fields[3].toLongLong();
        r.cwd = QString::fromLocal8Bit(fields[4]);
        r.descriptors =
            QString::fromLocal8Bit(fields[5]).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.blockedSignals = QString::fromLatin1(fields[6]);
        r.ignoredSignals = QString::fromLatin1(fields[7]);
        for (qsizetype i = 9; i < program; ++i)
            r.environment.append(QString::fromLocal8Bit(fields[i]));
        r.program = QString::fromLocal8Bit(fields[program]);
        for (qsizetype i = program + 1; i < fields.size(); ++i)
            r.arguments.append(QString::fromLocal8Bit(fields[i]));
        records.append(r);
    }
    std::sort(records.begin(), records.end(),
              [](const Record &a, const Record &b) { return a.monotonicNs < b.monotonicNs; });
    return records;
}

bool linkAs(const QString &dir, const QStringList &names)
{
    if (!QDir().mkpath(dir))
        return false;
    for (const QString &name : names) {
        const QString link = dir + QLatin1Char('/') + name;
        // An existing link would make QFile::link() fail, so an old one goes first.
        QFile::remove(link);
        if (!QFile::link(path(), link))
            return false;
    }
    return true;
}

} // namespace E2E::Recorder
