// The local time of day, read in one piece.
#pragma once

#include <cstdint>

namespace quillmere::platform {

struct TimeOfDay {
  int hour;        // 0-23
  int minute;      // 0-59
  int second;      // 0-59
  int hundredths;  // 0-99, the fraction of the second truncated
};

// The time of day now. The wall clock is read once, at the first call; later readings
// advance it by the monotonic clock, so that setting the system clock during a run does
// not distort it. Midnight wraps to 00:00:00.00.
TimeOfDay read_time_of_day();

// The time of day `ns_since_midnight` nanoseconds after midnight, the fraction of the
// hundredth truncated; any value, negative or past a day, is taken modulo one day.
TimeOfDay time_of_day_at(std::int64_t ns_since_midnight);

}  // namespace quillmere::platform
