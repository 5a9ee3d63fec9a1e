#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace E2E {

// What the recorder program (tavolin_e2e_recorder) wrote about one of its starts.
struct Record
{
    qint64 monotonicNs = 0; // CLOCK_MONOTONIC at its start
    qint64 pid = 0;
    qint64 parentPid = 0;
    qint64 sessionId = 0;
    QString cwd;
    QStringList descriptors; // "fd=target", e.g. "0=/dev/null"; the recorder's own excluded
    // Blocked and ignored signals at its start, as /proc/<pid>/status shows them
    // (SigBlk, SigIgn): 16 hexadecimal digits, signal n at bit n - 1.
    QString blockedSignals;
    QString ignoredSignals;
    QStringList environment; // "NAME=value", as the program got it
    QString program;         // argv[0]
    QStringList arguments;   // argv[1..]
};

namespace Recorder {
// The recorder's path; symlink it under another name to stand in for that program.
QString path();
// The name of the environment variable that tells the recorder where to write.
inline constexpr char DirVariable[] = "TAVOLIN_RECORD_DIR";
// Every complete record in the folder, oldest start first.
QList<Record> read(const QString &dir);
// Puts symlinks to the recorder named `names` into `dir` (for a fake PATH entry).
bool linkAs(const QString &dir, const QStringList &names);
} // namespace Recorder

} // namespace E2E
