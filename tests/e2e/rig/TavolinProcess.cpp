/*
 * Runs one Tavolin process inside a test session and lets the test steer and observe it. The
 * constructor copies the session's folders and environment. Settings and environment changes then
 * have to come before start(), which hands them to QProcess. The window queries work through the X
 * display and give 0 in other sessions, while signals, exit status and output go through the
 * process itself.
 */
#include "TavolinProcess.h"

#include "DesktopSession.h"
#include "Recorder.h"
#include "WaylandSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace E2E {

// Which constructor ran decides what works later: only this one sets m_x, which the window queries
// and startHidden() need, and only the DesktopSession one sets m_desktop.
TavolinProcess::TavolinProcess(XSession &session)
    : m_x(&session), m_home(session.home()), m_configHome(session.configHome()),
      m_env(session.env())
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    XSession::tieToTest(m_process);
}

TavolinProcess::TavolinProcess(WaylandSession &session)
    : m_home(session.home()), m_configHome(session.configHome()), m_env(session.env())
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    XSession::tieToTest(m_process);
}

TavolinProcess::TavolinProcess(DesktopSession &session)
    : m_desktop(&session), m_home(session.home()), m_configHome(session.configHome()),
      m_env(session.env())
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    session.runAsUser(m_process);
}

TavolinProcess::~TavolinProcess()
{
    XSession::stop(m_process);
}

QString TavolinProcess::binaryPath()
{
    return QStringLiteral(TAVOLIN_BINARY);
}

QString TavolinProcess::iniPath() const
{
    return m_configHome + QStringLiteral("/Tavolin/tavolin.ini");
}

bool TavolinProcess::writeIni(const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(iniPath()).path()))
        return false;
    // Truncating drops whatever an earlier run saved, so the program finds exactly `content`.
    QFile file(iniPath());
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(content) == content.size();
    file.close();
    // The program runs as the desktop's user, who must be able to save it.
    if (m_desktop)
        m_desktop->giveToUser(QFileInfo(iniPath()).path());
    return written;
}

// `options` has to end with a newline when `items` follow, or the first section header would be
// glued to the last option.
QByteArray TavolinProcess::settings(const QByteArray &options, const QByteArray &items)
{
    return "[DovraneCommonSettings]\nSwitchKeybLayout=0\nWaitForTime=0\n" + options + items;
}

QByteArray TavolinProcess::recorderItem(const QByteArray &code, const QByteArray &params)
{
    return "[" + code + "]\nAppName=" + Recorder::path().toUtf8() + "\nAppParams=" + params + "\n";
}

// Changes only the stored environment, so it counts from the next start(). A later
// setEnvironment() discards it.
bool TavolinProcess::recordLaunchesIn(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    m_env.insert(QString::fromLatin1(Recorder::DirVariable), dir);
    return true;
}

// The steps stop at the first failure. Without an X session nothing is even written, and the pid
// for the icon search exists only after start().
bool TavolinProcess::startHidden(const QByteArray &ini)
{
    return m_x && writeIni(ini) && start() &&
           m_x->x().waitForTrayIcon(QStringLiteral("tavolin"), pid()) != 0;
}

// A missing file and an empty one both give an empty array.
QByteArray TavolinProcess::readIni() const
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True means the process was launched within five seconds, not that it shows a window yet.
bool TavolinProcess::start(const QStringList &args)
{
    m_process.setProcessEnvironment(m_env);
    m_process.setWorkingDirectory(m_home);
    m_process.start(m_binary, args);
    return m_process.waitForStarted(5000);
}

qint64 TavolinProcess::pid() const
{
    return m_process.processId();
}

bool TavolinProcess::isRunning()
{
    m_process.waitForFinished(0); // lets QProcess notice an end
    return m_process.state() == QProcess::Running;
}

Window TavolinProcess::waitForMainWindow(int timeoutMs)
{
    return waitForWindow(QStringLiteral("Tavolin"), timeoutMs);
}

// QProcess gives pid 0 when nothing runs, so a program that is not running ends the search at once
// instead of using up the timeout.
Window TavolinProcess::waitForWindow(const QString &title, int timeoutMs)
{
    WindowMatch match;
    match.name = title;
    match.pid = pid();
    if (match.pid <= 0 || !m_x)
        return 0;
    return m_x->x().waitForViewableWindow(match, timeoutMs);
}

Window TavolinProcess::waitForOwnedWindow(Window besides, int timeoutMs)
{
    if (pid() <= 0 || !m_x)
        return 0;
    XDisplay &x = m_x->x();
    Window found = 0;
    x.waitUntil(
        [&] {
            WindowMatch match;
            match.pid = pid();
            for (Window w : x.findWindows(match)) {
                const WindowInfo info = x.info(w);
                // A transient-for hint marks a window owned by another. Override-redirect windows,
                // such as menus and tooltips, are left out.
                if (w != besides && info.transientFor != 0 && !info.overrideRedirect &&
                    info.mapState == MapState::Viewable) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Looks once and does not wait, so a caller that has just opened the menu has to poll.
Window TavolinProcess::trayMenu()
{
    if (pid() <= 0 || !m_x)
        return 0;
    XDisplay &x = m_x->x();
    WindowMatch match;
    match.pid = pid();
    const Window icon = x.findTrayIcon(QStringLiteral("tavolin"), pid());
    for (Window w : x.findWindows(match)) {
        const WindowInfo info = x.info(w);
        // The height keeps small popups out: one 24 pixels high is skipped, one of 120 is taken.
        if (w != icon && info.overrideRedirect && info.mapState == MapState::Viewable &&
            info.geometry.height() > 40)
            return w;
    }
    return 0;
}

void TavolinProcess::sendTerm()
{
    // kill() with pid 0 would signal the test's whole process group, the test included.
    if (pid() > 0)
        ::kill(pid_t(pid()), SIGTERM);
}

void TavolinProcess::kill()
{
    if (pid() > 0)
        ::kill(pid_t(pid()), SIGKILL);
}

std::optional<int> TavolinProcess::waitForExit(int timeoutMs)
{
    // waitForFinished() returns false for a process that has already ended, so the state is
    // checked first.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return std::nullopt;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

bool TavolinProcess::crashed() const
{
    return m_process.state() == QProcess::NotRunning &&
           m_process.exitStatus() == QProcess::CrashExit;
}

QByteArray TavolinProcess::standardOutput()
{
    // Reading drains QProcess's buffer, so the pieces are gathered and each call returns all the
    // output collected so far.
    m_out += m_process.readAllStandardOutput();
    return m_out;
}

QByteArray TavolinProcess::standardError()
{
    m_err += m_process.readAllStandardError();
    return m_err;
}

} // namespace E2E
