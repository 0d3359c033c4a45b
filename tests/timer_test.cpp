// The clock: seconds since midnight in single precision from one time-of-day reading, and
// the time of day the host reads.
#include "runtime/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/clock.h"

namespace quillmere {
namespace {

using platform::TimeOfDay;

// Every example reading with the exact value of its single.
TEST(TimerSeconds, ExampleReadings) {
  struct Case {
    TimeOfDay time;
    float seconds;
  };
  // clang-format off
  const Case cases[] = {
      {{0, 0, 0, 0},    0.0f},
      {{0, 0, 0, 1},    0.00999999977648258209228515625f},
      {{9, 6, 7, 99},   32767.990234375f},
      {{12, 0, 0, 0},   43200.0f},
      {{13, 45, 30, 55}, 49530.55078125f},
      {{18, 12, 16, 1}, 65536.0078125f},
      {{23, 59, 59, 99}, 86399.9921875f},   // the largest possible result
  };
  // clang-format on
  for (const Case& c : cases) {
    float seconds = timer_seconds_from(c.time);
    EXPECT_EQ(seconds, c.seconds) << c.time.hour << ":" << c.time.minute << ":" << c.time.second
                                  << "." << c.time.hundredths;
  }
}

// For every reading of a day, the result is the single nearest to hundredths / 100, and
// readings one hundredth apart give different singles. The distances are exact in double:
// 100 times a single needs at most 31 significant bits, and its difference from the whole
// number of hundredths is below 1.
TEST(TimerSeconds, EveryReadingOfADayGivesTheNearestSingle) {
  float previous = -1.0f;
  for (std::int32_t n = 0; n < 8'640'000; ++n) {
    TimeOfDay time{n / 360000, n / 6000 % 60, n / 100 % 60, n % 100};
    float seconds = timer_seconds_from(time);
    double distance = std::fabs(100.0 * seconds - n);
    double below = std::fabs(100.0 * std::nextafter(seconds, -1.0f) - n);
    double above = std::fabs(100.0 * std::nextafter(seconds, 1e6f) - n);
    if (!(distance < below && distance < above && seconds > previous)) {
      FAIL() << "hundredths " << n << " give " << seconds;
    }
    previous = seconds;
  }
}

// Across midnight the later reading is the smaller: nothing counts days.
TEST(TimerSeconds, MidnightStartsAgainAtZero) {
  float before = timer_seconds_from({23, 59, 59, 99});
  float after = timer_seconds_from({0, 0, 0, 0});
  EXPECT_LT(after, before);
  EXPECT_EQ(after, 0.0f);
  EXPECT_EQ(timer_seconds_from({0, 0, 0, 1}) - before, 0.00999999977648258209228515625f - before);
}

TEST(TimerSeconds, ReadsTheHostClock) {
  float first = timer_seconds();
  float second = timer_seconds();
  EXPECT_GE(first, 0.0f);
  EXPECT_LT(first, 86400.0f);
  // The second reading is not earlier, unless midnight came between the two.
  EXPECT_TRUE(second >= first || (first > 86399.0f && second < 1.0f)) << first << " " << second;
}

// The host's time of day from nanoseconds since midnight: hundredths truncated, and
// whatever lies outside one day taken modulo a day.
TEST(TimeOfDayAt, TruncatesToHundredthsAndWrapsAtMidnight) {
  constexpr std::int64_t second = 1'000'000'000;
  constexpr std::int64_t day = 86'400 * second;
  struct Case {
    std::int64_t ns;
    TimeOfDay expected;
  };
  // clang-format off
  const Case cases[] = {
      {0,                                  {0, 0, 0, 0}},
      {9'999'999,                          {0, 0, 0, 0}},    // just under a hundredth
      {10'000'000,                         {0, 0, 0, 1}},
      {(13 * 3600 + 45 * 60 + 30) * second + 559'999'999, {13, 45, 30, 55}},
      {day - 1,                            {23, 59, 59, 99}},
      {day,                                {0, 0, 0, 0}},    // midnight, not 24:00
      {day + 61 * second,                  {0, 1, 1, 0}},    // a run that went past midnight
      {-10'000'000,                        {23, 59, 59, 99}},
      {3 * day + 3600 * second,            {1, 0, 0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    TimeOfDay time = platform::time_of_day_at(c.ns);
    EXPECT_EQ(time.hour, c.expected.hour) << c.ns;
    EXPECT_EQ(time.minute, c.expected.minute) << c.ns;
    EXPECT_EQ(time.second, c.expected.second) << c.ns;
    EXPECT_EQ(time.hundredths, c.expected.hundredths) << c.ns;
  }
}

TEST(ReadTimeOfDay, FieldsAreInRangeAndAdvance) {
  TimeOfDay first = platform::read_time_of_day();
  TimeOfDay second = platform::read_time_of_day();
  for (const TimeOfDay& time : {first, second}) {
    EXPECT_GE(time.hour, 0);
    EXPECT_LE(time.hour, 23);
    EXPECT_GE(time.minute, 0);
    EXPECT_LE(time.minute, 59);
    EXPECT_GE(time.second, 0);
    EXPECT_LE(time.second, 59);
    EXPECT_GE(time.hundredths, 0);
    EXPECT_LE(time.hundredths, 99);
  }
  auto hundredths = [](const TimeOfDay& t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  };
  int step = hundredths(second) - hundredths(first);
  EXPECT_TRUE((step >= 0 && step < 100) || step < -8'639'000) << step;
}

}  // namespace
}  // namespace quillmere
