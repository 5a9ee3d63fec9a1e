#pragma once

#include <QString>

// One running copy per user session. The lock is held until the object dies
// (or the process ends, however it ends).
class InstanceLock
{
public:
    enum class Outcome {
        Acquired,
        HeldByAnother, // another copy runs
        Unusable,      // the lock could not be made or taken; errorString() says why
    };

    virtual ~InstanceLock() = default;
    virtual Outcome acquire(const QString &name) = 0;
    // Why the latest acquire() answered Unusable, in plain words.
    virtual QString errorString() const = 0;

    // False when another copy holds the lock or the lock cannot be made.
    bool tryAcquire(const QString &name) { return acquire(name) == Outcome::Acquired; }
};
