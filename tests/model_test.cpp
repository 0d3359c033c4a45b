// The software model's primitives against values derived without it: exact rational
// arithmetic and mpmath at 400 bits, rounded to the extended format by integer arithmetic
// (tests/data/model_expected.py prints the generated rows), and the unit's documented
// special cases.
#include "verify/model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillmere::model {
namespace {

// Feeds bit patterns to the model's operations and compares what comes back with tables of
// expected bits, rounding directions and exception flags. X builds a value from its
// sign-and-exponent word and its 64-bit significand, and hex turns values into text for comparison
// and failure messages. In the first test, run picks the operation by the name in each row. The
// other tests call the model directly, because they check fields or flags that such a row can't
// hold. The tests share only constant data, so they can run in any order.
constexpr ExtendedBits X(std::uint16_t sign_exponent, std::uint64_t significand) {
  return {significand, sign_exponent};
}

// Comparing this text rather than numeric values keeps apart encodings that count as equal or
// unordered as numbers: +0 is 0000:0000000000000000 but -0 is 8000:0000000000000000, and NaNs with
// different payloads differ too.
std::string hex(ExtendedBits x) {
  char text[32];
  // The cast makes the argument match %llX on platforms where std::uint64_t is unsigned long. The
  // text needs 4 + 1 + 16 characters and a terminator, 22 of the 32 bytes.
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return text;
}

struct PrimitiveCase {
  std::string primitive;  // "fprem q=N" also names the quotient bits expected
  // In the argument order of the model function, which for fyl2x and fpatan is y before x. The
  // rows for constants leave it empty.
  std::vector<ExtendedBits> operands;
  ExtendedBits expected;
  // The direction in which the value moved, sign included, not its magnitude. Arctangent of (-1,
  // -1) is -3/4 pi, whose significand is rounded up to end in A8; the result is then more
  // negative, so the row says down.
  Rounded rounded;
};

// Maps a row's name to a model call and reduces each kind of result to a plain Result. Operands
// are indexed without a check, so a row must supply as many as its primitive reads.
Result run(const PrimitiveCase& c) {
  const auto& o = c.operands;
  const std::string& p = c.primitive;
  if (p == "add") return add(o[0], o[1]);
  if (p == "subtract") return subtract(o[0], o[1]);
  if (p == "multiply") return multiply(o[0], o[1]);
  if (p == "divide") return divide(o[0], o[1]);
  if (p == "fsqrt") return square_root(o[0]);
  // Halves go to the even neighbour: the rows take 2.5 to 2, 3.5 to 4 and 0.5 to +0.
  if (p == "frndint") return round_to_integer(o[0]);
  // The second operand is cut to an integer toward zero before it is used as a power of two: 3
  // scaled by 2.9 gives 3 * 2^2 = 12, and by -2.9 gives 3 * 2^-2 = 0.75.
  if (p == "fscale") return scale(o[0], o[1]);
  if (p == "f2xm1") return two_to_x_minus_one(o[0]);
  // y comes first, so the row with y = ln 2 and x = 3 yields ln 2 * log2 3 = ln 3, about 1.0986.
  if (p == "fyl2x") return y_log2_x(o[0], o[1]);
  // Again y comes first. The signs of both operands choose the quadrant, so (-1, -1) gives -3/4 pi
  // and not the pi/4 that their quotient alone would suggest.
  if (p == "fpatan") return partial_arctangent(o[0], o[1]);
  if (p == "fldln2") return ln_2();
  if (p == "fldl2e") return log2_e();
  if (p == "fptan") {
    const TangentResult t = partial_tangent(o[0]);
    // An incomplete result holds the operand instead of its tangent, so without this check a
    // mismatch in the value would be hard to explain.
    EXPECT_TRUE(t.complete);
    return t.tangent;
  }
  // Matched by prefix because the name carries the expected quotient bits as well. This branch
  // would also catch any later name that begins with fprem.
  if (p.starts_with("fprem")) {
    const RemainderResult r = partial_remainder(o[0], o[1]);
    // The table holds only operand pairs that one call reduces fully. A pair that needs several
    // steps belongs in the test for incomplete reductions.
    EXPECT_TRUE(r.complete);
    // Only the last character is read, so N must be a single digit. It stands for the low three
    // bits of the truncated quotient: 100000 / (pi/4) is about 127323.95, and 127323 mod 8 = 3,
    // hence q=3.
    EXPECT_EQ(r.quotient_bits, static_cast<unsigned>(p.back() - '0'));
    return r.remainder;
  }
  // This records a failure without leaving the function, so a misspelt name fails its own row and
  // the remaining rows still run.
  ADD_FAILURE() << "no primitive " << p;
  return {};
}

// clang-format off
const PrimitiveCase correctly_rounded_cases[] = {
    // Exact arithmetic: ties to even (1 + 2^-64), denormal results (2^-16382 * 3/4 rounds
    // on the 2^-16445 grid), x - x = +0.
    {"add", {X(0x3FFF, 0x8000000000000000), X(0x3FBF, 0x8000000000000000)}, X(0x3FFF, 0x8000000000000000), Rounded::down},
    {"add", {X(0x3FFF, 0x8000000000000001), X(0x3FBF, 0x8000000000000000)}, X(0x3FFF, 0x8000000000000002), Rounded::up},
    {"add", {X(0x3FFF, 0x8000000000000000), X(0x3FBF, 0xC000000000000000)}, X(0x3FFF, 0x8000000000000001), Rounded::up},
    {"add", {X(0x400E, 0xC350000000000000), X(0x3FFE, 0xB49EC30000000000)}, X(0x400E, 0xC350B49EC3000000), Rounded::exact},
    {"add", {X(0x0001, 0x8000000000000000), X(0x8000, 0x4000000000000000)}, X(0x0000, 0x4000000000000000), Rounded::exact},
    {"add", {X(0x0000, 0x0000000000000001), X(0x0000, 0x0000000000000001)}, X(0x0000, 0x0000000000000002), Rounded::exact},
    {"add", {X(0x4001, 0xA000000000000000), X(0xC001, 0xA000000000000000)}, X(0x0000, 0x0000000000000000), Rounded::exact},
    {"add", {X(0x3FFD, 0x999999999999999A), X(0x3FFE, 0xB333333333333333)}, X(0x3FFF, 0x8000000000000000), Rounded::exact},
    {"subtract", {X(0x3FFF, 0x8000000000000000), X(0x3FBE, 0x8000000000000000)}, X(0x3FFF, 0x8000000000000000), Rounded::up},
    {"subtract", {X(0x400F, 0xC350000000000000), X(0x3FFD, 0xAAAAAAAAAAAAAAAB)}, X(0x400F, 0xC34FD55555555555), Rounded::down},
    {"subtract", {X(0x0001, 0x8000000000000000), X(0x0000, 0x0000000000000001)}, X(0x0000, 0x7FFFFFFFFFFFFFFF), Rounded::exact},
    {"multiply", {X(0x3FFF, 0x8000000000000001), X(0x3FFF, 0x8000000000000001)}, X(0x3FFF, 0x8000000000000002), Rounded::down},
    {"multiply", {X(0x0001, 0x8000000000000000), X(0x3FFE, 0x8000000000000000)}, X(0x0000, 0x4000000000000000), Rounded::exact},
    {"multiply", {X(0x0001, 0x8000000000000000), X(0x3FFE, 0xC000000000000001)}, X(0x0000, 0x6000000000000000), Rounded::down},
    {"multiply", {X(0x400E, 0xC350000000000000), X(0x400E, 0xC350000000000000)}, X(0x401E, 0x9502F90000000000), Rounded::exact},
    {"multiply", {X(0x3FFD, 0xAAAAAAAAAAAAAAAB), X(0x4000, 0xC000000000000000)}, X(0x3FFF, 0x8000000000000000), Rounded::down},
    {"divide", {X(0x3FFF, 0x8000000000000000), X(0x4000, 0xC000000000000000)}, X(0x3FFD, 0xAAAAAAAAAAAAAAAB), Rounded::up},
    {"divide", {X(0x4000, 0x8000000000000000), X(0x4000, 0xC000000000000000)}, X(0x3FFE, 0xAAAAAAAAAAAAAAAB), Rounded::up},
    {"divide", {X(0x3FFF, 0x8000000000000000), X(0x3FFF, 0x8000000000000001)}, X(0x3FFE, 0xFFFFFFFFFFFFFFFE), Rounded::down},
    {"divide", {X(0x0001, 0x8000000000000000), X(0x4000, 0xC000000000000000)}, X(0x0000, 0x2AAAAAAAAAAAAAAB), Rounded::up},
    {"divide", {X(0x4002, 0xA000000000000000), X(0x4001, 0x8000000000000000)}, X(0x4000, 0xA000000000000000), Rounded::exact},
    {"fprem q=1", {X(0x3FFF, 0x8000000000000000), X(0x3FFE, 0xC90FDAA22168C235)}, X(0x3FFC, 0xDBC095777A5CF72C), Rounded::exact},
    {"fprem q=3", {X(0x400F, 0xC350000000000000), X(0x3FFE, 0xC90FDAA22168C235)}, X(0x3FFE, 0xBFE88581BEBA1229), Rounded::exact},
    {"fprem q=6", {X(0x401E, 0x8000000000000000), X(0x3FFE, 0xC90FDAA22168C235)}, X(0x3FFC, 0xF5E135CA6839B8E8), Rounded::exact},
    {"fprem q=2", {X(0x4000, 0x8000000000000000), X(0x3FFE, 0xC90FDAA22168C235)}, X(0x3FFD, 0xDBC095777A5CF72C), Rounded::exact},
    {"fprem q=3", {X(0xC001, 0xE000000000000000), X(0x4000, 0x8000000000000000)}, X(0xBFFF, 0x8000000000000000), Rounded::exact},
    {"frndint", {X(0x4000, 0xA000000000000000)}, X(0x4000, 0x8000000000000000), Rounded::exact},
    {"frndint", {X(0x4000, 0xE000000000000000)}, X(0x4001, 0x8000000000000000), Rounded::exact},
    {"frndint", {X(0xC000, 0xA000000000000000)}, X(0xC000, 0x8000000000000000), Rounded::exact},
    {"frndint", {X(0x3FFE, 0x8000000000000000)}, X(0x0000, 0x0000000000000000), Rounded::exact},
    {"frndint", {X(0x3FFF, 0xC000000000000000)}, X(0x4000, 0x8000000000000000), Rounded::exact},
    {"frndint", {X(0xBFFD, 0x999999999999999A)}, X(0x8000, 0x0000000000000000), Rounded::exact},
    {"frndint", {X(0x403D, 0x8000000000000001)}, X(0x403D, 0x8000000000000000), Rounded::exact},
    {"frndint", {X(0x3FFF, 0xB47AE147AE147AE1)}, X(0x3FFF, 0x8000000000000000), Rounded::exact},
    {"fscale", {X(0x3FFF, 0xC000000000000000), X(0x4000, 0xC000000000000000)}, X(0x4002, 0xC000000000000000), Rounded::exact},
    {"fscale", {X(0x3FFF, 0x8000000000000000), X(0xC00D, 0x807A000000000000)}, X(0x0000, 0x0000000000000001), Rounded::exact},
    {"fscale", {X(0x3FFF, 0x8000000000000000), X(0xC00D, 0x807C000000000000)}, X(0x0000, 0x0000000000000000), Rounded::down},
    {"fscale", {X(0x3FFF, 0xC000000000000000), X(0xC00D, 0x807C000000000000)}, X(0x0000, 0x0000000000000001), Rounded::up},
    {"fscale", {X(0x3FFF, 0x8000000000000000), X(0x400C, 0xFFFC000000000000)}, X(0x7FFE, 0x8000000000000000), Rounded::exact},
    {"fscale", {X(0x4000, 0xC000000000000000), X(0x4000, 0xB99999999999999A)}, X(0x4002, 0xC000000000000000), Rounded::exact},
    {"fscale", {X(0x4000, 0xC000000000000000), X(0xC000, 0xB99999999999999A)}, X(0x3FFE, 0xC000000000000000), Rounded::exact},
    // The transcendental primitives, from mpmath.
    {"f2xm1", {X(0x3FFE, 0x8000000000000000)}, X(0x3FFD, 0xD413CCCFE7799211), Rounded::down},
    {"f2xm1", {X(0x3FFD, 0x8000000000000000)}, X(0x3FFC, 0xC1BF828C6DC54B7A), Rounded::down},
    {"f2xm1", {X(0x3FEB, 0x8000000000000000)}, X(0x3FEA, 0xB1721BCFC99D9F89), Rounded::down},
    {"f2xm1", {X(0x3FFB, 0xFCD67FD3F5B5FA22)}, X(0x3FFB, 0xB6F88EE48E964A0F), Rounded::up},
    {"f2xm1", {X(0xBFFE, 0x8000000000000000)}, X(0xBFFD, 0x95F619980C4336F7), Rounded::up},
    {"f2xm1", {X(0x3FFD, 0x999999999999999A)}, X(0x3FFC, 0xECB11EFFE0CA3870), Rounded::up},
    {"fyl2x", {X(0x3FFE, 0xB17217F7D1CF79AC), X(0x4000, 0xC000000000000000)}, X(0x3FFF, 0x8C9F53D5681854BB), Rounded::down},
    {"fyl2x", {X(0x3FFE, 0xB17217F7D1CF79AC), X(0x400E, 0xC350000000000000)}, X(0x4002, 0xAD1DCFD59835DF82), Rounded::down},
    {"fyl2x", {X(0x3FFE, 0xB17217F7D1CF79AC), X(0x4008, 0xB140000000000000)}, X(0x4001, 0xD20B1ABEC3FAA874), Rounded::up},
    {"fyl2x", {X(0x4000, 0x8000000000000000), X(0x4008, 0xB140000000000000)}, X(0x4003, 0x9783A7235E0B2F60), Rounded::up},
    {"fyl2x", {X(0x3FFF, 0x8000000000000000), X(0x3FFE, 0xC000000000000000)}, X(0xBFFD, 0xD47FCB8C0852F0C1), Rounded::down},
    {"fyl2x", {X(0x3FFE, 0x8000000000000000), X(0x4002, 0xA000000000000000)}, X(0x3FFF, 0xD49A784BCD1B8AFE), Rounded::down},
    {"fyl2x", {X(0x3FFE, 0xB17217F7D1CF79AC), X(0x400F, 0xC350800000000000)}, X(0x4002, 0xB834FBD16CA7AE56), Rounded::down},
    {"fpatan", {X(0x3FFE, 0x8000000000000000), X(0x3FFF, 0x8000000000000000)}, X(0x3FFD, 0xED63382B0DDA7B45), Rounded::down},
    {"fpatan", {X(0x3FFF, 0x8000000000000000), X(0x3FFF, 0x8000000000000000)}, X(0x3FFE, 0xC90FDAA22168C235), Rounded::up},
    {"fpatan", {X(0x3FFF, 0x8000000000000000), X(0x4000, 0xC000000000000000)}, X(0x3FFD, 0xA4BC7D1934F70924), Rounded::down},
    {"fpatan", {X(0x3FFF, 0x8000000000000000), X(0x400E, 0xC350000000000000)}, X(0x3FEF, 0xA7C5AC46BB33DB7F), Rounded::up},
    {"fpatan", {X(0xBFFF, 0x8000000000000000), X(0xBFFF, 0x8000000000000000)}, X(0xC000, 0x96CBE3F9990E91A8), Rounded::down},
    {"fpatan", {X(0x3FFE, 0xE000000000000000), X(0x3FFF, 0x8000000000000000)}, X(0x3FFE, 0xB8053E2BC2319E74), Rounded::up},
    {"fptan", {X(0x3FFE, 0x8000000000000000)}, X(0x3FFE, 0x8BDA7ADF9A3A5219), Rounded::up},
    {"fptan", {X(0x3FF5, 0x83126E978D4FDF3B)}, X(0x3FF5, 0x831271748F5F1CD6), Rounded::down},
    {"fptan", {X(0x3FE1, 0x8000000000000000)}, X(0x3FE1, 0x8000000000000003), Rounded::up},
    {"fptan", {X(0x3FFE, 0xC90FD991D72D78DF)}, X(0x3FFE, 0xFFFFFDDF6B8BB090), Rounded::down},
    {"fptan", {X(0x3FFE, 0x921FB54442D1846A)}, X(0x3FFE, 0xA4602E8270E7EC1B), Rounded::up},
    {"fptan", {X(0x3FFE, 0xC90FDAA22168C235)}, X(0x3FFF, 0x8000000000000000), Rounded::down},
    {"fsqrt", {X(0x4000, 0x8000000000000000)}, X(0x3FFF, 0xB504F333F9DE6484), Rounded::down},
    {"fsqrt", {X(0x4000, 0xC000000000000000)}, X(0x3FFF, 0xDDB3D742C265539E), Rounded::up},
    {"fsqrt", {X(0x3FFE, 0x8000000000000000)}, X(0x3FFE, 0xB504F333F9DE6484), Rounded::down},
    {"fsqrt", {X(0x401E, 0x9502F90100000000)}, X(0x400E, 0xC3500000A7C5AC47), Rounded::up},
    {"fsqrt", {X(0x0000, 0x0000000000000001)}, X(0x1FE0, 0xB504F333F9DE6484), Rounded::down},
    {"fsqrt", {X(0x0000, 0x0000000000000006)}, X(0x1FE1, 0xDDB3D742C265539E), Rounded::up},
    {"fldln2", {}, X(0x3FFE, 0xB17217F7D1CF79AC), Rounded::up},
    {"fldl2e", {}, X(0x3FFF, 0xB8AA3B295C17F0BC), Rounded::up},
};
// clang-format on

TEST(ModelTest, EveryPrimitiveRoundsCorrectlyToNearest) {
  for (const PrimitiveCase& c : correctly_rounded_cases) {
    std::string operands;
    for (ExtendedBits o : c.operands) operands += " " + hex(o);
    // Set before run is called, since run has expectations of its own whose failures would
    // otherwise not name the row.
    SCOPED_TRACE(c.primitive + operands);
    const Result r = run(c);
    EXPECT_EQ(hex(r.value), hex(c.expected));
    EXPECT_EQ(r.rounded, c.rounded);
    // The inexact flag must agree with the rounding direction in both senses: set when the value
    // was rounded, clear when it was exact. The frndint rows are the exception, reporting
    // Rounded::exact while still raising inexact, as when 2.5 becomes 2. Their operands must
    // therefore be non-integers; an integer operand would leave the flag clear and fail here.
    EXPECT_EQ((r.exceptions & inexact) != 0, c.rounded != Rounded::exact || c.primitive == "frndint");
  }
}

// The special operands, as the unit answers them.
TEST(ModelTest, SpecialOperandsGiveTheUnitsResultsAndExceptions) {
  constexpr ExtendedBits plus_one = X(0x3FFF, 0x8000000000000000);
  constexpr ExtendedBits minus_one = X(0xBFFF, 0x8000000000000000);
  constexpr ExtendedBits plus_zero = X(0x0000, 0);
  constexpr ExtendedBits minus_zero = X(0x8000, 0);
  // The extended format stores its leading significand bit explicitly, so an infinity has bit 63
  // set and the remaining bits clear.
  constexpr ExtendedBits plus_infinity = X(0x7FFF, 0x8000000000000000);
  constexpr ExtendedBits minus_infinity = X(0xFFFF, 0x8000000000000000);
  constexpr ExtendedBits largest = X(0x7FFE, 0xFFFFFFFFFFFFFFFF);
  constexpr ExtendedBits quiet_nan = X(0x7FFF, 0xC000000000000123);
  // Bit 62 is clear, which makes this NaN signalling. An operation that meets it sets that bit and
  // keeps the payload, so 0x8000000000000123 comes back as 0xC000000000000123 together with
  // invalid.
  constexpr ExtendedBits signalling_nan = X(0x7FFF, 0x8000000000000123);
  // A non-zero exponent field with bit 63 clear. The unit rejects such an encoding as an invalid
  // operand instead of normalising it, so even a product with 1 gives the indefinite.
  constexpr ExtendedBits unnormal = X(0x3FFF, 0x4000000000000000);
  struct SpecialCase {
    const char* what;
    Result result;
    ExtendedBits expected;
    std::uint16_t exceptions;  // those that must be among the result's
  };
  // The model calls run while this array is built, before any trace is set. The sign of a zero
  // matters in many rows: -2 rem 1 keeps the dividend's sign and gives -0, and y = -3 times log2 1
  // = +0 is also -0.
  const SpecialCase cases[] = {
      {"-0 + -0", add(minus_zero, minus_zero), minus_zero, 0},
      {"inf - inf", subtract(plus_infinity, plus_infinity), indefinite, invalid},
      {"0 * inf", multiply(plus_zero, minus_infinity), indefinite, invalid},
      {"1 / -0", divide(plus_one, minus_zero), minus_infinity, zero_divide},
      {"0 / 0", divide(plus_zero, plus_zero), indefinite, invalid},
      {"largest + largest", add(largest, largest), plus_infinity, overflow | inexact},
      {"sqrt -0", square_root(minus_zero), minus_zero, 0},
      {"sqrt -1", square_root(minus_one), indefinite, invalid},
      {"qnan + 1", add(quiet_nan, plus_one), quiet_nan, 0},
      {"1 + snan", add(plus_one, signalling_nan), X(0x7FFF, 0xC000000000000123), invalid},
      {"unnormal * 1", multiply(unnormal, plus_one), indefinite, invalid},
      {"-x", negate(X(0x3FFE, 0xC90FDAA22168C235)), X(0xBFFE, 0xC90FDAA22168C235), 0},
      {"fprem inf, 1", partial_remainder(plus_infinity, plus_one).remainder, indefinite, invalid},
      {"fprem 1, 0", partial_remainder(plus_one, plus_zero).remainder, indefinite, invalid},
      {"fprem 1, inf", partial_remainder(plus_one, plus_infinity).remainder, plus_one, 0},
      {"fprem -2, 1: -0", partial_remainder(X(0xC000, 0x8000000000000000), plus_one).remainder,
       minus_zero, 0},
      {"frndint -inf", round_to_integer(minus_infinity), minus_infinity, 0},
      {"fscale 1, -inf", scale(plus_one, minus_infinity), plus_zero, 0},
      {"fscale 0, inf", scale(plus_zero, plus_infinity), indefinite, invalid},
      {"fscale 1, 16384", scale(plus_one, X(0x400D, 0x8000000000000000)), plus_infinity,
       overflow},
      {"fscale 1, -20000", scale(plus_one, X(0xC00D, 0x9C40000000000000)), plus_zero,
       underflow | inexact},
      {"f2xm1 -inf", two_to_x_minus_one(minus_infinity), minus_one, 0},
      {"f2xm1 -0", two_to_x_minus_one(minus_zero), minus_zero, 0},
      {"fyl2x 1, 0", y_log2_x(plus_one, plus_zero), minus_infinity, zero_divide},
      {"fyl2x 1, -1", y_log2_x(plus_one, minus_one), indefinite, invalid},
      {"fyl2x -3, 1", y_log2_x(X(0xC000, 0xC000000000000000), plus_one), minus_zero, 0},
      {"fyl2x 0, 0.5", y_log2_x(plus_zero, X(0x3FFE, 0x8000000000000000)), minus_zero, 0},
      {"fyl2x 3, 8", y_log2_x(X(0x4000, 0xC000000000000000), X(0x4002, 0x8000000000000000)),
       X(0x4002, 0x9000000000000000), 0},
      {"fyl2x inf, 0.5", y_log2_x(plus_infinity, X(0x3FFE, 0x8000000000000000)),
       minus_infinity, 0},
      {"fpatan 0, -1", partial_arctangent(plus_zero, minus_one), X(0x4000, 0xC90FDAA22168C235),
       inexact},
      {"fpatan -0, 1", partial_arctangent(minus_zero, plus_one), minus_zero, 0},
      {"fptan -0", partial_tangent(minus_zero).tangent, minus_zero, 0},
      {"fptan inf", partial_tangent(plus_infinity).tangent, indefinite, invalid},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex(c.result.value), hex(c.expected));
    // A subset test: the listed flags must be set and others may be. A row with 0 therefore says
    // nothing about flags, whereas the load, store and comparison tests demand an exact match.
    EXPECT_EQ(c.result.exceptions & c.exceptions, c.exceptions);
  }
}

