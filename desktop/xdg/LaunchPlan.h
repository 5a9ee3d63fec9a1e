#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What opening a file means on this desktop, decided without starting anything,
// so the whole table of cases can be checked on its own.

struct LaunchEnvironment
{
    // The executable that a bare program name stands for on PATH; empty when none.
    std::function<QString(const QString &name)> findProgram;
    // The desktop entry that a bare desktop file name ("firefox-esr.desktop")
    // stands for in the applications folders; empty when none (or unset).
    std::function<QString(const QString &name)> findApplication;
    QString homeDir;

    // PATH, the applications folders and the home folder of this process.
    static LaunchEnvironment system();
};

struct LaunchPlan
{
    enum class Kind {
        Spawn,           // start `program` with `argv`, detached
        OpenWithDefault, // hand `uri` to the desktop's default handler
        LaunchEntry,     // start the application that the desktop entry `program`
                         // describes, with `uris` as the files or addresses it takes
        Fail,            // nothing can be opened; `reason` says why
    };
    Kind kind = Kind::Fail;
    QString program;  // the file to execute, or the desktop entry
    QStringList argv; // argv[0] first: the name the user gave the program
    QString uri;
    QStringList uris;
    QString reason;
};

// Splits parameters into arguments by the shell's word rules (quotes and
// backslashes), with no expansion of any kind. Blank parameters give no
// arguments. False, with the reason in *error, when they cannot be split.
bool splitParameters(const QString &params, QStringList *args, QString *error);

// file: what the user asked to open (a path, a program name, an address);
// params: its parameters as typed, used only for programs.
LaunchPlan planLaunch(const QString &file, const QString &params, const LaunchEnvironment &env);

// The text of the box that says a file cannot be opened.
QString cannotOpenText(const QString &file, const QString &reason);
