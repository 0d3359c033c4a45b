// The units the methods and phase bodies run on: the model's and the checked unit's
// constants are the benchmark's, the same source gives the benchmark's values on the
// model, and a trap on the checked unit ends only its pass.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "bench/phase_bodies.h"
#include "bench/phases.h"
#include "platform/fpu_trap.h"
#include "platform/x86/x87.h"
#include "runtime/float_control.h"
#include "runtime/math_inline.h"
#include "runtime/random.h"
#include "verify/checked_unit.h"
#include "verify/model_unit.h"
#include "verify/tally.h"
#include "verify/unit_traps.h"

namespace quillmere::verify {
namespace {

using X87Unit = UnitWithFrame<platform::X87Instructions>;

// The program's settings for each test, and the caller's put back after it.
class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_control_ = platform::fnstcw();
    platform::fldcw(program_control_word);
    model_state = {program_control_word, 0};
    checked_control_word = program_control_word;
  }
  void TearDown() override {
    platform::fnclex();
    platform::fldcw(saved_control_);
  }

 private:
  std::uint16_t saved_control_ = 0;
};

TEST_F(UnitsTest, TheConstantsAreTheBenchmarks) {
  struct Constant {
    const char* name;
    long double unit;
    ModelReal model;
    CheckedReal checked;
  };
  const Constant constants[] = {
      {"zero", X87Unit::zero, ModelUnit::zero, CheckedUnit::zero},
      {"one", X87Unit::one, ModelUnit::one, CheckedUnit::one},
      {"quarter_pi", X87Unit::quarter_pi, ModelUnit::quarter_pi, CheckedUnit::quarter_pi},
      {"half_pi", X87Unit::half_pi, ModelUnit::half_pi, CheckedUnit::half_pi},
      {"default_nan", X87Unit::default_nan, ModelUnit::default_nan, CheckedUnit::default_nan},
      {"positive_infinity", X87Unit::positive_infinity, ModelUnit::positive_infinity,
       CheckedUnit::positive_infinity},
      {"scale_limit", X87Unit::scale_limit, ModelUnit::scale_limit, CheckedUnit::scale_limit},
      {"pow_quiet_base_high", X87Unit::pow_quiet_base_high, ModelUnit::pow_quiet_base_high,
       CheckedUnit::pow_quiet_base_high},
  };
  for (const Constant& c : constants) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(X87Unit::bits(c.unit), ModelUnit::bits(c.model));
    EXPECT_EQ(X87Unit::bits(c.unit), CheckedUnit::bits(c.checked));
  }
}

double on_model(ModelReal value) {
  double stored = 0;
  ModelUnit::store(stored, value);
  return stored;
}

// The functions' own edge values, through the same source on the model.
TEST_F(UnitsTest, TheMathFunctionsOnTheModelGiveTheirKnownValues) {
  struct Case {
    const char* what;
    double model;
    double expected;
  };
  const Case cases[] = {
      {"sin 1", on_model(inline_math::sin<ModelUnit>(1.0f)), 0.8414709848078965},
      {"cos 1", on_model(inline_math::cos<ModelUnit>(1.0f)), 0.5403023058681398},
      {"sin -1", on_model(inline_math::sin<ModelUnit>(-1.0f)), -0.8414709848078965},
      {"atan 1", on_model(inline_math::atan<ModelUnit>(1.0f)), 0.7853981633974483},
      {"log 1", on_model(inline_math::log<ModelUnit>(1.0f)), 0.0},
      {"exp 708", on_model(inline_math::exp<ModelUnit>(708.0f)), 3.0233831442760550e307},
      {"pow 709, 2", on_model(inline_math::pow<ModelUnit>(709.0f, 2.0f)), 502681.0},
      {"pow 50000, 2", on_model(inline_math::pow<ModelUnit>(50000.0f, 2.0f)), 2500000000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.model), std::bit_cast<std::uint64_t>(c.expected));
  }
}

// The first passes of every phase on the model store what the benchmark's own code stores
// on this unit (their values are far from any rounding boundary of a double).
TEST_F(UnitsTest, ThePhaseBodiesOnTheModelStoreTheBenchmarksValues) {
  const std::uint32_t saved_state = random_state;
  for (int phase = 1; phase <= phase_count; ++phase) {
    for (float x = 1; x <= 20; x = x + 1) {
      SCOPED_TRACE("phase " + std::to_string(phase) + ", x = " + std::to_string(x));
      const std::uint32_t start = random_state;
      phase_body(phase, x);
      const double unit[3] = {value_a, value_b, value_c};
      const std::uint32_t after = random_state;
      random_state = start;
      phase_bodies::phase_pass<ModelUnit>(phase, x);
      EXPECT_EQ(random_state, after);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value_a), std::bit_cast<std::uint64_t>(unit[0]));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value_b), std::bit_cast<std::uint64_t>(unit[1]));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value_c), std::bit_cast<std::uint64_t>(unit[2]));
    }
  }
  random_state = saved_state;
}

// A store that overflows a double traps on the unit (overflow is unmasked): the pass ends
// with the trap named, the unit is back in the program's settings, and the next pass runs.
TEST_F(UnitsTest, ATrapOnTheCheckedUnitEndsOnlyItsPass) {
  Tally tally;
  check_tally = &tally;
  catch_unit_traps();
  double stored = 0;
  auto overflowing = [&] { CheckedUnit::store(stored, CheckedReal::of(0x1p2000L)); };
  EXPECT_FALSE(run_catching(overflowing));
  EXPECT_EQ(last_unit_trap().rfind("overflow trap at FST m64, operand 0:47CF:8000000000000000", 0),
            0u)
      << last_unit_trap();
  EXPECT_EQ(platform::fnstcw(), program_control_word);
  auto fitting = [&] { CheckedUnit::store(stored, CheckedReal::of(0.5L)); };
  EXPECT_TRUE(run_catching(fitting));
  EXPECT_EQ(stored, 0.5);
  platform::fpu_trap_restore();
  check_tally = nullptr;
}

}  // namespace
}  // namespace quillmere::verify
