/*
 * Runs a dbus-daemon as a child process and puts further child processes on it. start() has to
 * succeed first: it reads the address from the daemon's output, and connection(), waitForName()
 * and startProgram() build on that address. m_programs owns its raw QProcess pointers until
 * stopProgram() or the destructor stops and deletes them.
 */
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

// Everyone may own and call anything: the bus is the test's alone.
const char config[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Blocks for up to about ten seconds: five after SIGTERM, then five more after the kill. Deleting
// the QProcess stays with the caller.
void stop(QProcess *process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate(); // SIGTERM to its own process id
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

} // namespace

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    while (!m_programs.isEmpty()) {
        QProcess *program = m_programs.takeLast();
        stop(program);
        delete program;
    }
    // Qt keeps a named connection open until it is disconnected by name. The name is empty until
    // start() has read an address.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_daemon)
        stop(m_daemon.get());
}

bool PrivateBus::start()
{
    if (!m_dir.isValid())
        return false;
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary folder replaces %1, so the daemon puts its socket there.
    file.write(QString::fromLatin1(config).arg(m_dir.path()).toUtf8());
    file.close();
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(5000))
        return false;
    // Output may arrive in pieces, so this waits for a whole line. The five seconds limit each
    // wait, not the sum.
    while (!m_daemon->canReadLine()) {
        if (!m_daemon->waitForReadyRead(5000))
            return false;
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    // connectToBus returns the existing connection for a known name, so connection() can be called
    // repeatedly; the address keeps two buses apart.
    m_connectionName = QStringLiteral("private-bus-") + m_address;
    return connection().isConnected();
}

QDBusConnection PrivateBus::connection() const
{
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}

bool PrivateBus::waitForName(const QString &name, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QDBusConnectionInterface *bus = connection().interface();
    // Asked before the deadline is checked, so even a timeout of 0 gets one look.
    while (!bus->isServiceRegistered(name).value()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QProcess *PrivateBus::startProgram(const QString &program, const QStringList &arguments,
                                   const QString &name, const QProcessEnvironment &extra)
{
    auto *process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    // Inserted after `extra`, so `extra` cannot redirect the program to another bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Listed before it starts, so the destructor also deletes a process that failed to start.
    m_programs.append(process);
    process->start(program, arguments);
    if (!process->waitForStarted(5000))
        return nullptr;
    if (!name.isEmpty() && !waitForName(name)) {
        stopProgram(process);
        return nullptr;
    }
    return process;
}

void PrivateBus::stopProgram(QProcess *program)
{
    // A pointer not in the list, such as one already stopped, is ignored and so never deleted
    // twice.
    if (!m_programs.removeOne(program))
        return;
    stop(program);
    delete program;
}
