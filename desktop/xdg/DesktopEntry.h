#pragma once

#include <QString>

// What a desktop entry file (*.desktop) says of itself: the keys of its
// "[Desktop Entry]" group that decide whether and how it starts an application.
struct DesktopEntry
{
    bool readable = false; // a key file with a "[Desktop Entry]" group
    QString error;         // why it is not, when it is not
    QString type;          // "Application", "Link", "Directory"
    QString name;          // in the user's language where the entry has it
    QString exec;
    QString tryExec;
    QString url; // of a "Link"
    bool hidden = false;
    bool noDisplay = false;
    bool dbusActivatable = false;

    static DesktopEntry read(const QString &path);
    // The file names a desktop entry.
    static bool isEntryFile(const QString &path);
};
