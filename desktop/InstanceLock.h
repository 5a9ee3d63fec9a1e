#pragma once

#include <QString>

// One running copy per user session. The lock is held until the object dies
// (or the process ends, however it ends).
class InstanceLock
{
public:
    virtual ~InstanceLock() = default;
    // False when another copy holds the lock or the lock cannot be made.
    virtual bool tryAcquire(const QString &name) = 0;
};
