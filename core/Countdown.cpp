/*
 * Turns seconds into a bounded timer wait, a deadline into the seconds left, and seconds into
 * text. No clock is read here; the caller supplies both times.
 */
#include "Countdown.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace Countdown {

qint32 waitMs(double seconds)
{
    const double ms = seconds * 1000.0;
    // Must precede the range tests: every ordered comparison with NaN is false, so it would reach
    // the integer conversion, which is undefined for it.
    if (std::isnan(ms))
        return 0;
    constexpr double Max = std::numeric_limits<qint32>::max();
    constexpr double Min = std::numeric_limits<qint32>::min();
    if (ms >= Max)
        return std::numeric_limits<qint32>::max();
    if (ms <= Min)
        return std::numeric_limits<qint32>::min();
    // nearbyint rounds in the current mode, which is to nearest, ties to even.
    const int saved = std::fegetround();
    // The caller's rounding mode is put back afterwards, so other arithmetic on this thread is
    // unaffected.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(ms);
    std::fesetround(saved);
    return qint32(rounded);
}

double secondsLeft(qint64 deadlineMs, qint64 nowMs)
{
    const qint64 left = deadlineMs - nowMs;
    return left > 0 ? double(left) / 1000.0 : 0.0;
}

QString counterText(double seconds, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(seconds, 'f', 2);
}

} // namespace Countdown
