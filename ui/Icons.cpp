#include "Icons.h"

namespace Icons {
QIcon program() { return QIcon(QStringLiteral(":/icons/tavolin.png")); }
QIcon folder() { return QIcon(QStringLiteral(":/icons/folder.png")); }
QIcon apply() { return QIcon(QStringLiteral(":/icons/apply.png")); }
QIcon keyboard() { return QIcon(QStringLiteral(":/icons/keyboard.png")); }
} // namespace Icons
