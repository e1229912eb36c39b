/*
 * Checks when ThrottleDue lets another send through, given the time of the last send and the
 * current time in milliseconds. Each case builds both times with utcMillis and names the expected
 * outcome. A send is held only when both times lie in the same second, the clock has not gone back
 * and at most 100 ms have passed.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "Source/SendThrottle.h"

namespace
{
// Reads the fields as UTC, so the host's time zone cannot shift a case. std::tm counts years from
// 1900 and months from 0: March 2024 becomes 124 and 2.
std::int64_t utcMillis(int year, int month, int day, int hour, int minute, int second, int millis)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
#ifdef _WIN32
    const std::time_t seconds = _mkgmtime(&time);
#else
    const std::time_t seconds = timegm(&time);
#endif
    return static_cast<std::int64_t>(seconds) * 1000 + millis;
}
} // namespace

TEST(SendThrottle, DueRule)
{
    enum class Send
    {
        held,
        due
    };
    struct Case
    {
        const char* what;
        std::int64_t last;
        std::int64_t now;
        Send send;
    };
    // The limit is exclusive: 100 to 200 ms is held, 100 to 201 ms is due. From .999 to the next
    // .000 only 1 ms passes, yet the new second makes it due.
    const Case cases[] = {
        {"same moment", utcMillis(2024, 3, 5, 10, 20, 30, 500), utcMillis(2024, 3, 5, 10, 20, 30, 500),
         Send::held},
        {"100 ms within a second", utcMillis(2024, 3, 5, 10, 20, 30, 100),
         utcMillis(2024, 3, 5, 10, 20, 30, 200), Send::held},
        {"101 ms within a second", utcMillis(2024, 3, 5, 10, 20, 30, 100),
         utcMillis(2024, 3, 5, 10, 20, 30, 201), Send::due},
        {"a new second 1 ms later", utcMillis(2024, 3, 5, 10, 20, 30, 999),
         utcMillis(2024, 3, 5, 10, 20, 31, 0), Send::due},
        {"a new hour", utcMillis(2024, 3, 5, 10, 59, 59, 990), utcMillis(2024, 3, 5, 11, 0, 0, 10),
         Send::due},
        {"midnight at a month's turn", utcMillis(2024, 1, 31, 23, 59, 59, 990),
         utcMillis(2024, 2, 1, 0, 0, 0, 10), Send::due},
        {"a day later at the same time", utcMillis(2024, 2, 29, 12, 0, 0, 0),
         utcMillis(2024, 3, 1, 12, 0, 0, 50), Send::due},
        {"clock stepped back 1 ms", utcMillis(2024, 3, 5, 10, 20, 30, 500),
         utcMillis(2024, 3, 5, 10, 20, 30, 499), Send::due},
        {"clock stepped back an hour", utcMillis(2024, 3, 5, 10, 20, 30, 500),
         utcMillis(2024, 3, 5, 9, 20, 30, 520), Send::due},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThrottleDue(c.last, c.now), c.send == Send::due) << c.what;
}
