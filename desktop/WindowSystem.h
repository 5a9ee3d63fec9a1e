#pragma once

#include <QByteArray>
#include <QString>

// The window system the program runs on, decided once before the toolkit
// starts. A Wayland session gets the toolkit's Wayland platform, any other the
// X11 one; QT_QPA_PLATFORM, when set, is the user's choice and overrides both.
enum class WindowSystem { X11, Wayland, Other };

struct WindowSystemChoice
{
    // The toolkit platform to ask for ("wayland", "xcb"); empty: the toolkit
    // chooses, as QT_QPA_PLATFORM tells it.
    QByteArray qtPlatform;
    // Why this session cannot show a window; empty when it can.
    QString problem;
    // A word for the user when the choice fell back (the Wayland compositor
    // could not be used, but the X display could); empty otherwise.
    QString note;
};

WindowSystemChoice chooseWindowSystem();

// The window system the toolkit is running on (after the application object
// exists): X11 for "xcb", Wayland for "wayland", Other for the rest.
WindowSystem runningWindowSystem();

// On Wayland, our own windows get the toolkit's shared-memory buffers instead
// of its EGL ones, which load the GPU driver stack (tens of megabytes, and
// tens of milliseconds before the first frame) for a window of a few line
// edits. Call it once, after the application object exists and before the
// first window is made. The user's QT_WAYLAND_CLIENT_BUFFER_INTEGRATION wins.
// The environment is left as it was: the programs we start get the user's.
// True when the shared-memory buffers were chosen here.
bool useSharedMemoryBuffersOnWayland();

// Why no window can be shown through that window system; empty when one can.
// The probes connect and go, so that the toolkit never aborts on a session it
// cannot use.
QString x11DisplayProblem();
QString waylandDisplayProblem();
