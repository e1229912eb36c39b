// Calendar fields of a moment, thread-safe: the C library's localtime and gmtime share
// one buffer between threads.
#pragma once

#include <ctime>

namespace CalendarTime
{
std::tm local(std::time_t moment);
std::tm utc(std::time_t moment);
} // namespace CalendarTime
