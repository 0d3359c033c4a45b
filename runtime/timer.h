// The clock: the time of day as seconds since midnight, in single precision.
#pragma once

#include "platform/clock.h"

namespace quillmere {

// Seconds since midnight now, 0 <= t < 86400: the single nearest to the hundredths of
// the time of day divided by 100. Every call reads the clock afresh.
//   00:00:00.01 -> 0.00999999977648258209228515625
//   13:45:30.55 -> 49530.55078125
//   23:59:59.99 -> 86399.9921875
float timer_seconds();

// The same for a given reading (hours 0-23, minutes and seconds 0-59, hundredths 0-99).
float timer_seconds_from(const platform::TimeOfDay& time);

}  // namespace quillmere
