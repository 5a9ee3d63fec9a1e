#pragma once

#include "XSession.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <optional>

namespace E2E {

class WaylandSession;
class DesktopSession;

// The real tavolin binary, run inside an XSession, a WaylandSession or a
// DesktopSession (there as the desktop's user). Stopped by pid when it goes.
class TavolinProcess
{
public:
    explicit TavolinProcess(XSession &session);
    explicit TavolinProcess(WaylandSession &session);
    explicit TavolinProcess(DesktopSession &session);
    ~TavolinProcess();
    TavolinProcess(const TavolinProcess &) = delete;
    TavolinProcess &operator=(const TavolinProcess &) = delete;

    static QString binaryPath();
    // Another build to start instead of this one (a bench's --against).
    void setBinary(const QString &binary) { m_binary = binary; }
    // $XDG_CONFIG_HOME/Tavolin/tavolin.ini of the session.
    QString iniPath() const;
    // Writes the settings file the program will find at its start.
    bool writeIni(const QByteArray &content);
    // What a test starts from: the common section with the rig's quiet
    // options (no layout switching, no countdown) and then `options`, which
    // may override them, then the item sections `items`.
    static QByteArray settings(const QByteArray &options = {}, const QByteArray &items = {});
    // An item section whose program is the recorder, given `params`.
    static QByteArray recorderItem(const QByteArray &code, const QByteArray &params);
    // The recorder notes every start of the programs it stands for in `dir`
    // (made here), for Recorder::read().
    bool recordLaunchesIn(const QString &dir);
    // A hidden start: writes `ini`, starts, and waits for the tray icon (X
    // sessions only). False when a step fails.
    bool startHidden(const QByteArray &ini);
    QByteArray readIni() const;

    // Replaces the environment (by default the session's env()).
    void setEnvironment(const QProcessEnvironment &env) { m_env = env; }
    QProcessEnvironment environment() const { return m_env; }

    bool start(const QStringList &args = {});
    qint64 pid() const;
    bool isRunning();

    // X sessions only. The main window: WM_NAME "Tavolin" of this pid, viewable.
    // 0 on timeout.
    Window waitForMainWindow(int timeoutMs = 10000);
    // A viewable window of this pid with the given title (e.g. "tavolin" for the
    // refusal of a second copy). 0 on timeout.
    Window waitForWindow(const QString &title, int timeoutMs = 10000);
    // X sessions only. A viewable window of this pid that another of its
    // windows owns (a message box, a dialog), other than `besides`; 0 on timeout.
    Window waitForOwnedWindow(Window besides = 0, int timeoutMs = 10000);
    // X sessions only. The tray icon's menu while it is open; 0 when none.
    Window trayMenu();

    void sendTerm(); // SIGTERM to the pid
    void kill();     // SIGKILL to the pid
    // The exit code once it has ended normally; nothing on timeout or a crash.
    std::optional<int> waitForExit(int timeoutMs = 10000);
    bool crashed() const;

    QByteArray standardOutput();
    QByteArray standardError();

private:
    XSession *m_x = nullptr;
    DesktopSession *m_desktop = nullptr;
    QString m_home;
    QString m_configHome;
    QProcessEnvironment m_env;
    QString m_binary = binaryPath();
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace E2E
