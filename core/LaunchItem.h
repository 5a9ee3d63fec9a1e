#pragma once

#include <QString>

// One catalogue entry: the code the user types and what it opens.
struct LaunchItem
{
    QString LaunchCode;
    QString AppCaption;
    QString AppName;
    QString AppParams;

    // The same item with its texts in one block of memory, which its four
    // texts share (each ends in its own terminator): a fourth of the blocks
    // of four texts of their own, for the many items of a loaded catalogue.
    // The texts behave as any others: a change to one copies it first.
    static LaunchItem packed(const QString &code, const QString &caption, const QString &name,
                             const QString &params);

    friend bool operator==(const LaunchItem &, const LaunchItem &) = default;
};
