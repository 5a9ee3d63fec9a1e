#pragma once

#include <QDBusConnection>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// A session bus of a test's own (dbus-daemon with a configuration that
// activates nothing), the programs the test starts on it, and a connection
// to it. Everything it started is stopped by process id, the programs first.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool start();
    QString address() const { return m_address; }
    QDBusConnection connection() const;
    // A folder that lives as long as the bus, for the programs' files.
    QString folder() const { return m_dir.path(); }

    // Starts a program with the bus as its session bus and `extra` added to
    // this process's environment; waits until `name` has an owner on the bus
    // (when it is not empty). Null when it did not start or took no name.
    QProcess *startProgram(const QString &program, const QStringList &arguments,
                           const QString &name,
                           const QProcessEnvironment &extra = QProcessEnvironment());
    // Stops one program that startProgram started.
    void stopProgram(QProcess *program);
    bool waitForName(const QString &name, int timeoutMs = 10000) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QList<QProcess *> m_programs;
    QString m_address;
    QString m_connectionName;
};
