// The software unit as the methods and phase bodies use it: the whole run's values bit for
// bit as the model computes them, the unit's traps where its control word leaves an
// exception unmasked, and the frame's special cases.
#include "platform/soft/soft_unit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "bench/pass_values.h"
#include "bench/phase_bodies.h"
#include "bench/phases.h"
#include "runtime/float_control.h"
#include "runtime/math_inline.h"
#include "runtime/random.h"
#include "verify/model_unit.h"

namespace quillmere {
namespace {

using platform::soft::unit_state;
using Soft = SoftUnit::Real;

constexpr int passes_per_phase = 50000;
constexpr std::uint32_t run_initial_random_state = 327680;

// What a trap handed over, thrown out of the instruction.
struct Trapped {
  std::uint16_t exceptions;
};
void throw_trap(std::uint16_t exceptions, std::uintptr_t) { throw Trapped{exceptions}; }

// The program's settings on the software unit, a throwing trap handler, and both put back.
class SoftUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = unit_state;
    unit_state = {program_control_word, 0};
    platform::soft::set_trap_handler(throw_trap);
  }
  void TearDown() override {
    platform::soft::set_trap_handler(nullptr);
    unit_state = saved_;
  }

 private:
  platform::soft::UnitState saved_;
};

// The values of a whole run on Unit: value_a, value_b and value_c of every pass of the eight
// phases, the random sequence running on from phase to phase as in the run.
template <class Unit>
std::vector<std::uint64_t> whole_run_on() {
  std::vector<std::uint64_t> values;
  values.reserve(std::size_t{3} * phase_count * passes_per_phase);
  random_state = run_initial_random_state;
  for (int phase = 1; phase <= phase_count; ++phase) {
    for (float x = 1; x <= passes_per_phase; x = x + 1) {
      phase_bodies::phase_pass<Unit>(phase, x);
      for (double v : {value_a, value_b, value_c}) values.push_back(std::bit_cast<std::uint64_t>(v));
    }
  }
  return values;
}

TEST_F(SoftUnitTest, TheWholeRunsValuesAreTheModelsBitForBit) {
  verify::model_state = {program_control_word, 0};
  const std::vector<std::uint64_t> model = whole_run_on<verify::ModelUnit>();
  const std::vector<std::uint64_t> soft = whole_run_on<SoftUnit>();
  ASSERT_EQ(soft.size(), model.size());
  ASSERT_EQ(soft.size(), 1200000u);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < soft.size(); ++i) {
    if (soft[i] == model[i]) continue;
    if (differing++ < 5) {
      ADD_FAILURE() << "phase " << i / (3 * passes_per_phase) + 1 << ", x = "
                    << i % (3 * passes_per_phase) / 3 + 1 << ", value " << i % 3;
    }
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(unit_state.control_word, program_control_word);
}

