// The x87 wrappers: each instruction's result, the operand it takes from st(1), the value
// it pushes or pops, and the control and status words around them.
#include "platform/x86/x87.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/float_unit.h"

namespace quillmere::platform {
namespace {

using quillmere::testing_support::Encoding;
using quillmere::testing_support::encoding_of;
using quillmere::testing_support::from_encoding;

// 64 bits, all exceptions masked, affine, with the given rounding code (0-3).
std::uint16_t masked_word(unsigned rounding) {
  return static_cast<std::uint16_t>(0x137F | (rounding << 10));
}

// Every test leaves the unit as it found it.
class X87 : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_control_ = fnstcw();
    fnclex();
    fldcw(masked_word(0));
  }
  void TearDown() override {
    fnclex();
    fldcw(saved_control_);
  }

 private:
  std::uint16_t saved_control_ = 0;
};

using X87Constants = X87;
using X87Primitives = X87;
using X87Remainder = X87;
using X87Compare = X87;
using X87Settings = X87;

TEST_F(X87Constants, BuiltInConstantsFollowTheRoundingSetting) {
  // The unit rounds its 66-bit internal constants by the control word; the bits beyond 64
  // are .79 (ln 2), .74 (log2 e) and .77 (pi) of a unit, so nearest and up agree.
  struct Case {
    unsigned rounding;
    Encoding ln2, log2e, pi;
  };
  // clang-format off
  const Case cases[] = {
      {0, {0x3FFE, 0xB17217F7D1CF79AC}, {0x3FFF, 0xB8AA3B295C17F0BC}, {0x4000, 0xC90FDAA22168C235}},
      {1, {0x3FFE, 0xB17217F7D1CF79AB}, {0x3FFF, 0xB8AA3B295C17F0BB}, {0x4000, 0xC90FDAA22168C234}},
      {2, {0x3FFE, 0xB17217F7D1CF79AC}, {0x3FFF, 0xB8AA3B295C17F0BC}, {0x4000, 0xC90FDAA22168C235}},
      {3, {0x3FFE, 0xB17217F7D1CF79AB}, {0x3FFF, 0xB8AA3B295C17F0BB}, {0x4000, 0xC90FDAA22168C234}},
  };
  // clang-format on
  for (const Case& c : cases) {
    fldcw(masked_word(c.rounding));
    EXPECT_EQ(encoding_of(fldln2()), c.ln2) << "rounding " << c.rounding;
    EXPECT_EQ(encoding_of(fldl2e()), c.log2e) << "rounding " << c.rounding;
    EXPECT_EQ(encoding_of(fldpi()), c.pi) << "rounding " << c.rounding;
  }
}

TEST_F(X87Remainder, RemainderAndQuotientBits) {
  struct Case {
    long double dividend, divisor, remainder;
    unsigned quotient_bits;
  };
  // clang-format off
  const Case cases[] = {
      {7, 2, 1, 3},
      {100, 3, 1, 33 % 8},
      {-7, 2, -1, 3},  // the remainder takes the dividend's sign; the bits are of |q|
      {6, 3, 0, 2},
      {1, 2, 1, 0},
      {0x1p40L + 5, 8, 5, 0},
      {15, 1, 0, 7},
  };
  // clang-format on
  for (const Case& c : cases) {
    const PartialRemainder r = fprem(c.dividend, c.divisor);
    EXPECT_EQ(r.remainder, c.remainder) << static_cast<double>(c.dividend);
    EXPECT_EQ(fprem_quotient_bits(r.status), c.quotient_bits) << static_cast<double>(c.dividend);
    EXPECT_EQ(r.status & status_c2, 0) << "complete in one step";
  }
}

TEST_F(X87Remainder, ExponentsSixtyFourApartLeaveItIncomplete) {
  const PartialRemainder first = fprem(0x1p80L, 3);
  EXPECT_NE(first.status & status_c2, 0);
  PartialRemainder r = first;
  while (r.status & status_c2) r = fprem(r.remainder, 3);
  EXPECT_EQ(r.remainder, 1);  // 2^80 = 4^40 = 1 mod 3
}