TEST(ModelTest, ReductionsBeyondTheirRangeAreLeftIncomplete) {
  // tan needs |a| < 2^63: the operand stays.
  const TangentResult big = partial_tangent(X(0x403E, 0x8000000000000000));
  // Exponent field 0x403E is 16383 + 63, so the operand is exactly 2^63, the first magnitude
  // outside the range.
  EXPECT_FALSE(big.complete);
  EXPECT_EQ(hex(big.tangent.value), "403E:8000000000000000");
  // 2^100 by quarter_pi, exponents 101 apart: one step by quarter_pi * 2^64, that is with
  // N = 32 + 101 mod 32 = 37, leaves 2^100 mod (quarter_pi * 2^64) (Python's fractions).
  const RemainderResult step =
      partial_remainder(X(0x4063, 0x8000000000000000), X(0x3FFE, 0xC90FDAA22168C235));
  // One step only shrinks the operand. The result is still near 2^63, far above quarter_pi, so a
  // full reduction would have to call again with this remainder.
  EXPECT_FALSE(step.complete);
  // The step's modulus, quarter_pi * 2^64, has exponent field 0x3FFE + 64 = 0x403E and a
  // significand starting C90F. The remainder has the same exponent and the smaller significand
  // 9D7A, so it lies below the modulus as it must.
  EXPECT_EQ(hex(step.remainder.value), "403E:9D7AFEA0151EF363");
}

