#pragma once

#include "InstanceLock.h"

#include <QString>

// flock() on <name>.lock in the user's runtime folder ($XDG_RUNTIME_DIR, else
// a 0700 folder of ours under the temp folder named with the uid); the kernel
// frees it when the process ends, however it ends. The descriptor is
// close-on-exec, so programs we start never keep the lock.
class FlockInstanceLock final : public InstanceLock
{
public:
    FlockInstanceLock() = default;
    ~FlockInstanceLock() override;
    FlockInstanceLock(const FlockInstanceLock &) = delete;
    FlockInstanceLock &operator=(const FlockInstanceLock &) = delete;

    Outcome acquire(const QString &name) override;
    QString errorString() const override { return m_error; }

    // The folder the lock files live in; empty when no safe folder exists,
    // and then *why says what is wrong with it.
    static QString lockFolder(QString *why = nullptr);

private:
    void release();

    int m_fd = -1;
    QString m_name;
    QString m_error;
};
