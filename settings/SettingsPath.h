#pragma once

#include <QString>

// $XDG_CONFIG_HOME (default ~/.config) + "/Tavolin/tavolin.ini"; creates the
// folder when it is missing (a failure to create it is not reported).
QString GetSettingsFilePath();

// $XDG_CONFIG_HOME when it is set and absolute, else ~/.config; no side effect.
QString GetConfigHomePath();