// Loads widen exactly; stores round once to the narrower format, its denormals included.
TEST(ModelTest, LoadsAreExactAndStoresRoundOnceToDoubleAndSingle) {
  // There is no rounding direction here, because each double and single has an exact extended
  // encoding.
  struct LoadCase {
    const char* what;
    Result result;
    ExtendedBits expected;
    std::uint16_t exceptions;
  };
  // A double's 53 significant bits move up by 11 and its exponent is rebiased. For -0.1,
  // 0x1999999999999A << 11 is 0xCCCCCCCCCCCCD000, and exponent -4 becomes 16383 - 4 = 0x3FFB, or
  // 0xBFFB with the sign. The signalling NaN's payload 1 likewise moves to 0x800.
  const LoadCase loads[] = {
      {"double 1", load_double(0x3FF0000000000000), X(0x3FFF, 0x8000000000000000), 0},
      {"double -0.1", load_double(0xBFB999999999999A), X(0xBFFB, 0xCCCCCCCCCCCCD000), 0},
      // 2^-1074 = 2^63 * 2^(field - 16446): field 15309.
      {"double 2^-1074", load_double(0x0000000000000001), X(0x3BCD, 0x8000000000000000),
       denormal},
      {"double snan", load_double(0x7FF0000000000001), X(0x7FFF, 0xC000000000000800), invalid},
      {"double -inf", load_double(0xFFF0000000000000), X(0xFFFF, 0x8000000000000000), 0},
      {"single 2.7", load_single(0x402CCCCD), X(0x4000, 0xACCCCD0000000000), 0},
      // 2^-149: field 16446 - 149 - 63 = 16234.
      {"single 2^-149", load_single(0x00000001), X(0x3F6A, 0x8000000000000000), denormal},
      {"single -0", load_single(0x80000000), X(0x8000, 0), 0},
  };
  for (const LoadCase& c : loads) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex(c.result.value), hex(c.expected));
    // Equality also proves that no extra flag is raised: -0.1 loads without inexact, and only
    // denormal or signalling operands report anything.
    EXPECT_EQ(c.result.exceptions, c.exceptions);
  }

  struct StoreCase {
    const char* what;
    ExtendedBits value;
    std::uint64_t double_bits;
    // Signed as in the first table: -(50000^2 + 2^-25) loses its small tail and becomes less
    // negative, so it counts as up.
    Rounded rounded;
    std::uint16_t exceptions;
  };
  // A normal double keeps the top 53 of the 64 significand bits, so the low 11 decide and 0x400 is
  // exactly half a unit. 0x400 over an even last bit stays, 0x401 goes up, and 0xC00 is one unit
  // plus a half, a tie over an odd bit, so it goes up to two units. Denormal results keep fewer
  // bits, which moves the halfway point higher.
  const StoreCase double_stores[] = {
      {"1 + 2^-53, a tie: to even", X(0x3FFF, 0x8000000000000400), 0x3FF0000000000000,
       Rounded::down, inexact},
      {"1 + 3 * 2^-53: up", X(0x3FFF, 0x8000000000000C00), 0x3FF0000000000002, Rounded::up,
       inexact},
      {"1 + 2^-53 + 2^-63: up", X(0x3FFF, 0x8000000000000401), 0x3FF0000000000001, Rounded::up,
       inexact},
      {"3 * 2^-1075, a denormal tie: to even", X(0x3BCD, 0xC000000000000000), 0x0000000000000002,
       Rounded::up, inexact | underflow},
      {"2^-1075, a tie with 0", X(0x3BCC, 0x8000000000000000), 0, Rounded::down,
       inexact | underflow},
      {"2^-1075 + 2^-1138", X(0x3BCC, 0x8000000000000001), 1, Rounded::up, inexact | underflow},
      {"2^1024 - 2^970, a tie: overflow", X(0x43FE, 0xFFFFFFFFFFFFFC00), 0x7FF0000000000000,
       Rounded::up, overflow | inexact},
      {"largest double", X(0x43FE, 0xFFFFFFFFFFFFF800), 0x7FEFFFFFFFFFFFFF, Rounded::exact, 0},
      {"-(50000^2 + 2^-25)", X(0xC01E, 0x9502F90000000080), 0xC1E2A05F20000000, Rounded::up,
       inexact},
      {"nan", X(0xFFFF, 0xC000000000000000), 0xFFF8000000000000, Rounded::exact, 0},
  };
  for (const StoreCase& c : double_stores) {
    SCOPED_TRACE(c.what);
    const DoubleResult r = store_double(c.value);
    EXPECT_EQ(r.bits, c.double_bits);
    EXPECT_EQ(r.rounded, c.rounded);
    // Underflow is expected here only along with inexact, and the exact rows must raise nothing at
    // all.
    EXPECT_EQ(r.exceptions, c.exceptions);
  }

  struct SingleStoreCase {
    const char* what;
    ExtendedBits value;
    std::uint32_t single_bits;
    Rounded rounded;
  };
  // A single keeps the top 24 bits, so the low 40 decide and half a unit is 2^39. In
  // 0x8000018000000000 the kept part is 0x800001, odd, with exactly half left over, so it rounds
  // to 0x800002 and the stored fraction is 2.
  const SingleStoreCase single_stores[] = {
      {"1 + 2^-24, a tie: to even", X(0x3FFF, 0x8000008000000000), 0x3F800000, Rounded::down},
      {"1 + 3 * 2^-24: up", X(0x3FFF, 0x8000018000000000), 0x3F800002, Rounded::up},
      {"3 * 2^-150: to even", X(0x3F6A, 0xC000000000000000), 0x00000002, Rounded::up},
      {"2^128: overflow", X(0x407F, 0x8000000000000000), 0x7F800000, Rounded::up},
      {"50001", X(0x400E, 0xC351000000000000), 0x47435100, Rounded::exact},
  };
  for (const SingleStoreCase& c : single_stores) {
    SCOPED_TRACE(c.what);
    const SingleResult r = store_single(c.value);
    EXPECT_EQ(r.bits, c.single_bits);
    EXPECT_EQ(r.rounded, c.rounded);
  }
}

