/*
 * Fills the calendar fields through the Windows variants, which take the destination first, the
 * reverse of localtime_r.
 */
#include "CalendarTime.h"

namespace CalendarTime
{
std::tm local(std::time_t moment)
{
    std::tm fields{};
    localtime_s(&fields, &moment);
    return fields;
}

std::tm utc(std::time_t moment)
{
    std::tm fields{};
    gmtime_s(&fields, &moment);
    return fields;
}
} // namespace CalendarTime
