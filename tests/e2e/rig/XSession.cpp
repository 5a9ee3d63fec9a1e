/*
 * Builds a separate X session for a test in a temporary folder: an Xvfb server, private D-Bus
 * daemons and, on request, keyboard layouts, a window manager and a tray host. The constructor
 * starts the parts in the order in which they depend on each other and stops at the first failure,
 * which fail() records. Programs are given env(), which points them at this session's display,
 * buses and folders instead of the user's. Helper processes are bound to the test's life by
 * tieToTest() and ended by stop(), in the destructor at the latest. runInSession() starts the test
 * program a second time inside such a session.
 */
#include "XSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace E2E {

namespace {

// A bus of our own with no service folders: nothing gets started behind the test's back
// (an accessibility bus, for one), so everything running belongs to the session.
constexpr char kBusConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

bool makeDir(const QString &path, QFile::Permissions mode)
{
    // Missing parents are created too, but the mode is set on the last folder only. Setting it
    // afterwards makes it independent of the umask.
    return QDir().mkpath(path) && QFile::setPermissions(path, mode);
}

} // namespace

namespace {
XSession::Options optionsOf(int features, const QString &layouts)
{
    // Starts from the defaults of Options, so what the flags do not cover, such as the screen,
    // keeps its default.
    XSession::Options options;
    options.windowManager = features & XSession::WindowManager;
    options.trayHost = features & XSession::TrayHost;
    options.layouts = layouts;
    return options;
}
} // namespace

XSession::XSession(int features, const QString &layouts) : XSession(optionsOf(features, layouts)) {}

// Reports failure through isReady() and errorString(). What had been started by then keeps running
// until the destructor stops it.
XSession::XSession(const Options &options)
{
    m_dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tavolin-e2e-XXXXXX"));
    if (!m_dir->isValid()) {
        fail(QStringLiteral("cannot create a temporary folder"));
        return;
    }
    // Access for the owner only, which programs expect of XDG_RUNTIME_DIR and may insist on.
    const QFile::Permissions privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!makeDir(runtimeDir(), privateDir) || !makeDir(home(), privateDir) ||
        !makeDir(configHome(), privateDir) || !makeDir(dataHome(), privateDir) ||
        !makeDir(cacheHome(), privateDir)) {
        fail(QStringLiteral("cannot create the session's folders"));
        return;
    }
    // Both record their own error, so there is nothing to add here. The bus is not started when
    // the server failed.
    if (!startServer(options.screen) || !startBus())
        return;
    if (options.systemBus) {
        // A folder of its own, because both buses use the same file names, bus.conf and bus, and
        // would otherwise overwrite each other's.
        const QString folder = m_dir->path() + QStringLiteral("/system-bus");
        QString error;
        if (!makeDir(folder, privateDir) ||
            !startPrivateBus(m_systemBus, folder, folder, &m_systemBusAddress, &error)) {
            fail(QStringLiteral("the system bus: ") + error);
            return;
        }
    }
    // Needed before the window manager and the tray host, whose start is confirmed by waiting on
    // this connection.
    m_x = std::make_unique<XDisplay>(m_display);
    if (!m_x->isConnected()) {
        fail(QStringLiteral("cannot connect to ") + m_display);
        return;
    }
    if (!options.layouts.isEmpty()) {
        const RunResult r =
            run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), options.layouts});
        if (!r.ok()) {
            fail(QStringLiteral("setxkbmap failed: ") + QString::fromLocal8Bit(r.err));
            return;
        }
    }
    if (options.windowManager && !startWindowManager(options.windowManagerCommand))
        return;
    if (options.trayHost && !startTrayHost())
        return;
    // Set only here, after all requested parts are up.
    m_ready = true;
}

// Takes the session down from the clients to the server: background programs, the last started
// first, then the tray host and the window manager, our own X connection, the buses and finally
// Xvfb. Parts that were never started are no problem, since stop() returns at once for them.
XSession::~XSession()
{
    for (auto it = m_background.rbegin(); it != m_background.rend(); ++it)
        stop(**it);
    stop(m_trayHost);
    stop(m_windowManager);
    m_x.reset();
    stop(m_bus);
    stop(m_systemBus);
    stop(m_server);
}