TEST(ModelTest, ComparisonsAreExactAndOnlyNansAreUnordered) {
  struct CompareCase {
    const char* what;
    ExtendedBits a, b;
    // Chooses how a quiet NaN is treated: the ordered comparison raises invalid for it and the
    // quiet one does not. A signalling NaN raises invalid even in the quiet form, and the order is
    // unordered in each case.
    bool ordered;
    // The position of a relative to b, so above means a > b.
    Order order;
    std::uint16_t exceptions;
  };
  const CompareCase cases[] = {
      {"50001 > 50000", X(0x400E, 0xC351000000000000), X(0x400E, 0xC350000000000000), true,
       Order::above, 0},
      {"-0 = +0", X(0x8000, 0), X(0x0000, 0), true, Order::equal, 0},
      {"next below 1 < 1", X(0x3FFE, 0xFFFFFFFFFFFFFFFF), X(0x3FFF, 0x8000000000000000), true,
       Order::below, 0},
      {"-inf < denormal", X(0xFFFF, 0x8000000000000000), X(0x0000, 1), true, Order::below,
       denormal},
      {"qnan, ordered", X(0x7FFF, 0xC000000000000000), X(0, 0), true, Order::unordered,
       invalid},
      {"qnan, quiet", X(0x7FFF, 0xC000000000000000), X(0, 0), false, Order::unordered, 0},
      {"snan, quiet", X(0x7FFF, 0x8000000000000001), X(0, 0), false, Order::unordered, invalid},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CompareResult r = compare(c.a, c.b, c.ordered);
    EXPECT_EQ(r.order, c.order);
    // An exact match, so the denormal flag has to appear when an operand is denormal, even though
    // -inf settles the order by itself.
    EXPECT_EQ(r.exceptions, c.exceptions);
  }
}

