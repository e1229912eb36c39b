// The clocks that the modules share, in milliseconds.
#pragma once

#include <cstdint>

// Milliseconds since the epoch of the system clock: what a knob send is stamped with.
std::int64_t systemMillisNow();
// Milliseconds of the steady clock: for deadlines, which a change of the system time must not move.
std::int64_t steadyMillisNow();