// The result is false in all cases, so a caller can record the error and leave with one return
// statement.
bool XSession::fail(const QString &what)
{
    m_error = what;
    m_ready = false;
    return false;
}

QString XSession::home() const
{
    return m_dir->path() + QStringLiteral("/home");
}
// This and the next two are the default places below the home folder, so a program that looks only
// at HOME finds the same files as one that follows the XDG variables.
QString XSession::configHome() const
{
    return home() + QStringLiteral("/.config");
}
QString XSession::dataHome() const
{
    return home() + QStringLiteral("/.local/share");
}
QString XSession::cacheHome() const
{
    return home() + QStringLiteral("/.cache");
}
QString XSession::runtimeDir() const
{
    return m_dir->path() + QStringLiteral("/runtime");
}

// Put together anew on each call from what is running by then. A program started before a bus is
// up does not get its address, so the order of the starts matters.
QProcessEnvironment XSession::env() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These would lead a program to the desktop the test was started from: its Wayland display,
    // session bus, session manager or platform theme. The rest, such as PATH, is passed on.
    for (const char *name :
         {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
          "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_SESSION_ID", "XDG_CURRENT_DESKTOP",
          "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME", "AT_SPI_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // Left out while there is no address, since an empty variable is not the same as a missing
    // one.
    if (!m_busAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    if (!m_systemBusAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBusAddress);
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    // Keeps GTK programs from loading the accessibility bridge, which would look for a bus that
    // this session does not have.
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return env;
}

bool XSession::startServer(const QString &screen)
{
    // -displayfd picks a free display and writes its number to our stdout once the
    // server accepts connections. -noreset: setxkbmap's layouts survive clients leaving.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    tieToTest(m_server, SIGTERM); // SIGTERM: the server removes its lock file
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                    QStringLiteral("-screen"), QStringLiteral("0"), screen,
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(5000))
        return fail(QStringLiteral("cannot start Xvfb: ") + m_server.errorString());
    QByteArray number;
    QDeadlineTimer deadline(15000);
    // The number may arrive in pieces: display 12 could come as "1" and then "2" with the line
    // end, so reading goes on up to the line end. The loop also ends when the server dies, which
    // saves waiting out the 15 s.
    while (!number.contains('\n') && !deadline.hasExpired() &&
           m_server.state() == QProcess::Running) {
        // Waits at most 200 ms at a time so that the server's state is looked at regularly.
        m_server.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        number += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("Xvfb gave no display: ") +
                    QString::fromLocal8Bit(m_server.readAllStandardError()));
    m_display = QStringLiteral(":") + QString::number(n);
    return true;
}

bool XSession::restartBus()
{
    stop(m_bus);
    // Clears the old socket's path before the new daemon listens there.
    QFile::remove(runtimeDir() + QStringLiteral("/bus"));
    // The same socket; the bus's guid in the address is new.
    const QString socket = m_busAddress.section(QLatin1Char(','), 0, 0);
    // The address has the form "unix:path=...,guid=...", and the part before the comma is
    // compared. The old one is taken above, before startBus() overwrites m_busAddress.
    return startBus() && m_busAddress.section(QLatin1Char(','), 0, 0) == socket;
}

bool XSession::startBus()
{
    QString error;
    // The socket goes into the runtime folder under the name "bus", where clients look when no
    // address is set.
    if (!startPrivateBus(m_bus, m_dir->path(), runtimeDir(), &m_busAddress, &error))
        return fail(error);
    return true;
}

// Starts a daemon that listens on socketDir/bus and waits for the address it prints. When it
// returns false, *error holds the reason.
bool XSession::startPrivateBus(QProcess &bus, const QString &folder, const QString &socketDir,
                               QString *address, QString *error)
{
    const QString socket = socketDir + QStringLiteral("/bus");
    const QString configPath = folder + QStringLiteral("/bus.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    config.write(QByteArray(kBusConfig).replace("@SOCKET@", socket.toUtf8()));
    // Closing writes the buffered text to the file; the daemon started below has to find it
    // complete.
    config.close();
    tieToTest(bus);
    // With --nofork the daemon stays our direct child, so stop() and the signal set by tieToTest()
    // reach it and not a parent that has already left.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
               QStringLiteral("--config-file=") + configPath, QStringLiteral("--print-address")});
    if (!bus.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start dbus-daemon: ") + bus.errorString();
        return false;
    }
    QByteArray printed;
    QDeadlineTimer deadline(10000);
    // Reads up to the line end, as the address may come in pieces, and gives up early if the
    // daemon exits.
    while (!printed.contains('\n') && !deadline.hasExpired() && bus.state() == QProcess::Running) {
        bus.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        printed += bus.readAllStandardOutput();
    }
    *address = QString::fromUtf8(printed.trimmed());
    // Nothing was printed, either because the time ran out or because the daemon quit; its error
    // output goes into the message.
    if (address->isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address: ") +
                 QString::fromLocal8Bit(bus.readAllStandardError());
        return false;
    }
    return true;
}

