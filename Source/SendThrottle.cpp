#include "SendThrottle.h"

#include <ctime>

#include "../Platform/CalendarTime.h"

namespace
{
// The clock reading the throttle compares: hhmmss with milliseconds, and the day of the month.
struct ThrottleTime
{
    std::int64_t stamp;
    int day;
};

ThrottleTime throttleTime(std::int64_t millis)
{
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    const std::tm utc = CalendarTime::utc(seconds);
    const std::int64_t hms = (static_cast<std::int64_t>(utc.tm_hour) * 100 + utc.tm_min) * 100 + utc.tm_sec;
    return {hms * 100000 + millis % 1000, utc.tm_mday};
}
} // namespace

bool ThrottleDue(std::int64_t lastMillis, std::int64_t nowMillis)
{
    const auto last = throttleTime(lastMillis);
    const auto now = throttleTime(nowMillis);
    // A clock that stepped backwards must not hold sends back for hours.
    return now.day != last.day || now.stamp - last.stamp > 100 || now.stamp < last.stamp;
}
