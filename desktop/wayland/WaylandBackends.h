#pragma once

#include <memory>
#include <vector>

class HotkeyService;
class KeyNames;
class KeyboardLayouts;
class QObject;

// The services of a Wayland session, each through the interface the desktop
// offers for it, chosen here and nowhere else.
struct WaylandBackends
{
    std::unique_ptr<HotkeyService> hotkeys;
    std::unique_ptr<KeyboardLayouts> layouts;
    std::unique_ptr<KeyNames> keyNames;
    // What the services share (a compositor connection, say); they go first.
    std::vector<std::shared_ptr<QObject>> shared;
};

WaylandBackends makeWaylandBackends();