// Consecutive values are one apart across every boundary of the encoding.
TEST(ModelTest, OrdinalsCountExtendedAndDoubleValuesInOrder) {
  // Each pair holds the lower value first and its immediate successor second; the check subtracts
  // in that order, so a swapped pair would give -1.
  const ExtendedBits neighbours[][2] = {
      {X(0x0000, 0x7FFFFFFFFFFFFFFF), X(0x0001, 0x8000000000000000)},  // denormal to normal
      {X(0x3FFE, 0xFFFFFFFFFFFFFFFF), X(0x3FFF, 0x8000000000000000)},  // a binade
      {X(0x7FFE, 0xFFFFFFFFFFFFFFFF), X(0x7FFF, 0x8000000000000000)},  // largest to inf
      {X(0x8000, 0x0000000000000001), X(0x0000, 0x0000000000000000)},  // -denormal to 0
  };
  for (const auto& pair : neighbours) {
    SCOPED_TRACE(hex(pair[0]) + " " + hex(pair[1]));
    EXPECT_EQ(extended_ordinal(pair[1]) - extended_ordinal(pair[0]), 1);
  }
  // Both zeros must share one ordinal, or distances measured across zero would be one too large.
  EXPECT_EQ(extended_ordinal(X(0x8000, 0)), extended_ordinal(X(0x0000, 0)));
  EXPECT_EQ(double_ordinal(0x3FF0000000000000) - double_ordinal(0x3FEFFFFFFFFFFFFF), 1);
  // From the smallest negative double to zero is one step, and from zero to the smallest positive
  // is another, which makes 2 because -0 and +0 count once.
  EXPECT_EQ(double_ordinal(0x0000000000000001) - double_ordinal(0x8000000000000001), 2);
}

TEST(ModelTest, DecimalTextShowsTwentyOneDigits) {
  // One digit before the point and twenty after it. The text shows the value of the encoding, not
  // of pi/4 itself, which continues ...309616 where the rounded significand gives ...309628.
  EXPECT_EQ(decimal_text(X(0x3FFE, 0xC90FDAA22168C235)), "7.85398163397448309628e-01");
  EXPECT_EQ(decimal_text(X(0xFFFF, 0x8000000000000000)), "-inf");
  // The sign bit is printed for a NaN too, and the indefinite has it set.
  EXPECT_EQ(decimal_text(indefinite), "-nan");
}

}  // namespace
}  // namespace quillmere::model
