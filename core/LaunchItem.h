#pragma once

#include <QString>

// One catalogue entry: the code the user types and what it opens.
struct LaunchItem
{
    QString LaunchCode;
    QString AppCaption;
    QString AppName;
    QString AppParams;

    friend bool operator==(const LaunchItem &, const LaunchItem &) = default;
};
