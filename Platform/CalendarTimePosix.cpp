/*
 * Breaks a moment into calendar fields with the reentrant calls, which write into a struct local
 * to each call.
 */
#include "CalendarTime.h"

namespace CalendarTime
{
std::tm local(std::time_t moment)
{
    std::tm fields{};
    localtime_r(&moment, &fields);
    return fields;
}

std::tm utc(std::time_t moment)
{
    std::tm fields{};
    gmtime_r(&moment, &fields);
    return fields;
}
} // namespace CalendarTime
