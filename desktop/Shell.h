#pragma once

#include <QString>

// The one door to the outside: opens a program, document, folder or address.
// Failures are shown by the shell layer itself; callers are told nothing.
class Shell
{
public:
    enum class ShowMode { Normal, Hidden };

    virtual ~Shell() = default;
    virtual void open(const QString &file, const QString &params,
                      ShowMode mode = ShowMode::Normal) = 0;
    virtual void beep() = 0;
};
