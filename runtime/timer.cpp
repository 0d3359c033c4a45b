#include "runtime/timer.h"

namespace quillmere {

float timer_seconds() {
  return timer_seconds_from(platform::read_time_of_day());
}

float timer_seconds_from(const platform::TimeOfDay& time) {
  // Whole minutes since midnight, in integer arithmetic.
  int minutes = time.hour * 60 + time.minute;
  // Then in floating point, in this order. Every value before the division is an exact
  // integer, at most 8,639,999 (the hundredths since midnight), so only the division and
  // the final conversion round; in double, rounding the quotient to single gives the
  // single nearest to the exact quotient for every possible reading (the unit tests check
  // them all), so the double rounding does no harm.
  double v = minutes;
  v = v * 60;
  v = v + time.second;
  v = v * 100;
  v = v + time.hundredths;
  v = v / 100;
  return static_cast<float>(v);
}

}  // namespace quillmere