bool XSession::startWindowManager(const QStringList &command)
{
    m_windowManager.setProcessEnvironment(env());
    tieToTest(m_windowManager);
    // value(0) gives an empty text for an empty command, which then fails as a start that did not
    // work instead of reading past the list.
    const QString program = command.value(0);
    m_windowManager.start(program, command.mid(1));
    if (!m_windowManager.waitForStarted(5000))
        return fail(QStringLiteral("cannot start ") + program + QStringLiteral(": ") +
                    m_windowManager.errorString());
    // A running process is not yet a working window manager. The check window on the root shows
    // that it has taken over, and only then are windows managed.
    if (!m_x->waitUntil([this] { return m_x->windowManagerCheck() != 0; }, 10000))
        return fail(program + QStringLiteral(" did not take the screen: ") +
                    QString::fromLocal8Bit(m_windowManager.readAllStandardError()));
    // focusWindow() decides by this how to move the focus.
    m_haveWindowManager = true;
    return true;
}

bool XSession::startTrayHost()
{
    m_trayHost.setProcessEnvironment(env());
    tieToTest(m_trayHost);
    m_trayHost.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"),
                      QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    if (!m_trayHost.waitForStarted(5000))
        return fail(QStringLiteral("cannot start trayer: ") + m_trayHost.errorString());
    // Programs find the tray through the owner of this selection, so the session is not ready for
    // icons until it has one.
    if (!m_x->waitUntil([this] { return m_x->trayManager() != 0; }, 10000))
        return fail(QStringLiteral("trayer did not take the tray selection: ") +
                    QString::fromLocal8Bit(m_trayHost.readAllStandardError()));
    return true;
}

RunResult XSession::run(const QString &program, const QStringList &args, int timeoutMs) const
{
    return runProgram(program, args, env(), timeoutMs);
}

// For programs that should run without any display or session bus. The runtime folder is the given
// home, so a socket looked for there is not the desktop's. None of these folders is created here.
QProcessEnvironment environmentWithoutDesktop(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                             "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

// Runs a program to its end and collects its output. If it cannot be started, err holds the reason
// and the other fields keep their defaults.
RunResult runProgram(const QString &program, const QStringList &args,
                     const QProcessEnvironment &env, int timeoutMs)
{
    RunResult result;
    QProcess process;
    process.setProcessEnvironment(env);
    XSession::tieToTest(process);
    process.start(program, args);
    if (!process.waitForStarted(5000)) {
        result.err = process.errorString().toLocal8Bit();
        return result;
    }
    result.finished = process.waitForFinished(timeoutMs);
    // The time is over: the program gets half a second to end by itself before it is killed. What
    // it wrote until then is still collected below.
    if (!result.finished)
        XSession::stop(process, 500);
    // The exit code of a process ended by a signal means nothing, so -1 stands for that case.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

RunResult XSession::xdotool(const QStringList &args, int timeoutMs) const
{
    return run(QStringLiteral("xdotool"), args, timeoutMs);
}

// The session owns the process, so the pointer is valid as long as the session lives. A failed
// start is not reported here; the caller sees it in the state of the process.
QProcess *XSession::startBackground(const QString &program, const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env());
    tieToTest(*process);
    process->start(program, args);
    process->waitForStarted(5000);
    m_background.push_back(std::move(process));
    return m_background.back().get();
}

bool XSession::focusWindow(Window window)
{
    const QString id = QString::number(window);
    // Activation goes through the window manager; without one, set the input focus.
    const RunResult r = xdotool(
        {m_haveWindowManager ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus"),
         QStringLiteral("--sync"), id});
    if (!r.ok())
        return false;
    // The window manager announces the activation before the input focus has
    // moved; keys sent in between would reach the window that had it before.
    x().waitUntil([&] { return x().isSameOrAncestor(window, x().inputFocus()); }, 3000);
    // Tells that xdotool succeeded. Running out of the 3 s above does not change it, so a caller
    // that depends on the focus has to check it.
    return true;
}

bool XSession::typeText(Window window, const QString &text)
{
    if (!focusWindow(window))
        return false;
    // The "--" ends the options, so a text such as "-1" is typed and not taken for one. The delay
    // is 5 ms between keys.
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                    QStringLiteral("--"), text})
        .ok();
}

