// The time of day: the local wall clock read once, then advanced by the monotonic clock.
#include "platform/clock.h"

#include <time.h>

#include <cstdint>

namespace quillmere::platform {
namespace {

constexpr std::int64_t ns_per_hundredth = 10'000'000;
constexpr std::int64_t ns_per_second = 1'000'000'000;
constexpr std::int64_t ns_per_day = 86'400 * ns_per_second;

bool clock_started = false;
std::int64_t start_ns_since_midnight = 0;  // the local time of day at the first reading
std::int64_t start_monotonic_ns = 0;       // the monotonic clock at the same moment
std::int64_t last_reading_monotonic_ns = 0;

std::int64_t as_ns(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * ns_per_second + time.tv_nsec;
}

}  // namespace

TimeOfDay time_of_day_at(std::int64_t ns_since_midnight) {
  std::int64_t ns = ns_since_midnight % ns_per_day;
  if (ns < 0) ns += ns_per_day;
  std::int64_t hundredths = ns / ns_per_hundredth;  // truncated
  TimeOfDay time;
  time.hundredths = static_cast<int>(hundredths % 100);
  std::int64_t seconds = hundredths / 100;
  time.second = static_cast<int>(seconds % 60);
  time.minute = static_cast<int>(seconds / 60 % 60);
  time.hour = static_cast<int>(seconds / 3600);
  return time;
}

TimeOfDay read_time_of_day() {
  timespec now_monotonic;
  if (!clock_started) {
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &now_monotonic);
    tm local{};
    localtime_r(&wall.tv_sec, &local);
    // A leap second's tm_sec of 60 simply counts into the next minute.
    std::int64_t seconds =
        (static_cast<std::int64_t>(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec;
    start_ns_since_midnight = seconds * ns_per_second + wall.tv_nsec;
    start_monotonic_ns = as_ns(now_monotonic);
    clock_started = true;
  } else {
    clock_gettime(CLOCK_MONOTONIC, &now_monotonic);
  }
  last_reading_monotonic_ns = as_ns(now_monotonic);
  return time_of_day_at(start_ns_since_midnight + (last_reading_monotonic_ns - start_monotonic_ns));
}

std::int64_t last_time_of_day_reading_ns() {
  return last_reading_monotonic_ns;
}

}  // namespace quillmere::platform
