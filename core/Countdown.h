#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// The countdown's arithmetic. Times are milliseconds of a monotonic clock.
namespace Countdown {

// The wait in whole milliseconds: seconds × 1000 rounded to the nearest
// integer, an exact half to the even neighbour (0.0625 s -> 62, 0.1875 s ->
// 188). Kept within 32-bit signed range; not-a-number gives 0.
qint32 waitMs(double seconds);

// Whether a wait arms the launch timer: a wait of 0 or below never launches.
inline bool armsLaunch(qint32 waitMs)
{
    return waitMs > 0;
}

// The seconds left before the deadline, never below 0.
double secondsLeft(qint64 deadlineMs, qint64 nowMs);

// The counter's text: fixed notation, two decimals, the locale's decimal
// separator, no digit grouping.
QString counterText(double seconds, const QLocale &locale);

} // namespace Countdown