bool XSession::key(Window window, const QStringList &keys)
{
    if (!focusWindow(window))
        return false;
    // Each entry becomes an argument of its own, and xdotool presses them one after the other in a
    // single run.
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--")} + keys).ok();
}

// The position is relative to the window's upper left corner. Nothing is raised or focused first,
// so the click goes to whatever lies on top at that point.
bool XSession::click(Window window, int button, int x, int y)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window), QString::number(x), QString::number(y),
                    QStringLiteral("click"), QString::number(button)})
        .ok();
}

QList<qint64> XSession::processIds() const
{
    QList<qint64> ids;
    for (const QProcess *p : {&m_server, &m_bus, &m_systemBus, &m_windowManager, &m_trayHost}) {
        // QProcess gives 0 for a process that is not running, so the list holds live processes
        // only.
        if (p->processId() > 0)
            ids.append(p->processId());
    }
    for (const auto &p : m_background) {
        if (p->processId() > 0)
            ids.append(p->processId());
    }
    return ids;
}

// Call this before start(): the modifier runs in the child between fork and exec, where only
// simple system calls are allowed. Linux sends the signal when the thread that started the child
// ends, so start processes from a thread that lives as long as they should.
void XSession::tieToTest(QProcess &process, int signal)
{
    // Taken here in the parent and copied into the lambda, because getpid() in the child would
    // give the child's own number.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, signal] {
        ::prctl(PR_SET_PDEATHSIG, signal);
        // If the parent dies between the fork and prctl, no signal comes any more. The child then
        // has another parent already, which this comparison detects.
        if (::getppid() != parent) // the test ended before the setting took hold
            ::_exit(127);
    });
}

// Asks first and kills only after graceMs, so that a program can clean up after itself.
void XSession::stop(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate(); // SIGTERM to this pid
    if (!process.waitForFinished(graceMs)) {
        process.kill(); // SIGKILL to this pid
        // Collects the killed process, so that no zombie is left and the QProcess is not destroyed
        // while it still counts as running.
        process.waitForFinished(5000);
    }
}

// Passes through here twice. The first process finds no marker variable, builds the session and
// starts the same program with the marker set; the second finds it and runs the test directly. The
// first one then hands on the exit code.
int runInSession(int argc, char **argv, const XSession::Options &options,
                 const std::function<int(int, char **)> &test)
{
    constexpr char kInSession[] = "TAVOLIN_E2E_IN_SESSION";
    // Checked before the QCoreApplication below is created, so the test can create its own
    // application object; a process may have only one at a time.
    if (qEnvironmentVariableIsSet(kInSession))
        return test(argc, argv);
    QCoreApplication app(argc, argv);
    XSession session(options);
    if (!session.isReady()) {
        qCritical("could not start the X session: %s", qPrintable(session.errorString()));
        return 1;
    }
    QProcessEnvironment env = session.env();
    // env() removes the inherited platform, so Qt is told explicitly to use X11 here.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kInSession), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    XSession::tieToTest(child);
    // The first argument is the program's own name, which start() adds again, so it is dropped
    // here.
    child.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    if (!child.waitForStarted(5000)) {
        qCritical("could not start the test in the session: %s", qPrintable(child.errorString()));
        return 1;
    }
    // No time limit: how long the test takes is left to the test. The session has to outlive the
    // child and is taken down when this function returns.
    child.waitForFinished(-1);
    // A crash has no usable exit code and is reported as 1, so it cannot pass for success.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace E2E
