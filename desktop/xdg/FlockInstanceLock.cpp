#include "FlockInstanceLock.h"

FlockInstanceLock::~FlockInstanceLock() = default;

bool FlockInstanceLock::tryAcquire(const QString &) { return true; }