TEST_F(X87Primitives, PartialTangentPushesOne) {
  const TangentPair half = fptan(0.5L);
  EXPECT_EQ(half.x, 1.0L);
  EXPECT_EQ(static_cast<double>(half.y), 0.54630248984379051);
  const TangentPair zero = fptan(0.0L);
  EXPECT_EQ(zero.x, 1.0L);
  EXPECT_EQ(encoding_of(zero.y), (Encoding{0, 0}));
}

TEST_F(X87Primitives, ArctangentTakesYFromTheSecondSlot) {
  // atan(y / x) with the quadrant of (x, y): a swapped pair would give pi/2 - result.
  EXPECT_EQ(encoding_of(fpatan(1, 1)), (Encoding{0x3FFE, 0xC90FDAA22168C235}));
  EXPECT_EQ(static_cast<double>(fpatan(1, 2)), 0.46364760900080609);
  EXPECT_EQ(static_cast<double>(fpatan(2, 1)), 1.1071487177940904);
  EXPECT_EQ(static_cast<double>(fpatan(1, -1)), 2.3561944901923448);
  EXPECT_EQ(fpatan(0, 1), 0);
}

TEST_F(X87Primitives, ExactResults) {
  EXPECT_EQ(fyl2x(3, 8), 9);
  EXPECT_EQ(fyl2x(-2, 0.25L), 4);
  EXPECT_EQ(fyl2x(5, 1), 0);
  EXPECT_EQ(f2xm1(1), 1);
  EXPECT_EQ(f2xm1(-1), -0.5L);
  EXPECT_EQ(f2xm1(0), 0);
  EXPECT_EQ(fscale(3, 4), 48);
  EXPECT_EQ(fscale(1, 2.9L), 4);  // the scale is truncated toward zero
  EXPECT_EQ(fscale(1, -2.9L), 0.25L);
  EXPECT_EQ(fscale(1, 16383), 0x1p16383L);
  EXPECT_EQ(fsqrt(16), 4);
  EXPECT_EQ(encoding_of(fsqrt(2)), (Encoding{0x3FFF, 0xB504F333F9DE6484}));
  EXPECT_EQ(encoding_of(f2xm1(0.5L) + 1), (Encoding{0x3FFF, 0xB504F333F9DE6484}));
}

TEST_F(X87Primitives, ExamineGivesTheClassInC3C2C0AndTheSignInC1) {
  struct Case {
    const char* what;
    Encoding value;
    std::uint16_t class_bits;  // C3 C2 C0
  };
  // clang-format off
  const Case cases[] = {
      {"unnormal: not supported", {0x3FFF, 0x4000000000000000}, 0},
      {"pseudo-infinity: not supported", {0x7FFF, 0}, 0},
      {"quiet NaN", {0x7FFF, 0xC000000000000001}, status_c0},
      {"signalling NaN", {0xFFFF, 0x8000000000000001}, status_c0},
      {"-1: normal", {0xBFFF, 0x8000000000000000}, status_c2},
      {"largest finite: normal", {0x7FFE, 0xFFFFFFFFFFFFFFFF}, status_c2},
      {"+inf", {0x7FFF, 0x8000000000000000}, status_c2 | status_c0},
      {"-0", {0x8000, 0}, status_c3},
      {"denormal", {0x0000, 1}, status_c3 | status_c2},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::uint16_t status = fxam(from_encoding(c.value));
    EXPECT_EQ(status & fxam_class_bits, c.class_bits) << c.what;
    EXPECT_EQ(fxam_normal(status), c.class_bits == status_c2) << c.what;
    EXPECT_EQ(fxam_negative(status), (c.value.sign_exponent & 0x8000) != 0) << c.what;
    EXPECT_EQ(fnstsw() & exception_all, 0) << c.what << ": no exception, not even invalid";
  }
}

