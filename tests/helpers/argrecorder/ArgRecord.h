#pragma once

// Reads what argrecorder wrote. Header only; needs QtCore.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct ArgRecord
{
    bool valid = false; // false when the file is missing or not a whole record
    QStringList argv;   // argv[0] first
    QString cwd;
    QString stdinKind, stdoutKind, stderrKind; // "devnull", "closed" or "other"
    qint64 pid = 0, ppid = 0, sid = 0, parentSid = 0, pgid = 0;
    QStringList fdTargets; // what descriptors 3 and up point to
    // Blocked and ignored signals as /proc shows them (16 hexadecimal digits).
    QString blockedSignals, ignoredSignals;

    static ArgRecord read(const QString &path)
    {
        ArgRecord r;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return r;
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        if (o.isEmpty())
            return r;
        for (const QJsonValue &v : o.value(QLatin1String("argv")).toArray())
            r.argv.append(v.toString());
        r.cwd = o.value(QLatin1String("cwd")).toString();
        r.stdinKind = o.value(QLatin1String("stdin")).toString();
        r.stdoutKind = o.value(QLatin1String("stdout")).toString();
        r.stderrKind = o.value(QLatin1String("stderr")).toString();
        r.pid = o.value(QLatin1String("pid")).toInteger();
        r.ppid = o.value(QLatin1String("ppid")).toInteger();
        r.sid = o.value(QLatin1String("sid")).toInteger();
        r.parentSid = o.value(QLatin1String("parent_sid")).toInteger();
        r.pgid = o.value(QLatin1String("pgid")).toInteger();
        for (const QJsonValue &v : o.value(QLatin1String("fds")).toArray())
            r.fdTargets.append(v.toObject().value(QLatin1String("target")).toString());
        r.blockedSignals = o.value(QLatin1String("sigblk")).toString();
        r.ignoredSignals = o.value(QLatin1String("sigign")).toString();
        r.valid = true;
        return r;
    }
};
