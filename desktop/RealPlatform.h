#pragma once

#include "Platform.h"

#include <memory>

class BusOpenService;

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

    // Opens the running copy's session-bus interface, whose calls ask for the
    // window (its openRequested signal). Only the copy that holds the
    // instance lock calls it.
    BusOpenService &publishOpenInterface();

private:
    struct Services;
    std::unique_ptr<Services> m;
};
