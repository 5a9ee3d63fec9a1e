#pragma once

#include <QString>

class QWidget;

// The one door to the outside: opens a program, document, folder or address.
// Failures are shown by the shell layer itself, in a box over `owner` (the
// window the request came from); callers are told nothing.
class Shell
{
public:
    enum class ShowMode { Normal, Hidden };

    virtual ~Shell() = default;
    virtual void open(const QString &file, const QString &params, ShowMode mode = ShowMode::Normal,
                      QWidget *owner = nullptr) = 0;
    virtual void beep() = 0;
};
