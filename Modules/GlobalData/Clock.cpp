/*
 * Reads the system and steady clocks in whole milliseconds; duration_cast drops the fraction, so
 * 1.9 ms gives 1.
 */
#include "Clock.h"

#include <chrono>

std::int64_t systemMillisNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t steadyMillisNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
