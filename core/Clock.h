#pragma once

#include <QtGlobal>

// A monotonic millisecond clock, so the countdown is right at any hour.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
};

class SteadyClock final : public Clock
{
public:
    qint64 nowMs() const override;
};
