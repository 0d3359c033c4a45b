// The 24-bit generator: its fixed start, the worked example, and the full period.
#include "runtime/random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillmere {
namespace {

// Read during this file's dynamic initialisation, before any test has drawn a term: the
// state is initialised data, in place before any code of the program runs.
const std::uint32_t state_at_start = random_state;

constexpr std::uint32_t initial_state = 327680;

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { random_state = initial_state; }
};

using RandomSequence = RandomTest;
using RandomPeriod = RandomTest;

TEST_F(RandomSequence, StartsFromItsInitialisedState) {
  EXPECT_EQ(state_at_start, initial_state);
}

TEST_F(RandomSequence, FirstThreeTermsOfARun) {
  struct Step {
    std::uint32_t state;
    float result;
  };
  // clang-format off
  const Step steps[] = {
      {11837123, 0.705547511577606201171875f},
      {8949370, 0.53342401981353759765625f},
      {9722709, 0.579518616199493408203125f},
  };
  // clang-format on
  for (const Step& step : steps) {
    const float r = next_random();
    EXPECT_EQ(random_state, step.state);
    EXPECT_EQ(r, step.result);
    // Exact: the state over 2^24, nothing rounded away.
    EXPECT_EQ(static_cast<double>(r) * 16777216.0, static_cast<double>(step.state));
  }
}

TEST_F(RandomPeriod, RunsThroughEveryStateOnce) {
  // 0.0 comes once, the largest term is 1 - 2^-24, 1.0 never; the state is back after
  // exactly 2^24 steps and not before.
  std::uint32_t zeros = 0;
  float largest = 0;
  std::uint32_t steps = 0;
  do {
    const float r = next_random();
    ++steps;
    if (r == 0.0f) ++zeros;
    if (r > largest) largest = r;
    ASSERT_LT(random_state, 16777216u);
    ASSERT_EQ(static_cast<double>(r) * 16777216.0, static_cast<double>(random_state));
  } while (random_state != initial_state && steps <= 16777216);
  EXPECT_EQ(steps, 16777216u);
  EXPECT_EQ(zeros, 1u);
  EXPECT_EQ(largest, 0.999999940395355224609375f);
}

}  // namespace
}  // namespace quillmere
