#pragma once

#include <QString>

// The label the current keyboard layout gives a key (by virtual-key code).
class KeyNames
{
public:
    virtual ~KeyNames() = default;
    virtual QString keyName(int virtualKey) const = 0; // empty when no such key
};
