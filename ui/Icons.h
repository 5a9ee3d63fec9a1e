#pragma once

#include <QIcon>

// The program's own pictures, compiled in as resources.
namespace Icons {
QIcon program();
QIcon folder();
QIcon apply();
QIcon keyboard();
} // namespace Icons
