#include "ShortCut.h"

// Placeholder until the shortcut text form lands; see settings engine work.
QString ShortCutKeyName(int, const KeyNameFn &) { return {}; }
QString FormatShortCutText(ShortCut, const KeyNameFn &) { return {}; }
ShortCut ParseShortCutText(const QString &, const KeyNameFn &) { return 0; }
