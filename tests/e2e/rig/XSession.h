#pragma once

#include "XDisplay.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <list>
#include <memory>

namespace E2E {

// What a finished helper program left behind.
struct RunResult
{
    bool finished = false; // false: it did not end within the time and was killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return finished && exitCode == 0; }
};

// The test's own environment without any desktop: no display, no Wayland, no
// bus, no session type; HOME is `home`, with the XDG config and state folders
// and the runtime folder under it.
QProcessEnvironment environmentWithoutDesktop(const QString &home);

// Runs a program to its end in `env`; one that outlives the time is stopped by pid.
RunResult runProgram(const QString &program, const QStringList &args,
                     const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                     int timeoutMs = 10000);

// A private desktop for one test: its own Xvfb on a free display, a private D-Bus
// session bus, optionally openbox, trayer and keyboard layouts, and a temporary HOME
// with its own XDG folders. Everything it starts is stopped by process id when it goes.
class XSession
{
public:
    struct Options
    {
        bool windowManager = false; // openbox, unless another is named
        // The window manager and its arguments, when it is not openbox.
        QStringList windowManagerCommand = {QStringLiteral("openbox"),
                                            QStringLiteral("--sm-disable")};
        bool trayHost = false; // trayer, an XEmbed tray host
        QString layouts;       // for setxkbmap -layout, e.g. "us,ru,de"; empty: none
        QString screen = QStringLiteral("1280x1024x24");
        // A second private bus, named by DBUS_SYSTEM_BUS_ADDRESS in env(): mutter
        // asks logind on the system bus and does not start without one.
        bool systemBus = false;
    };

    enum Feature { None = 0, WindowManager = 1, TrayHost = 2, Desktop = WindowManager | TrayHost };

    explicit XSession(const Options &options);
    // E.g. XSession(XSession::Desktop) or XSession(XSession::WindowManager, "us,ru,de").
    explicit XSession(int features = None, const QString &layouts = {});
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // False when something could not be started; errorString() says what.
    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }

    QString display() const { return m_display; } // ":N"
    QString busAddress() const { return m_busAddress; }
    QString systemBusAddress() const { return m_systemBusAddress; } // empty: none
    // The session bus ends and a new one starts at the same address, as
    // when a desktop's bus daemon is restarted.
    bool restartBus();
    QString home() const;
    QString configHome() const; // $HOME/.config
    QString dataHome() const;
    QString cacheHome() const;
    QString runtimeDir() const;

    // The environment for programs under test: DISPLAY, the private bus, HOME and the
    // XDG folders of this session; no QT_QPA_PLATFORM, WAYLAND_DISPLAY or XAUTHORITY.
    QProcessEnvironment env() const;

    // Our own connection to the server.
    XDisplay &x() { return *m_x; }

    // Runs a program in env() and waits for it; killed by pid after timeoutMs.
    RunResult run(const QString &program, const QStringList &args, int timeoutMs = 10000) const;
    RunResult xdotool(const QStringList &args, int timeoutMs = 10000) const;

    // Starts a program in env() that runs beside the test; the session stops it at the
    // latest in its destructor. The pointer stays valid for the session's life.
    QProcess *startBackground(const QString &program, const QStringList &args);

    // Input through xdotool. The window is given the focus first (with the window
    // manager's activation when there is one), then the keys go through XTest.
    bool focusWindow(Window window);
    bool typeText(Window window, const QString &text);
    bool key(Window window, const QStringList &keys); // e.g. {"Return"}, {"ctrl+a"}
    bool click(Window window, int button, int x = 11, int y = 11);

    // The process ids of the programs the session runs (server, bus, window manager,
    // tray host, helpers started in the background).
    QList<qint64> processIds() const;

    // Makes the process die with the test process (PR_SET_PDEATHSIG), so a test that is
    // killed or crashes leaves nothing running. Called for every process the rig starts.
    static void tieToTest(QProcess &process, int signal = 9);

    // Stops a process by pid: SIGTERM, then SIGKILL after the grace period.
    static void stop(QProcess &process, int graceMs = 2000);

    // Starts a private session bus with no service folders: its configuration
    // goes into `folder`, its socket into `socketDir`. Shared with the Wayland rig.
    static bool startPrivateBus(QProcess &bus, const QString &folder, const QString &socketDir,
                                QString *address, QString *error);

private:
    bool startServer(const QString &screen);
    bool startBus();
    bool startWindowManager(const QStringList &command);
    bool startTrayHost();
    bool fail(const QString &what);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_display;
    QString m_busAddress;
    bool m_ready = false;
    QString m_error;
    bool m_haveWindowManager = false;
    std::unique_ptr<XDisplay> m_x;
    // Started in this order and stopped in reverse; helpers come last.
    QProcess m_server;
    QProcess m_bus;
    QProcess m_systemBus;
    QString m_systemBusAddress;
    QProcess m_windowManager;
    QProcess m_trayHost;
    std::list<std::unique_ptr<QProcess>> m_background;
};

// For a test that talks to the X server from its own process, through an
// application object of its own (the X11 backends' tests): a session with
// `options` is started, and the test program runs again as a child in the
// session's environment with QT_QPA_PLATFORM=xcb; that child runs `test`.
// Answers the child's exit code; the session and the child are stopped by pid.
//
//   int main(int argc, char **argv)
//   {
//       return E2E::runInSession(argc, argv, {}, [](int argc, char **argv) {
//           QGuiApplication app(argc, argv);
//           ...
//       });
//   }
int runInSession(int argc, char **argv, const XSession::Options &options,
                 const std::function<int(int, char **)> &test);

} // namespace E2E
