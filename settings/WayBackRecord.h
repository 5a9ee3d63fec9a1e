#pragma once

#include <QString>

#include <optional>

// Where the last hidden start recorded the way back it told of (WayBack::key):
// $XDG_STATE_HOME (default ~/.local/state) + "/Tavolin/way-back". A state of
// the program, not a setting: the settings file keeps its described form.
QString GetWayBackRecordPath();

// The recorded key; nothing when there is no record or it cannot be read.
std::optional<QString> readWayBackRecord(const QString &path);
// Replaces the record (the folder is made when missing); false on failure.
bool writeWayBackRecord(const QString &path, const QString &key);
