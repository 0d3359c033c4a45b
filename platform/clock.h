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

// The monotonic clock (nanoseconds, the clock of monotonic_ns in system_facts.h) at the
// last read_time_of_day: a finer measure of a stretch timed by the time of day can start
// and end at the very moments of its readings.
std::int64_t last_time_of_day_reading_ns();

// The time of day `ns_since_midnight` nanoseconds after midnight, the fraction of the
// hundredth truncated; any value, negative or past a day, is taken modulo one day.
TimeOfDay time_of_day_at(std::int64_t ns_since_midnight);

}  // namespace quillmere::platform
