#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The well-known Windows tools that the predefined codes and the folder button
// name, each with the Linux programs that do the same job, best first.
namespace WindowsTools {

struct Counterpart
{
    QString program;      // looked up on PATH
    QStringList leadArgs; // put before the typed parameters
};

struct Tool
{
    QString name; // lower case, extension included ("calc.exe")
    // The file manager's job: open the folder named by the parameters (the
    // home folder without them) with the desktop's handler for folders.
    bool opensFolder = false;
    QList<Counterpart> counterparts;
};

// The entry for a bare name, compared without letter case; null when the
// name is not a tool of the table.
const Tool *find(const QString &name);

// Every entry, for tests and for the documentation of the table.
const QList<Tool> &all();

} // namespace WindowsTools
