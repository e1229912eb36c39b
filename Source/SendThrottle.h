// When the next knob request may go to the unit: at most one per 100 ms within a second,
// and at once whenever the second or the day changes.
#pragma once

#include <cstdint>

// lastMillis: milliseconds since the epoch (UTC) of the last knob send; nowMillis: the time now.
bool ThrottleDue(std::int64_t lastMillis, std::int64_t nowMillis);
