// The local time of day, read in one piece.
#pragma once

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

}  // namespace quillmere::platform
