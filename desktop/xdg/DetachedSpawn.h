#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Starts programs detached with posix_spawn, which does not copy our memory
// (the kernel's vfork path), so a start costs the same whatever our size:
// a session of their own, signal mask and dispositions as at a fresh login,
// standard streams on /dev/null, none of our descriptors, our current folder.
// The programs are our children; each is reaped when it ends (a pidfd in the
// event loop), so none is left a zombie, and they outlive us.
class DetachedSpawner final : public QObject
{
    Q_OBJECT
public:
    explicit DetachedSpawner(QObject *parent = nullptr);
    ~DetachedSpawner() override;

    // program: the file to execute; argv: argv[0] first. Answers the reason
    // of a failure, nothing once the program runs. A file that the kernel
    // cannot execute as it stands (a script without "#!") is run by /bin/sh,
    // as execvp and the shells do.
    std::optional<QString> spawn(const QString &program, const QStringList &argv);

    // A child started by other means (GIO's launch of a desktop entry), now
    // reaped here like those spawned above.
    void watch(int pid);

    // For children that others fork: in the child, before exec, what spawn()
    // does for its own. Only async-signal-safe calls.
    static void detachInChild();
};
