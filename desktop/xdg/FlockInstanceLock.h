#pragma once

#include "InstanceLock.h"

// flock() on a file in the user's runtime folder; the kernel frees it when the
// process ends, however it ends.
class FlockInstanceLock final : public InstanceLock
{
public:
    FlockInstanceLock() = default;
    ~FlockInstanceLock() override;
    FlockInstanceLock(const FlockInstanceLock &) = delete;
    FlockInstanceLock &operator=(const FlockInstanceLock &) = delete;

    bool tryAcquire(const QString &name) override;

private:
    int m_fd = -1;
};
