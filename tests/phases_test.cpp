// The phase bodies: their values at the edges the run reaches, the random terms each draws
// and in which order, and the extended arithmetic up to the one rounding at each store.
#include "bench/phases.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/x86/x87.h"
#include "runtime/errors.h"
#include "runtime/float_control.h"
#include "runtime/math.h"
#include "runtime/random.h"
#include "support/float_unit.h"

namespace quillmere {
namespace {

constexpr std::uint32_t initial_state = 327680;
// The first three terms from the initial state.
constexpr double r1 = 0.705547511577606201171875;
constexpr double r2 = 0.53342401981353759765625;
constexpr double r3 = 0.579518616199493408203125;

class PhaseTest : public testing_support::ProgramSettingsFixture {
 protected:
  void SetUp() override {
    ProgramSettingsFixture::SetUp();
    random_state = initial_state;
    value_a = value_b = value_c = 0;
  }
};

using PhaseBodies = PhaseTest;
using PhaseDeathTest = PhaseTest;

std::uint32_t step_of(std::uint32_t state) {
  return (state * 16598013u + 12820163u) & 0xFFFFFF;
}

TEST_F(PhaseBodies, RandomTermsDrawnPerPass) {
  const int draws[phase_count] = {0, 2, 3, 3, 3, 3, 3, 3};
  for (int phase = 1; phase <= phase_count; ++phase) {
    random_state = initial_state;
    phase_body(phase, 7);
    std::uint32_t expected = initial_state;
    for (int i = 0; i < draws[phase - 1]; ++i) expected = step_of(expected);
    EXPECT_EQ(random_state, expected) << "phase " << phase;
  }
}

TEST_F(PhaseBodies, PhaseOneAtOne) {
  phase_body(1, 1);
  EXPECT_EQ(value_a, 0.8414709848078965);
  EXPECT_EQ(value_b, 0.5403023058681398);
  EXPECT_EQ(value_c, 1.5574077246549023);
}

TEST_F(PhaseBodies, PhaseTwoAtOne) {
  phase_body(2, 1);
  // atan 1 is quarter_pi itself; quarter_pi + r1 rounded to 64 bits, then to double.
  EXPECT_EQ(value_a, 1.4909456749750545);
  EXPECT_EQ(value_b, r2);  // log 1 = +0, so the random term alone
  EXPECT_EQ(value_c, 2.7182818284590451);
}

TEST_F(PhaseBodies, PhaseTwoAroundTheExpLimit) {
  phase_body(2, 708);
  EXPECT_EQ(value_c, 3.0233831442760550e307);  // the largest value the run prints
  phase_body(2, 709);
  EXPECT_EQ(value_c, 502681);  // 709 squared, no random term
  phase_body(2, 50000);
  EXPECT_EQ(value_c, 2500000000);
  // Six terms in three passes: the x^2 branch draws none of its own.
  std::uint32_t expected = initial_state;
  for (int i = 0; i < 6; ++i) expected = step_of(expected);
  EXPECT_EQ(random_state, expected);
}

TEST_F(PhaseBodies, PhaseThreeAtTheTop) {
  // Every exact sum below needs more than 53 bits only where noted; double arithmetic on
  // the exact operands gives the one rounding of the exact sum.
  phase_body(3, 50000);
  EXPECT_EQ(value_a, 100000 + r1);
  EXPECT_EQ(value_b, 50000 + r2);
  EXPECT_EQ(value_c, 2500000000.0 + r3);  // 56 bits, rounded once
  // 49999 squared needs 32 bits: a single-precision product would lose the last ones.
  random_state = initial_state;
  phase_body(3, 49999);
  EXPECT_EQ(value_c, 2499900001.0 + r3);
}

TEST_F(PhaseBodies, PhaseFourAddsOneAndX) {
  phase_body(4, 50000);
  EXPECT_EQ(value_c, 50001 + r3);  // (x / x) + x, exact, then the random term
}

TEST_F(PhaseBodies, PhaseFiveExpressions) {
  phase_body(5, 3);
  EXPECT_NEAR(value_a, std::cos(6.0) + r1, 1e-15);
  EXPECT_NEAR(value_b, std::sin(3.0) + r2, 1e-15);
  EXPECT_NEAR(value_c, std::log(4.0) + r3, 1e-15);
}

TEST_F(PhaseBodies, FunctionTermsStayExtendedUntilTheStore) {
  // The function's extended result plus the random term, then the constant (phases 7 and
  // 8), rounded to double once at the store. At these x a sum in double, or the constant
  // added to the random term first, gives another double for at least one value.
  struct Case {
    int phase;
    long double addend;  // none in phase 5: + 0 changes no non-zero sum
  };
  const Case cases[] = {{5, 0.0L}, {7, 3.1415926}, {8, 2.7f}};
  const long double terms[3] = {r1, r2, r3};
  for (const int x : {3, 7, 10, 11, 12, 2849, 25579}) {
    const long double e = x;
    const long double functions[3] = {cos(e + e), sin((e - e) + e), log((e / e) + e)};
    for (const Case& c : cases) {
      random_state = initial_state;
      phase_body(c.phase, static_cast<float>(x));
      const double values[3] = {value_a, value_b, value_c};
      for (int i = 0; i < 3; ++i) {
        const double expected = static_cast<double>((functions[i] + terms[i]) + c.addend);
        EXPECT_EQ(values[i], expected) << "phase " << c.phase << " x " << x << " value " << i;
      }
    }
  }
}

TEST_F(PhaseBodies, PhaseSixRepeatsFiveOnTheContinuingSequence) {
  phase_body(5, 12345);
  const double five[] = {value_a, value_b, value_c};
  random_state = initial_state;
  phase_body(6, 12345);
  EXPECT_EQ(value_a, five[0]);
  EXPECT_EQ(value_b, five[1]);
  EXPECT_EQ(value_c, five[2]);
  phase_body(6, 12345);  // the sequence runs on
  EXPECT_NE(value_a, five[0]);
}

TEST_F(PhaseBodies, PhasesSevenAndEightAddTheirConstantLast) {
  struct Case {
    int phase;
    double addend;
  };
  // 3.1415926 as the nearest double; 2.7 as the nearest single, widened.
  const Case cases[] = {{7, 3.1415926}, {8, 2.7000000476837158203125}};
  for (const int x : {1, 2, 777, 50000}) {
    random_state = initial_state;
    phase_body(5, static_cast<float>(x));
    const double base[] = {value_a, value_b, value_c};
    for (const Case& c : cases) {
      random_state = initial_state;
      phase_body(c.phase, static_cast<float>(x));
      EXPECT_NEAR(value_a - base[0], c.addend, 1e-15) << c.phase << " at " << x;
      EXPECT_NEAR(value_b - base[1], c.addend, 1e-15) << c.phase << " at " << x;
      EXPECT_NEAR(value_c - base[2], c.addend, 2e-15) << c.phase << " at " << x;
    }
  }
}

TEST_F(PhaseBodies, TheCallersSettingsAndStackOutlastEveryPass) {
  // The math functions run inline in the bodies: whatever settings they need, the caller's
  // word is back after the pass and the register stack is as deep as before.
  const std::uint16_t callers[] = {
      program_control_word,
      0x1F72,  // toward zero
      0x1272,  // 53 bits
      0x1362,  // underflow trapped as well
      0x137F,  // everything masked
  };
  for (const std::uint16_t caller : callers) {
    for (int phase = 1; phase <= phase_count; ++phase) {
      for (const float x : {1.0f, 708.0f, 709.0f, 50000.0f}) {
        platform::fnclex();
        platform::fldcw(caller);
        const std::uint16_t stack_top = platform::fnstsw() & platform::status_stack_top;
        phase_body(phase, x);
        const std::uint16_t control = platform::fnstcw();
        const std::uint16_t status = platform::fnstsw();
        platform::fldcw(program_control_word);
        EXPECT_EQ(control, caller) << "phase " << phase << " x " << x << std::hex << " caller "
                                   << caller;
        EXPECT_EQ(status & platform::status_stack_top, stack_top)
            << "phase " << phase << " x " << x << std::hex << " caller " << caller;
      }
    }
  }
}

TEST_F(PhaseDeathTest, OnlyPhasesOneToEightExist) {
  for (const int phase : {0, 9}) {
    EXPECT_EXIT(
        {
          testing_support::prepare_error_report();
          phase_body(phase, 1);
        },
        ::testing::ExitedWithCode(1), "Illegal function call")
        << phase;
  }
}

}  // namespace
}  // namespace quillmere
