#pragma once

#include "LaunchItem.h"

#include <QString>

// What the Run command does, decided from the catalogue look-up and the
// options; the window then carries it out.
struct RunRequest
{
    QString code;        // the code field, as typed (never trimmed)
    QString extraParams; // the extra-parameters field, as typed
    bool usePredefined = true;
    bool closeOnRun = true;
};

struct RunDecision
{
    enum class Action {
        Nothing,       // nothing launched, nothing cleared
        CatalogueItem, // the found item's file with the joined parameters
        Predefined,    // a built-in code's file, without parameters
        TypedFile,     // the typed text as a file, the extra parameters unchanged
    };
    Action action = Action::Nothing;
    QString file;
    QString params;
    bool beep = false;
    bool close = false;
    bool clearFields = false;

    friend bool operator==(const RunDecision &, const RunDecision &) = default;
};

// The item's parameters and the extra ones, with one blank between them
// whenever either is non-empty.
QString joinRunParams(const QString &itemParams, const QString &extraParams);

// `found` is the catalogue row the look-up gave for the code, or null.
RunDecision decideRun(const LaunchItem *found, const RunRequest &request);