TEST_F(X87Primitives, RoundToWholeFollowsTheRoundingSetting) {
  struct Case {
    long double x;
    long double nearest, down, up, toward_zero;
  };
  // clang-format off
  const Case cases[] = {
      {2.5L, 2, 2, 3, 2},      {3.5L, 4, 3, 4, 3},   {-2.5L, -2, -3, -2, -2},
      {0.25L, 0, 0, 1, 0},     {-0.75L, -1, -1, -0.0L, -0.0L},
      {0x1p63L + 1, 0x1p63L + 1, 0x1p63L + 1, 0x1p63L + 1, 0x1p63L + 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    const long double expected[4] = {c.nearest, c.down, c.up, c.toward_zero};
    for (unsigned rounding = 0; rounding < 4; ++rounding) {
      fldcw(masked_word(rounding));
      EXPECT_EQ(frndint(c.x), expected[rounding])
          << static_cast<double>(c.x) << " rounding " << rounding;
    }
  }
}

TEST_F(X87Compare, ConditionCodesOfTheExactComparison) {
  constexpr std::uint16_t codes = status_c3 | status_c2 | status_c0;
  struct Case {
    long double a, b;
    std::uint16_t expected;
  };
  const long double smallest_denormal = from_encoding({0x0000, 1});
  const long double inf = __builtin_infl();
  // clang-format off
  const Case cases[] = {
      {1, 2, status_c0},
      {2, 1, 0},
      {2, 2, status_c3},
      {0.0L, -0.0L, status_c3},
      {-inf, inf, status_c0},
      {smallest_denormal, 0, 0},
      {0x1p63L + 1, 0x1p63L, 0},  // a difference below double precision counts
  };
  // clang-format on
  for (const Case& c : cases) {
    fnclex();
    EXPECT_EQ(fcompp(c.a, c.b) & codes, c.expected) << static_cast<double>(c.a);
    EXPECT_EQ(fnstsw() & exception_invalid, 0);
  }
}

TEST_F(X87Compare, EveryNanSignalsInvalid) {
  // Unlike the unordered comparison, this one raises invalid operation for quiet NaNs too.
  // clang-format off
  const long double nans[] = {
      from_encoding({0x7FFF, 0xC000000000000000}),  // quiet
      from_encoding({0xFFFF, 0xC000000000000000}),  // the indefinite value
      from_encoding({0x7FFF, 0x8000000000000001}),  // signalling
  };
  // clang-format on
  for (const long double nan : nans) {
    fnclex();
    const std::uint16_t status = fcompp(nan, 1);
    EXPECT_EQ(status & (status_c3 | status_c2 | status_c0), status_c3 | status_c2 | status_c0);
    EXPECT_NE(fnstsw() & exception_invalid, 0) << encoding_of(nan);
  }
}

TEST_F(X87Settings, ControlWordReadsBackWithTheReservedBits) {
  struct Case {
    std::uint16_t loaded, read_back;
  };
  // clang-format off
  const Case cases[] = {
      {0x1372, 0x1372}, {0x1332, 0x1372}, {0x0000, 0x0040},
      {0xFFFF, 0x1F7F}, {0x037F, 0x037F}, {0x0140, 0x0140},  // the reserved precision 01 stays
  };
  // clang-format on
  for (const Case& c : cases) {
    fldcw(c.loaded);
    EXPECT_EQ(fnstcw(), c.read_back) << std::hex << c.loaded;
    EXPECT_EQ(c.read_back, (c.loaded & control_kept_bits) | control_reserved_one);
  }
}

TEST_F(X87Settings, FlagsAreStickyUntilCleared) {
  volatile long double zero = 0;
  volatile long double three = 3;
  volatile long double sink = 1 / zero;
  sink = 1 / three;
  static_cast<void>(sink);
  EXPECT_EQ(fnstsw() & exception_all, exception_zero_divide | exception_inexact);
  fnclex();
  EXPECT_EQ(fnstsw() & (exception_all | status_error_summary | status_stack_fault), 0);
}

TEST_F(X87Settings, ResetRestoresThePowerOnState) {
  fldcw(0x0C7F);  // 24 bits, toward zero, projective
  volatile long double three = 3;
  volatile long double sink = 1 / three;
  static_cast<void>(sink);
  ASSERT_NE(fnstsw() & exception_inexact, 0);
  fninit();
  EXPECT_EQ(fnstcw(), 0x037F);
  EXPECT_EQ(fnstsw(), 0);  // no flags, stack top 0
}

}  // namespace
}  // namespace quillmere::platform
