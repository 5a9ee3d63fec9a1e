/*
 * Starts an X server, a D-Bus daemon and, on request, a window manager as child processes, and
 * points this process's own environment at them. Order matters in start(): each setenv comes
 * before the children that need it, since spawn() hands them the environment as it is at that
 * moment. The process ids are kept in members, which stop() uses to end the children.
 */
#include "PrivateX.h"

#include <QByteArray>
#include <QDir>
#include <QList>

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// Looks the program up in PATH and returns its process id, or -1 when it cannot be started. argv
// needs at least the program name. Descriptors without close-on-exec are inherited, which is how
// the pipe ends in start() reach the children.
pid_t spawn(const QStringList &argv, const posix_spawn_file_actions_t *actions = nullptr)
{
    QList<QByteArray> bytes;
    for (const QString &a : argv)
        bytes.append(a.toLocal8Bit());
    std::vector<char *> args;
    // These pointers lead into `bytes`, which therefore has to outlive the posix_spawnp call.
    for (QByteArray &b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0)
        return -1;
    return pid;
}

// Reads one line from fd within the time given.
QByteArray readLine(int fd, int timeoutMs)
{
    QByteArray line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls in slices of 100 ms so the deadline is noticed, and reads single bytes so nothing past
    // the newline is consumed. On timeout or end of file the caller gets what came so far, perhaps
    // nothing.
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0)
            break;
        if (c == '\n')
            return line;
        line.append(c);
    }
    return line;
}

// Waits about one second (50 times 20 ms) before resorting to SIGKILL. waitpid also reaps the
// child, and setting pid to -1 makes a second call do nothing.
void terminate(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

bool wmAnnounced(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns an object even on failure, and that too must be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    bool found = false;
    if (atom) {
        xcb_get_property_reply_t *prop = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // The property holds a window id, one 32-bit value, hence at least 4 bytes.
        found = prop && xcb_get_property_value_length(prop) >= 4;
        std::free(prop);
        std::free(atom);
    }
    xcb_disconnect(c);
    return found;
}

} // namespace

PrivateX::~PrivateX()
{
    stop();
}

bool PrivateX::start(bool withWindowManager)
{
    QByteArray dir = QDir::tempPath().toLocal8Bit() + "/tavolin-x-XXXXXX";
    // mkdtemp replaces the X's in place, so `dir` holds the real path afterwards.
    if (!::mkdtemp(dir.data()))
        return false;
    m_runtimeDir = QString::fromLocal8Bit(dir);
    ::chmod(dir.constData(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir.constData(), 1);

    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    // With -displayfd the server picks a free display itself and writes its number to the pipe.
    m_xvfb = spawn({QStringLiteral("Xvfb"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x768x24"), QStringLiteral("-displayfd"),
                    QString::number(fds[1])});
    ::close(fds[1]);
    // Our copy of the write end is closed by now, so a server that exits early ends this wait at
    // once.
    const QByteArray number = readLine(fds[0], 10000).trimmed();
    ::close(fds[0]);
    if (m_xvfb <= 0 || number.isEmpty())
        return false;
    m_display = QLatin1Char(':') + QString::fromLatin1(number);
    ::setenv("DISPLAY", m_display.toLocal8Bit().constData(), 1);

    // A bus of our own, so nothing started for this run outlives it.
    int busFds[2];
    if (::pipe(busFds) == 0) {
        // --nofork keeps m_bus the id of the daemon itself, so terminate() reaches it.
        m_bus = spawn({QStringLiteral("dbus-daemon"), QStringLiteral("--session"),
                       QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=%1").arg(busFds[1])});
        ::close(busFds[1]);
        const QByteArray address = readLine(busFds[0], 10000).trimmed();
        ::close(busFds[0]);
        if (!address.isEmpty())
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    }
    return withWindowManager ? startWindowManager() : true;
}

bool PrivateX::startWindowManager()
{
    m_wm = spawn({QStringLiteral("openbox"), QStringLiteral("--sm-disable")});
    if (m_wm <= 0)
        return false;
    const QByteArray display = m_display.toLocal8Bit();
    // A started process is not yet managing windows, so this asks the X server up to 200 times, 25
    // ms apart: about five seconds plus the checks.
    for (int i = 0; i < 200; ++i) {
        if (wmAnnounced(display))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool PrivateX::run(const QStringList &argv)
{
    const pid_t pid = spawn(argv);
    if (pid <= 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait, which is then repeated. There is no time limit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PrivateX::stop()
{
    // The window manager goes before the server it is connected to, and the folder last, once the
    // processes are gone.
    terminate(m_wm);
    terminate(m_xvfb);
    terminate(m_bus);
    if (!m_runtimeDir.isEmpty()) {
        QDir(m_runtimeDir).removeRecursively();
        m_runtimeDir.clear();
    }
}
