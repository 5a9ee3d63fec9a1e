#pragma once

#include "XSession.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>
#include <list>
#include <memory>

namespace E2E {

// A real desktop for one test, headless, on Wayland: GNOME Shell (mutter) or
// KWin, as the unprivileged user tavolin-e2e when the test runs as root (else
// as the test's own user), with a session bus of its own (and, for GNOME, a
// second private bus as the system bus, which the shell asks for logind).
// The program under test runs as that same user, in the desktop's HOME, as a
// user of the desktop does. Everything is stopped by process id when the
// session goes.
class DesktopSession
{
public:
    enum class Desktop {
        Gnome,         // GNOME Shell, no tray (Debian's default desktop)
        GnomeWithTray, // GNOME Shell with the AppIndicator extension
        KWin,          // KWin alone: no panel, no tray
        Plasma,        // KWin, kded5 (the tray's watcher), plasmashell and KDE's portal
    };
    struct Options
    {
        Desktop desktop = Desktop::Gnome;
        // The layouts of KDE's keyboard (kxkbrc), e.g. "us,ru"; empty: none.
        QString layouts;
    };

    explicit DesktopSession(const Options &options);
    ~DesktopSession();
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }
    Desktop desktop() const { return m_options.desktop; }
    bool isGnome() const;

    // The desktop user's HOME and XDG folders, which the program under test
    // uses too.
    QString home() const;
    QString configHome() const;
    // A folder the desktop's user may write (records of the recorder, say).
    QString makeUserFolder(const QString &name) const;
    // Gives a file or folder made by the test to the desktop's user.
    void giveToUser(const QString &path) const;
    uid_t userId() const { return m_uid; }
    gid_t groupId() const { return m_gid; }

    // The environment of a program of the desktop: WAYLAND_DISPLAY, the
    // session bus, HOME and the XDG folders, XDG_CURRENT_DESKTOP.
    QProcessEnvironment env() const;
    QString busAddress() const { return m_busAddress; }
    // The test's own connection to the desktop's session bus.
    QDBusConnection bus() const;

    // Runs a helper (gdbus, qdbus) as the test's user with env().
    RunResult run(const QString &program, const QStringList &args, int timeoutMs = 10000) const;
    // Makes `process` run as the desktop's user and end with the test.
    void runAsUser(QProcess &process) const;
    QProcess *startBackground(const QString &program, const QStringList &args);

    // The desktop's windows as its compositor has them: {title, pid,
    // minimized, focused, wayland}.
    QJsonArray windows();
    QJsonObject windowOf(qint64 pid, const QString &title = {});
    bool isFocused(qint64 pid, const QString &title = {});
    // The user minimizes the window, or picks it in the desktop's own window
    // list (the overview, the taskbar, Alt+Tab).
    bool minimize(qint64 pid, const QString &title = {});
    bool activateFromWindowList(qint64 pid, const QString &title = {});
    // When each window last took the focus, as the compositor saw it, on
    // CLOCK_MONOTONIC in nanoseconds: {title, pid, ns}, oldest first.
    QJsonArray focusLog();

    // Keys through the desktop's own remote input (mutter's RemoteDesktop,
    // KWin's fake input): characters of the first layout, or one key by
    // keysym name with modifiers ("ctrl", "alt", "shift", "logo").
    bool typeText(const QString &text);
    bool key(const QString &keysym, const QStringList &modifiers = {});

    // Runs the test's events until pred() holds, polling every 50 ms.
    bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 15000);

    // The desktop's log (the compositor's standard error) so far.
    QByteArray log();

private:
    bool prepareFolders();
    bool withholdServices();
    bool startBuses();
    bool startGnome();
    bool startKWin();
    bool startPlasmaParts();
    bool startKeyboard();
    QJsonValue evaluate(const QString &script);
    // Runs a KWin script's body (a function's, whose return value is the
    // answer) and returns its answer, read from KWin's log.
    QJsonValue kwinScript(const QString &body);
    bool kwinKey(uint keysym, const QList<uint> &modifiers);
    bool actOnWindow(qint64 pid, const QString &title, const QString &gnome, const QString &kwin);
    bool fail(const QString &what);
    QString userDir() const;

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_ready = false;
    QString m_error;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_busAddress;
    QString m_systemBusAddress;
    QString m_waylandSocket;
    QString m_connectionName;
    QString m_remoteSession; // mutter's RemoteDesktop session
    QProcess m_bus;
    QProcess m_systemBus;
    QProcess m_compositor;
    QProcess m_keyboard; // KWin's fake input, kept on the seat
    QByteArray m_log;
    std::list<std::unique_ptr<QProcess>> m_background;
};

} // namespace E2E
