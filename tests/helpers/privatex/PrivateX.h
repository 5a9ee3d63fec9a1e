#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// A private X server for tests of the X11 backends: Xvfb (-noreset, so that
// setxkbmap sticks), optionally openbox, and a private D-Bus session bus.
// Start it before the application object; it sets DISPLAY and the bus address
// for this process. Everything it started is stopped by process id.
class PrivateX
{
public:
    PrivateX() = default;
    ~PrivateX();
    PrivateX(const PrivateX &) = delete;
    PrivateX &operator=(const PrivateX &) = delete;

    bool start(bool withWindowManager);
    void stop();
    QString display() const { return m_display; }

    // Runs a program to its end with this display; true when it exits with 0.
    static bool run(const QStringList &argv);
    // Starts openbox and waits until it announces itself.
    bool startWindowManager();

private:
    pid_t m_xvfb = -1;
    pid_t m_wm = -1;
    pid_t m_bus = -1;
    QString m_display;
    QString m_runtimeDir;
};