TEST_F(SoftUnitTest, UnmaskedExceptionsTrapAtTheirInstructionAndMaskedOnesOnlyFlag) {
  struct Case {
    const char* what;
    void (*operation)();
    std::uint16_t trapped;
  };
  static double stored = 0;
  const Case cases[] = {
      {"1 / 0", [] { (void)(Soft(1.0) / Soft(0.0)); }, platform::exception_zero_divide},
      {"0 / 0", [] { (void)(Soft(0.0) / Soft(0.0)); }, platform::exception_invalid},
      {"inf - inf", [] { (void)(SoftUnit::positive_infinity - SoftUnit::positive_infinity); },
       platform::exception_invalid},
      {"2^16383 * 2", [] { (void)(Soft(0x1p1023) * Soft(0x1p1023) * Soft(0x1p1023) *
                                   Soft(0x1p1023) * Soft(0x1p1023) * Soft(0x1p1023) *
                                   Soft(0x1p1023) * Soft(0x1p1023) * Soft(0x1p1023) *
                                   Soft(0x1p1023) * Soft(0x1p1023) * Soft(0x1p1023) *
                                   Soft(0x1p1023) * Soft(0x1p1023) * Soft(0x1p1023) *
                                   Soft(0x1p1023) * Soft(0x1p1023)); },
       platform::exception_overflow},
      {"store of 2^1024", [] { SoftUnit::store(stored, Soft(0x1p1023) * Soft(2.0)); },
       platform::exception_overflow},
      {"NaN < 1", [] { (void)(SoftUnit::default_nan < Soft(1.0)); }, platform::exception_invalid},
      {"compare_reals(NaN, 1)",
       [] { (void)inline_math::compare_reals<SoftUnit>(SoftUnit::default_nan, Soft(1.0)); },
       platform::exception_invalid},
  };
  for (const Case& c : cases) {
    stored = 7;
    unit_state.status_flags = 0;
    std::uint16_t trapped = 0;
    try {
      c.operation();
    } catch (const Trapped& t) {
      trapped = t.exceptions;
    }
    EXPECT_EQ(trapped, c.trapped) << c.what;
    EXPECT_EQ(stored, 7) << c.what << ": a trapped store writes nothing";
  }
  // Masked: the flags only, and the default results.
  unit_state = {0x037F, 0};
  EXPECT_EQ(SoftUnit::bits(Soft(1.0) / Soft(0.0)), SoftUnit::bits(SoftUnit::positive_infinity));
  EXPECT_EQ(SoftUnit::bits(Soft(0.0) / Soft(0.0)), SoftUnit::bits(SoftUnit::default_nan));
  EXPECT_EQ(unit_state.status_flags, platform::exception_zero_divide | platform::exception_invalid);
  SoftUnit::store(stored, Soft(0x1p-1074) * Soft(0.75));
  EXPECT_EQ(stored, 0x1p-1074);
  EXPECT_EQ(unit_state.status_flags & (platform::exception_underflow | platform::exception_inexact),
            platform::exception_underflow | platform::exception_inexact);
}

// The whole frame on the software unit: the special operands' results and error kinds, as
// the frame's tables give them, under settings that mask the errors.
TEST_F(SoftUnitTest, TheFrameAnswersSpecialOperandsAndRestoresTheCallersSettings) {
  constexpr std::uint16_t masked_caller = 0x137F;  // everything masked, 64 bits, affine
  unit_state = {masked_caller, 0};
  const Soft minus_zero = -SoftUnit::zero;
  const Soft minus_infinity = -SoftUnit::positive_infinity;
  struct Case {
    const char* what;
    Soft result;
    Soft expected;
  };
  const Case cases[] = {
      {"sin(-0)", inline_math::sin<SoftUnit>(minus_zero), minus_zero},
      {"cos(-0)", inline_math::cos<SoftUnit>(minus_zero), SoftUnit::one},
      {"tan(NaN)", inline_math::tan<SoftUnit>(SoftUnit::default_nan), SoftUnit::default_nan},
      {"atan(-inf)", inline_math::atan<SoftUnit>(minus_infinity), -SoftUnit::half_pi},
      {"log(0)", inline_math::log<SoftUnit>(SoftUnit::zero), SoftUnit::default_nan},
      {"log(+inf)", inline_math::log<SoftUnit>(SoftUnit::positive_infinity),
       SoftUnit::positive_infinity},
      {"exp(-inf)", inline_math::exp<SoftUnit>(minus_infinity), SoftUnit::zero},
      {"exp(-40000)", inline_math::exp<SoftUnit>(Soft(-40000.0)), SoftUnit::zero},
      {"pow(-2, 3)", inline_math::pow<SoftUnit>(Soft(-2.0), Soft(3.0)), Soft(-8.0)},
      {"pow(0, -1)", inline_math::pow<SoftUnit>(SoftUnit::zero, Soft(-1.0)),
       SoftUnit::positive_infinity},
      {"pow(2, 0)", inline_math::pow<SoftUnit>(Soft(2.0), SoftUnit::zero), SoftUnit::one},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoftUnit::bits(c.result), SoftUnit::bits(c.expected)) << c.what;
  }
  EXPECT_EQ(unit_state.control_word, masked_caller);
  EXPECT_EQ(unit_state.status_flags, 0) << "every call clears the flags";
}

}  // namespace
}  // namespace quillmere
