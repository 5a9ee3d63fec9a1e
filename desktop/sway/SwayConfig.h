#pragma once

#include <QString>

namespace SwayConfig {

// True when a sway configuration text binds the key combination (sway's form,
// "Ctrl+Mod1+q") in its default mode, so that binding it again would replace
// the user's own binding. Variables ("set $mod Mod4") are expanded, modifier
// names compared by meaning ("Alt" is "Mod1"), the key ignoring letter case.
// Bindings that sway keeps apart (on release, on a window border, for one
// device, while locked or inhibited) and other modes do not count.
bool bindsCombination(const QString &config, const QString &combination);

} // namespace SwayConfig
