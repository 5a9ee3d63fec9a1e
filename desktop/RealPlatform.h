#pragma once

#include "Platform.h"

#include <memory>

// Owns the real desktop services of this session and hands them out as a
// Platform bundle. X11 backends are chosen when an X server is reachable.
class RealPlatform
{
public:
    RealPlatform();
    ~RealPlatform();
    RealPlatform(const RealPlatform &) = delete;
    RealPlatform &operator=(const RealPlatform &) = delete;

    Platform bundle();

    // Opens the running copy's session-bus interface, whose Open call does
    // what the open hotkey does. Only the copy that holds the instance lock
    // calls it.
    void publishOpenInterface();

private:
    struct Services;
    std::unique_ptr<Services> m;
};
