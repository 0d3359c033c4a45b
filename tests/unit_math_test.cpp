// The math functions of runtime/math.h on the benchmark's unit, whichever the build chose:
// each public function is the inline common path compiled once, so the two and the whole
// frame give the same bits; and the special operands give their exact results.
#include <gtest/gtest.h>

#include "runtime/math.h"
#include "runtime/math_inline.h"
#include "support/float_unit.h"

namespace quillmere {
namespace {

using Real = BenchmarkReal;
using Unit = BenchmarkUnit;
using UnitMath = testing_support::ProgramSettingsFixture;

// The angles reach 2000 radians, over 318 full turns, so sin, cos and tan are also compared where
// the argument lies far outside one period.
TEST_F(UnitMath, ThePublicFunctionsAreTheCommonPathAndTheWholeFrame) {
  for (int i = 1; i <= 2000; ++i) {
    const Real x = static_cast<double>(i);
    // Dividing by 256 is exact in binary, so the arguments run from 0.00390625 to 7.8125 in even
    // steps without rounding.
    const Real small = static_cast<double>(i) / 256;  // exp stays in range
    struct Case {
      const char* name;
      Real public_result;
      Real inline_result;
      Real frame_result;
    };
    const Case cases[] = {
        {"sin", sin(x), inline_math::sin<Unit>(x), math_frame(sin_entry, x)},
        {"cos", cos(x), inline_math::cos<Unit>(x), math_frame(cos_entry, x)},
        {"tan", tan(x), inline_math::tan<Unit>(x), math_frame(tan_entry, x)},
        {"atan", atan(x), inline_math::atan<Unit>(x), math_frame(atan_entry, x)},
        {"log", log(x), inline_math::log<Unit>(x), math_frame(log_entry, x)},
        {"exp", exp(small), inline_math::exp<Unit>(small), math_frame(exp_entry, small)},
        {"pow", pow(x, Real(2.0)), inline_math::pow<Unit>(x, Real(2.0)),
         math_frame(pow_entry, x, Real(2.0))},
    };
    for (const Case& c : cases) {
      // A fatal check: the first difference ends the test, with the function's name and i to
      // reproduce it, instead of reporting up to 14000 rows.
      ASSERT_EQ(Unit::bits(c.public_result), Unit::bits(c.inline_result)) << c.name << " " << i;
      ASSERT_EQ(Unit::bits(c.public_result), Unit::bits(c.frame_result)) << c.name << " " << i;
    }
  }
}

TEST_F(UnitMath, SpecialOperandsGiveTheirExactResults) {
  // Negation flips the sign bit; subtracting from zero would give +0 when rounding to nearest.
  const Real minus_zero = -Unit::zero;
  const Real minus_infinity = -Unit::positive_infinity;
  struct Case {
    const char* what;
    Real result;
    Real expected;
  };
  // The odd functions sin and tan must keep the sign of -0, while the even cos gives 1. A negative
  // base with an odd whole exponent keeps its sign: (-2)^3 = -8.
  const Case cases[] = {
      {"sin(+0)", sin(Unit::zero), Unit::zero},
      {"sin(-0)", sin(minus_zero), minus_zero},
      {"cos(-0)", cos(minus_zero), Unit::one},
      {"tan(-0)", tan(minus_zero), minus_zero},
      {"atan(+inf)", atan(Unit::positive_infinity), Unit::half_pi},
      {"atan(-inf)", atan(minus_infinity), -Unit::half_pi},
      {"log(1)", log(Unit::one), Unit::zero},
      {"exp(-inf)", exp(minus_infinity), Unit::zero},
      {"exp(+0)", exp(Unit::zero), Unit::one},
      {"pow(2, 0)", pow(Real(2.0), Unit::zero), Unit::one},
      {"pow(-2, 3)", pow(Real(-2.0), Real(3.0)), Real(-8.0)},
  };
  // Bits are compared because == takes +0 and -0 as equal, so a lost sign in sin(-0) would pass
  // unseen.
  for (const Case& c : cases) EXPECT_EQ(Unit::bits(c.result), Unit::bits(c.expected)) << c.what;
}

TEST_F(UnitMath, CompareRealsIsExactAndTakesTheZerosAsEqual) {
  // 2^-63 is the last place of a 64-bit significand at 1. Rounded to a double, whose step there is
  // 2^-52, the sum would be 1 again and the next two checks would fail.
  const Real one_ulp_above_one = Unit::one + Real(0x1p-63);
  EXPECT_EQ(compare_reals(Unit::one, one_ulp_above_one), Comparison::below);
  EXPECT_EQ(compare_reals(one_ulp_above_one, Unit::one), Comparison::above);
  EXPECT_EQ(compare_reals(Unit::zero, -Unit::zero), Comparison::equal);
  EXPECT_EQ(compare_reals(-Unit::positive_infinity, Real(-1e300)), Comparison::below);
}

}  // namespace
}  // namespace quillmere
