// The math functions, their frame and the floating-point settings: the special cases of
// each handler table, the values the program relies on, the loss bounds, the errors that
// end the program, and the caller's settings and flags around every call.
#include "runtime/math_internal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/x86/x87.h"
#include "runtime/errors.h"
#include "runtime/float_control.h"
#include "runtime/math.h"
#include "support/float_unit.h"

namespace quillmere {
namespace {

using testing_support::Encoding;
using testing_support::encoding_of;
using testing_support::from_encoding;
using testing_support::prepare_error_report;
using testing_support::test_body_running;

// ---------------------------------------------------------------------------------------
// Helpers

constexpr Encoding plus_zero{0x0000, 0};
// An Encoding lists the sign and exponent word first, then the 64-bit significand. Bit 15 of the
// word is the sign, so 0x8000 with an empty significand is -0, which differs from +0 in that bit
// alone.
constexpr Encoding minus_zero{0x8000, 0};
// The exponent field has a bias of 0x3FFF and the significand stores its leading 1 in bit 63. So
// 1.0 is 0x3FFF with just bit 63 set, and 8.0 would be 0x4002 with the same significand.
constexpr Encoding plus_one{0x3FFF, 0x8000000000000000};
constexpr Encoding plus_inf{0x7FFF, 0x8000000000000000};
constexpr Encoding minus_inf{0xFFFF, 0x8000000000000000};
// The NaN that the unit itself produces for a masked invalid operation: sign set, quiet bit 62
// set, no payload. The tables use it to recognise a generated NaN.
constexpr Encoding indefinite{0xFFFF, 0xC000000000000000};
// The payload of 1 and the clear sign keep this apart from the indefinite, so a test can tell
// whether a function returned its operand or made a NaN of its own.
constexpr Encoding quiet_nan{0x7FFF, 0xC000000000000001};
// Bit 62, the quiet bit, is clear. Quieting would turn the significand into 0xC000000000000001, so
// a bit comparison shows whether an operand passed through arithmetic on its way to the result.
constexpr Encoding signalling_nan{0x7FFF, 0x8000000000000001};
// The exponent field 0 stands for 2^-16382 and the lowest significand bit for 2^-63 of that, so
// the value is 2^-16445. The test of power_of_two reaches the same encoding from t = -16445.
constexpr Encoding smallest_denormal{0x0000, 1};

// It has static storage, so the lambdas in the tables below can use it without a capture. That
// matters because only a lambda without captures converts to the plain function pointers the
// tables hold.
const long double inf = from_encoding(plus_inf);

// Control words of callers. Bit 12 set is affine; 0x3F are the masks.
constexpr std::uint16_t all_masked_affine = 0x137F;
// Differs from the affine word above in bit 12 alone, so any change of result between the two
// comes from the infinity mode.
constexpr std::uint16_t all_masked_projective = 0x037F;
// The low bits 0x32 mask denormal operand, underflow and inexact. Invalid operation, division by
// zero and overflow stay unmasked, as in program_control_word, from which this differs only in bit
// 12.
constexpr std::uint16_t program_projective = 0x0372;

// The status bits that must be clear after a call. The condition codes are left out because
// ordinary instructions change them, and the stack top is compared separately with its value
// before the call.
constexpr std::uint16_t flag_bits =
    platform::exception_all | platform::status_stack_fault | platform::status_error_summary;

using MathFixture = testing_support::ProgramSettingsFixture;
using MathSettings = MathFixture;
using MathClassify = MathFixture;
using MathSpecialCases = MathFixture;
using MathValues = MathFixture;
using MathAccuracy = MathFixture;
using MathLossBounds = MathFixture;
using MathMethods = MathFixture;
using MathCallerSettings = MathFixture;
using MathCompare = MathFixture;
using MathDeathTest = MathFixture;

// ---------------------------------------------------------------------------------------
// FloatControl and the control word

TEST_F(MathSettings, FieldsMapToTheControlWord) {
  struct Case {
    FloatControl control;
    std::uint16_t word;
  };
  // Default members mean that every exception is masked: the rows that use this expect 0x3F in the
  // low six bits of the word.
  const ExceptionMasks all{};
  const ExceptionMasks none{false, false, false, false, false, false};
  // clang-format off
  const Case cases[] = {
      {program_float_control, 0x1372},
      {{64, Rounding::nearest, InfinityMode::projective, all}, 0x037F},
      {{24, Rounding::down, InfinityMode::affine, none}, 0x1440},
      {{53, Rounding::up, InfinityMode::projective, all}, 0x0A7F},
      {{64, Rounding::toward_zero, InfinityMode::affine, all}, 0x1F7F},
      {{0, Rounding::nearest, InfinityMode::affine, none}, 0x1140},  // reserved precision
      {{64, Rounding::nearest, InfinityMode::affine, {true, false, false, false, false, false}},
       0x1341},
      {{64, Rounding::nearest, InfinityMode::affine, {false, false, false, false, false, true}},
       0x1360},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Take the 0x0A7F row: 53 bits is 0x0200, rounding up is 0x0800, the reserved bit is 0x0040
    // and the six masks are 0x003F. Projective adds nothing, since it is bit 12 clear.
    EXPECT_EQ(to_control_word(c.control), c.word) << std::hex << c.word;
    // The reverse direction must lose no field. The reserved precision code has to come back as 0,
    // not as one of the three real precisions, or 0x1140 could not be rebuilt.
    EXPECT_EQ(from_control_word(c.word), c.control) << std::hex << c.word;
  }
}

TEST_F(MathSettings, EveryWordSurvivesTheRoundTrip) {
  // The fields cover every bit the unit keeps; the word-level frame entry agrees with the
  // field-level rule for every caller.
  for (unsigned w = 0; w <= 0xFFFF; ++w) {
    // The loop counts in unsigned because a 16-bit counter would wrap from 0xFFFF to 0 and never
    // end. The narrowing here loses nothing.
    const auto word = static_cast<std::uint16_t>(w);
    // What the unit would hold after loading the word: bits it does not store are dropped, and the
    // reserved bit that always reads as one is set. The round trip is compared with this and not
    // with the raw word.
    const auto kept = static_cast<std::uint16_t>((word & platform::control_kept_bits) |
                                                 platform::control_reserved_one);
    // ASSERT stops at the first bad word; EXPECT could print up to 65536 failures.
    ASSERT_EQ(to_control_word(from_control_word(word)), kept) << std::hex << w;
    // The word for the function is derived in two ways, by bit operations on the word and by way
    // of the fields. They must agree for every caller, or a call would run under other settings
    // than function_float_control describes.
    ASSERT_EQ(function_control_word(kept),
              to_control_word(function_float_control(from_control_word(word))))
        << std::hex << w;
  }
}

// A function takes three masks from its caller and sets everything else itself: 64 bits, nearest,
// affine, with overflow, underflow and inexact masked. The two callers here show one that needs a
// single change and one that needs nearly all of them.
TEST_F(MathSettings, FunctionSettingsKeepTheCallersInvalidZeroDivideAndDenormal) {
  const FloatControl inside = function_float_control(program_float_control);
  // From 0x1372 only bit 3, the overflow mask, is added. Underflow and inexact are masked in the
  // program's word already.
  EXPECT_EQ(to_control_word(inside), 0x137A);
  // Precision, rounding, infinity mode and the last three masks all differ from what a function
  // uses, so a field copied from the caller by mistake would show.
  const FloatControl odd_caller{
      24, Rounding::up, InfinityMode::projective, {true, false, true, false, false, false}};
  // The first three masks are the caller's true, false, true. The last three were false and are
  // forced to true.
  const FloatControl expected{
      64, Rounding::nearest, InfinityMode::affine, {true, false, true, true, true, true}};
  EXPECT_EQ(function_float_control(odd_caller), expected);
}

TEST_F(MathSettings, CallersWordRunsAFunctionWhereItComputesTheSame) {
  // The frame keeps the caller's word (no load) only where it differs from the function's
  // in the infinity bit, and in the overflow mask where the call cannot overflow.
  struct Case {
    const char* what;
    std::uint16_t caller;
    // Tells the check that this call cannot overflow, so that an unmasked overflow in the caller's
    // word makes no difference to it.
    bool overflow_ruled_out;
    // Whether the call may run on the caller's word without loading another one.
    bool kept;
  };
  // clang-format off
  const Case cases[] = {
      {"program word, no overflow possible", program_control_word, true, true},
      {"program word, overflow possible", program_control_word, false, false},
      {"overflow masked by the caller", program_control_word | 0x0008, false, true},
      {"projective, all masked: the infinity bit alone", all_masked_projective, false, true},
      {"53 bits", 0x1272, true, false},
      {"24 bits", 0x1072, true, false},
      {"round toward zero", 0x1F72, true, false},
      {"underflow unmasked", 0x1362, true, false},
      {"inexact unmasked", 0x1352, true, false},
      {"invalid and division by zero masked: kept as the caller has them", 0x1377, true, true},
      {"denormal unmasked: kept as the caller has it", 0x1370, true, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The program's word 0x1372 and its function word 0x137A differ by 0x0008, the overflow mask,
    // so it is kept only when overflow is ruled out. For 0x1377 the function word is 0x137F, again
    // 0x0008 apart. A difference in precision, rounding, underflow or inexact is refused even with
    // overflow ruled out.
    EXPECT_EQ(computes_as_function_word(c.caller, c.overflow_ruled_out), c.kept) << c.what;
  }
}

TEST_F(MathSettings, ProgramSettingsAreInstalledOnAResetUnit) {
  // Starts from a different control word and leaves an inexact flag behind, so that the
  // installation has both a word to replace and a flag to clear. On an untouched unit the checks
  // below could pass without it doing anything.
  platform::fldcw(all_masked_projective);
  // Volatile keeps the compiler from working out 1/3 itself; the division must run on the unit to
  // raise the flag.
  volatile long double three = 3;
  volatile long double sink = 1 / three;
  static_cast<void>(sink);
  install_program_float_control();
  EXPECT_EQ(platform::fnstcw(), program_control_word);
  EXPECT_EQ(current_float_control(), program_float_control);
  EXPECT_EQ(platform::fnstsw(), 0);  // no flags, empty stack
}

// ---------------------------------------------------------------------------------------
// Classification

TEST_F(MathClassify, EveryEncodingHasAClassAndASign) {
  struct Case {
    const char* what;
    Encoding value;
    // Denormals count as zero although their value is not 0, while unnormals and the pseudo
    // encodings count as NaN. The handler tables are chosen by this class.
    OperandClass expected;
    // The sign is read from bit 15 for every class, NaNs included, which is why the indefinite is
    // negative.
    bool negative;
  };
  // clang-format off
  const Case cases[] = {
      {"+0", plus_zero, OperandClass::zero, false},
      {"-0", minus_zero, OperandClass::zero, true},
      {"smallest extended denormal", smallest_denormal, OperandClass::zero, false},
      {"largest extended denormal", {0x8000, 0x7FFFFFFFFFFFFFFF}, OperandClass::zero, true},
      {"pseudo-denormal", {0x0000, 0x8000000000000000}, OperandClass::zero, false},
      {"smallest normal", {0x0001, 0x8000000000000000}, OperandClass::normal, false},
      {"double denormal, widened", encoding_of(4.9406564584124654e-324), OperandClass::normal,
       false},
      {"-1", {0xBFFF, 0x8000000000000000}, OperandClass::normal, true},
      {"largest finite", {0x7FFE, 0xFFFFFFFFFFFFFFFF}, OperandClass::normal, false},
      {"unnormal", {0x3FFF, 0x4000000000000000}, OperandClass::nan, false},
      {"+inf", plus_inf, OperandClass::infinity, false},
      {"-inf", minus_inf, OperandClass::infinity, true},
      {"pseudo-infinity", {0x7FFF, 0}, OperandClass::nan, false},
      {"pseudo-NaN", {0x7FFF, 0x4000000000000001}, OperandClass::nan, false},
      {"quiet NaN", quiet_nan, OperandClass::nan, false},
      {"signalling NaN", signalling_nan, OperandClass::nan, false},
      {"indefinite", indefinite, OperandClass::nan, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    const long double value = from_encoding(c.value);
    // The operand is passed by address, so the classification works on the 80 bits in memory, and
    // a null address can stand for an operand that is not there.
    const ClassifiedOperand classified = classify_operand(&value);
    EXPECT_EQ(classified.operand_class, c.expected) << c.what;
    EXPECT_EQ(classified.negative, c.negative) << c.what;
    // The inline common path takes only what FXAM calls normal: exactly this class.
    const std::uint16_t examined = platform::fxam(value);
    // This must agree with classify_operand in both directions. If FXAM called a value normal that
    // the classifier does not, the inline path would compute with an operand that belongs to a
    // handler table. The widened double denormal is normal in both, as 2^-1074 is far above the
    // extended minimum of 2^-16382.
    EXPECT_EQ(platform::fxam_normal(examined), c.expected == OperandClass::normal) << c.what;
    EXPECT_EQ(platform::fxam_negative(examined), c.negative) << c.what;
  }
  // Without an operand only the class is checked; a sign would have no meaning.
  EXPECT_EQ(classify_operand(nullptr).operand_class, OperandClass::nan) << "missing operand";
}

TEST_F(MathClassify, ConstantsHaveTheirEncodings) {
  // quarter_pi and half_pi share one significand and differ by one in the exponent, so half_pi is
  // exactly twice quarter_pi. The tests of tan at half_pi rely on this for a remainder of exactly
  // zero.
  EXPECT_EQ(encoding_of(quarter_pi), (Encoding{0x3FFE, 0xC90FDAA22168C235}));
  EXPECT_EQ(encoding_of(half_pi), (Encoding{0x3FFF, 0xC90FDAA22168C235}));
  EXPECT_EQ(encoding_of(default_nan), indefinite);
  EXPECT_EQ(encoding_of(positive_infinity), plus_inf);
  // The exponent is 0x400D - 0x3FFF = 14 and the significand is 65535/32768, which gives 65535/2 =
  // 32767.5.
  EXPECT_EQ(encoding_of(scale_limit), (Encoding{0x400D, 0xFFFF000000000000}));
  // Both bounds are powers of two, so widening them to extended is exact.
  EXPECT_EQ(static_cast<long double>(partial_loss_bound), 0x1p27L);
  EXPECT_EQ(static_cast<long double>(total_loss_bound), 0x1p31L);
}

// ---------------------------------------------------------------------------------------
// Special cases, compared bit for bit

struct SpecialCase {
  const char* what;
  // A function and not a finished value, so the call is made when the row is checked, under the
  // control word in force at that moment, and not while the table is built.
  long double (*call)();
  Encoding expected;
};

// Compares encodings, because == would take -0 for +0 and would never find a NaN equal to itself.
// The control word is left as the caller of this helper set it, which lets the same helper serve
// affine and projective tests.
void expect_special_cases(const SpecialCase* begin, const SpecialCase* end) {
  for (const SpecialCase* c = begin; c != end; ++c) {
    EXPECT_EQ(encoding_of(c->call()), c->expected) << c->what;
  }
}

// The odd functions sin, tan and atan hand back the zero with its sign, while cos and exp give +1
// for either zero. exp(-40000) has t = -40000 * log2(e), about -57708, which is below -32767.5, so
// the result is +0 with no attempt at scaling.
TEST_F(MathSpecialCases, ZerosAndInfinitiesOfTheOneOperandFunctions) {
  const Encoding half_pi_bits{0x3FFF, 0xC90FDAA22168C235};
  const Encoding minus_half_pi_bits{0xBFFF, 0xC90FDAA22168C235};
  // clang-format off
  const SpecialCase cases[] = {
      {"sin(+0)", [] { return sin(0.0L); }, plus_zero},
      {"sin(-0)", [] { return sin(-0.0L); }, minus_zero},
      {"tan(+0)", [] { return tan(0.0L); }, plus_zero},
      {"tan(-0)", [] { return tan(-0.0L); }, minus_zero},
      {"atan(+0)", [] { return atan(0.0L); }, plus_zero},
      {"atan(-0)", [] { return atan(-0.0L); }, minus_zero},
      {"sin(denormal) keeps it", [] { return sin(from_encoding(smallest_denormal)); },
       smallest_denormal},
      {"cos(+0)", [] { return cos(0.0L); }, plus_one},
      {"cos(-0)", [] { return cos(-0.0L); }, plus_one},
      {"exp(+0)", [] { return exp(0.0L); }, plus_one},
      {"exp(-0)", [] { return exp(-0.0L); }, plus_one},
      {"atan(+inf)", [] { return atan(inf); }, half_pi_bits},
      {"atan(-inf)", [] { return atan(-inf); }, minus_half_pi_bits},
      {"exp(-inf)", [] { return exp(-inf); }, plus_zero},
      {"exp(-40000): beyond the scale limit", [] { return exp(-40000.0L); }, plus_zero},
      {"log(1)", [] { return log(1.0L); }, plus_zero},
  };
  // clang-format on
  expect_special_cases(std::begin(cases), std::end(cases));
}

// A base of -1 has magnitude 1 for every exponent, so those rows test nothing but the parity that
// decides the sign. 2^63 - 1 and 2^63 + 1 need all 64 bits of the significand and would lose their
// units bit in a double.
TEST_F(MathSpecialCases, PowerCells) {
  // clang-format off
  const SpecialCase cases[] = {
      {"(2, 0)", [] { return pow(2, 0); }, plus_one},
      {"(-2, 0)", [] { return pow(-2, 0); }, plus_one},
      {"(0, 0)", [] { return pow(0, 0); }, plus_one},
      {"(-0, -0)", [] { return pow(-0.0L, -0.0L); }, plus_one},
      {"(0, 3)", [] { return pow(0, 3); }, plus_zero},
      {"(-0, 3): the zero's sign plays no part", [] { return pow(-0.0L, 3); }, plus_zero},
      {"(-2, 3)", [] { return pow(-2, 3); }, encoding_of(-8.0L)},
      {"(-2, 2)", [] { return pow(-2, 2); }, encoding_of(4.0L)},
      {"(-2, -1): odd and negative", [] { return pow(-2, -1); }, encoding_of(-0.5L)},
      {"(-1, 2^63 - 1): odd, units bit 1", [] { return pow(-1, 0x1p63L - 1); },
       encoding_of(-1.0L)},
      {"(-1, 2^63): even, the largest power counted", [] { return pow(-1, 0x1p63L); },
       plus_one},
      {"(-1, 2^63 + 1): odd", [] { return pow(-1, 0x1p63L + 1); }, encoding_of(-1.0L)},
      {"(0.5, -inf): a positive base follows the exponent's sign", [] { return pow(0.5L, -inf); },
       plus_zero},
      {"(2, -inf)", [] { return pow(2, -inf); }, plus_zero},
      {"(0, +inf)", [] { return pow(0, inf); }, plus_zero},
      {"(+inf, -2)", [] { return pow(inf, -2); }, plus_zero},
      {"(+inf, -inf)", [] { return pow(inf, -inf); }, plus_zero},
  };
  // clang-format on
  expect_special_cases(std::begin(cases), std::end(cases));
}

TEST_F(MathSpecialCases, ResultsBeyondTheExtendedRangeAreNoError) {
  // Scaling past the extended range is masked inside the function: +inf or a denormal,
  // returned; storing +inf into a double is no error either.
  const long double huge = exp(12000.0L);
  // exp(12000) has t of about 17312. That is under the scale limit of 32767.5, so no overflow
  // error is raised, but over the extended range, which ends at 2^16384, so the scaling gives
  // +inf.
  EXPECT_EQ(encoding_of(huge), plus_inf);
  // The volatile store makes the conversion to double really happen. Converting an infinity is
  // exact and raises no overflow, unlike a finite value that is too large for a double.
  volatile double stored = static_cast<double>(huge);
  EXPECT_TRUE(std::isinf(stored));
  // t is about -16432.3, between the smallest normal 2^-16382 and the smallest denormal 2^-16445.
  // The exponent field is therefore 0 and the significand is not, as the next two checks require.
  const long double tiny = exp(-11390.0L);
  EXPECT_EQ(encoding_of(tiny).sign_exponent, 0);  // an extended denormal
  EXPECT_NE(encoding_of(tiny).significand, 0u);
  // 22712 * log2(e) is about 32766.5, one below the limit. The next integer, 22713, gives about
  // 32767.9 and is an overflow error in the tables below.
  EXPECT_EQ(encoding_of(exp(22712.0L)), plus_inf);  // t just below the scale limit
  EXPECT_EQ(encoding_of(pow(2, 20000)), plus_inf);
}

// ---------------------------------------------------------------------------------------
// Values after the caller's rounding to double

TEST_F(MathValues, ValuesTheProgramPrints) {
  struct Case {
    const char* what;
    // The cast in each row is the caller's own rounding, made under the settings in force while
    // the table is built. The extended result may be off in its last bits as long as it still
    // rounds to the expected double.
    double value;
    double expected;
  };
  // clang-format off
  const Case cases[] = {
      {"sin 1", static_cast<double>(sin(1)), 0.8414709848078965},
      {"cos 1", static_cast<double>(cos(1)), 0.5403023058681398},
      {"tan 1", static_cast<double>(tan(1)), 1.5574077246549023},
      {"sin -1", static_cast<double>(sin(-1)), -0.8414709848078965},
      {"cos -1", static_cast<double>(cos(-1)), 0.5403023058681398},
      {"tan -1", static_cast<double>(tan(-1)), -1.5574077246549023},
      {"atan 1: a <= 1", static_cast<double>(atan(1)), 0.78539816339744831},
      {"atan 2: half_pi - atan 0.5", static_cast<double>(atan(2)), 1.1071487177940904},
      {"atan -2", static_cast<double>(atan(-2)), -1.1071487177940904},
      {"log 2", static_cast<double>(log(2)), 0.69314718055994531},
      {"exp 1", static_cast<double>(exp(1)), 2.7182818284590451},
      {"exp -1: 1 / 2^|f|", static_cast<double>(exp(-1)), 0.36787944117144233},
      {"exp 708", static_cast<double>(exp(708)), 3.0233831442760550e307},
      {"pow(709, 2)", static_cast<double>(pow(709, 2)), 502681},
      {"pow(50000, 2)", static_cast<double>(pow(50000, 2)), 2500000000},
      {"pow(2, 0.5)", static_cast<double>(pow(2, 0.5L)), 1.4142135623730951},
      {"pow(-0.5, 3)", static_cast<double>(pow(-0.5L, 3)), -0.125},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Exact equality on purpose: a result one unit off in the last place of the double fails.
    EXPECT_EQ(c.value, c.expected) << c.what;
  }
}

TEST_F(MathValues, EveryProgramSquareIsExact) {
  for (int x = 709; x <= 50000; ++x) {
    // The largest square, 2,500,000,000, is below 2^32, so every square is exact in a double.
    // Neighbouring doubles are 2^-21 apart there, and the extended result must be within half of
    // that to round to the integer.
    const double square = static_cast<double>(pow(x, 2.0f));
    // The cast comes before the product, since 50000 * 50000 does not fit in a 32-bit int.
    ASSERT_EQ(square, static_cast<double>(x) * x) << x;
  }
}

// ---------------------------------------------------------------------------------------
// Accuracy over the program's arguments, against the host's double functions. The
// reduction by the 64-bit quarter_pi is exact with respect to that constant, which is
// 2^-66.1 above pi/4: the angle is off by q * 2^-66.1, about a * 1.6e-20.

double ulps_apart(double a, double b) {
  // The unit is the gap from |b| to the next double above it, so b has to be the reference value.
  // For b = 0 the gap is the smallest denormal, which leaves almost no tolerance.
  return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
}

TEST_F(MathAccuracy, SinCosTanOverTheProgramsIntegers) {
  for (int x = 1; x <= 100000; ++x) {
    // The first term covers the drift of 1.6e-20 per unit of the angle with some room, the second
    // the rounding of both sides to double. At x = 100000 the sum is 2.25e-15, most of it from the
    // reduction.
    const double reduction_error = x * 2e-20 + 2.5e-16;
    const double s = static_cast<double>(sin(x));
    const double c = static_cast<double>(cos(x));
    const double t = static_cast<double>(tan(x));
    ASSERT_NEAR(s, std::sin(x), reduction_error) << x;
    ASSERT_NEAR(c, std::cos(x), reduction_error) << x;
    // tan's error grows with 1 + tan^2, its derivative.
    const double tan_error = reduction_error * (1 + std::tan(x) * std::tan(x)) * 2;
    // The tolerance grows quickly near a pole. At x = 11 the tangent is about -226, so 1 + tan^2
    // is about 51,000 and the allowed error about 2.6e-11.
    ASSERT_NEAR(t, std::tan(x), tan_error) << x;
  }
}

TEST_F(MathAccuracy, AtanLogExpWithinAUnitOfDouble) {
  for (int x = 1; x <= 50001; ++x) {
    ASSERT_LE(ulps_apart(static_cast<double>(atan(x)), std::atan(x)), 1) << x;
    // At x = 1 the host's logarithm is 0 and the unit shrinks to the smallest denormal, so this
    // row in effect demands a zero.
    ASSERT_LE(ulps_apart(static_cast<double>(log(x)), std::log(x)), 1) << x;
  }
  // The range stays where results are normal doubles: e^-700 is about 1e-304 and e^708 about
  // 3e307. Beyond either end an error counted in units would no longer measure relative accuracy.
  for (int x = -700; x <= 708; ++x) {
    // exp(0) is answered by a handler table, not computed, and is compared bit for bit in the
    // special cases.
    if (x == 0) continue;
    ASSERT_LE(ulps_apart(static_cast<double>(exp(x)), std::exp(x)), 1) << x;
  }
}

// ---------------------------------------------------------------------------------------
// The inline common path against the whole frame: the same bits

using MathCommonPath = MathFixture;

TEST_F(MathCommonPath, GivesTheWholeFramesResultOnTheProgramsArguments) {
  for (int x = 1; x <= 100000; ++x) {
    // An int is exact in extended, so both paths get the same operand and any difference in the
    // result comes from the path.
    const long double e = x;
    // Each entry passed to math_frame describes one function to the general frame, while the
    // inline_math version may skip that frame. All 80 bits must agree, because a caller may go on
    // computing with the extended value before it rounds.
    ASSERT_EQ(encoding_of(inline_math::sin(e)), encoding_of(math_frame(sin_entry, e))) << x;
    ASSERT_EQ(encoding_of(inline_math::cos(e)), encoding_of(math_frame(cos_entry, e))) << x;
    ASSERT_EQ(encoding_of(inline_math::tan(e)), encoding_of(math_frame(tan_entry, e))) << x;
  }
  for (int x = 1; x <= 50001; ++x) {
    const long double e = x;
    ASSERT_EQ(encoding_of(inline_math::atan(e)), encoding_of(math_frame(atan_entry, e))) << x;
    ASSERT_EQ(encoding_of(inline_math::log(e)), encoding_of(math_frame(log_entry, e))) << x;
  }
  for (int x = 1; x <= 708; ++x) {
    const long double e = x;
    ASSERT_EQ(encoding_of(inline_math::exp(e)), encoding_of(math_frame(exp_entry, e))) << x;
  }
  // These are the squares that were found exact after rounding to double. Here the bits below
  // double precision have to match as well.
  for (int x = 709; x <= 50000; ++x) {
    const long double e = x;
    ASSERT_EQ(encoding_of(inline_math::pow(e, 2.0f)), encoding_of(math_frame(pow_entry, e, 2.0f)))
        << x;
  }
}

TEST_F(MathCommonPath, ExpAndPowAtTheEdgesOfTheirQuietRanges) {
  // Inside the ranges the call runs on the program's word, overflow unmasked: an overflow
  // there would trap. Outside them the whole frame masks it. Both give the same bits.
  struct Case {
    const char* what;
    long double base;  // exp: the argument
    long double exponent;
  };
  // Near 8 the extended spacing is 2^-61, so this is exactly representable, two steps below 8.
  constexpr long double below_8 = 8 - 0x1p-60L;
  // Between 2^1023 and 2^1024 the extended spacing is 2^960, which makes this the largest extended
  // value below 2^1024.
  constexpr long double below_2_1024 = 0x1p1024L - 0x1p960L;
  // clang-format off
  const Case exp_cases[] = {
      {"just below 2^13: t = 11818", 0x1p13L - 0x1p-50L, 0},
      {"-(just below 2^13)", -(0x1p13L - 0x1p-50L), 0},
      {"2^13: the whole frame", 0x1p13L, 0},
      {"11357: the whole frame, 2^t beyond the extended range", 11357, 0},
  };
  // Inside the range |log2(base)| is at most 1024 and |exponent| is below 8, so |t| stays within
  // 8192 and 2^t is far from the extended limit of 2^16384. With base 2^1023 and exponent 20, t is
  // 20460 and the scaling overflows.
  const Case pow_cases[] = {
      {"base just below 2^1024, exponent just below 8", below_2_1024, below_8},
      {"base just below 2^1024, exponent just above -8", below_2_1024, -below_8},
      {"base 2^-1024, exponent just below 8", 0x1p-1024L, below_8},
      {"base 2^-1024, exponent just above -8", 0x1p-1024L, -below_8},
      {"negative base, odd exponent", -below_2_1024, 7},
      {"base 2^1024: the whole frame", 0x1p1024L, 7},
      {"base just below 2^-1024: the whole frame", 0x1p-1024L - 0x1p-1088L, 7},
      {"exponent 8: the whole frame", 0x1p1023L, 8},
      {"exponent 20: the whole frame, 2^t beyond the extended range", 0x1p1023L, 20},
  };
  // clang-format on
  for (const Case& c : exp_cases) {
    // A wrong bound on the quiet range would show either as different bits or as an overflow trap
    // that ends the test.
    EXPECT_EQ(encoding_of(inline_math::exp(c.base)), encoding_of(math_frame(exp_entry, c.base)))
        << c.what;
  }
  for (const Case& c : pow_cases) {
    EXPECT_EQ(encoding_of(inline_math::pow(c.base, c.exponent)),
              encoding_of(math_frame(pow_entry, c.base, c.exponent)))
        << c.what;
  }
  // Some of the rows overflow inside the whole frame. The program's word must still be back and no
  // flag left over, or the next unmasked operation of the caller could trap on it.
  EXPECT_EQ(platform::fnstcw(), program_control_word);
  EXPECT_EQ(platform::fnstsw() & flag_bits, 0);
}

// ---------------------------------------------------------------------------------------
// The loss bounds of sin, cos and tan

TEST_F(MathLossBounds, BoundsBelongToTheSmallerRange) {
  struct Case {
    const char* what;
    long double a;
    // Both bounds are inclusive on their lower side: exactly 2^27 has no loss and exactly 2^31 is
    // still only a partial one.
    MathError expected;
  };
  // clang-format off
  const Case cases[] = {
      {"2^27", 0x1p27L, MathError::none},
      {"2^27 + 2^-36: compared in extended", 0x1p27L + 0x1p-36L, MathError::partial_loss},
      {"2^27 + 1", 0x1p27L + 1, MathError::partial_loss},
      {"2^31", 0x1p31L, MathError::partial_loss},
      {"2^31 + 2^-32: compared in extended", 0x1p31L + 0x1p-32L, MathError::total_loss},
      {"2^31 + 1", 0x1p31L + 1, MathError::total_loss},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Set afresh for each row, so that an error from the row before cannot pass for this one's.
    MathError error = MathError::none;
    // Only the error matters here, and octant_pair is called directly because sin itself would end
    // the program at a total loss. 2^27 + 2^-36 is the next extended value after 2^27; rounded to
    // double it would equal the bound and the loss would go unnoticed.
    static_cast<void>(octant_pair(c.a, error));
    EXPECT_EQ(error, c.expected) << c.what;
  }
}

TEST_F(MathLossBounds, PartialLossIsComputedWithoutAReport) {
  // One FPREM still completes the reduction at 2^31; sin^2 + cos^2 stays 1.
  const long double arguments[] = {0x1p27L, 0x1p27L + 1, 0x1p31L, -0x1p31L};
  for (const long double a : arguments) {
    const double s = static_cast<double>(sin(a));
    const double c = static_cast<double>(cos(a));
    // The identity holds for any angle as long as sin and cos reduce to the same one. It therefore
    // checks the reduction without depending on the drift of the constant, which at 2^31 is
    // already about 3.4e-11.
    EXPECT_NEAR(s * s + c * c, 1.0, 1e-15) << static_cast<double>(a);
    // The tolerance is relative to the quotient, so it scales with the size of the tangent.
    EXPECT_NEAR(static_cast<double>(tan(a)), s / c, 1e-12 * std::fabs(s / c));
  }
}

// ---------------------------------------------------------------------------------------
// The methods on their own (they expect the function's settings)

TEST_F(MathMethods, OctantsArrangeThePairAsCosineToSine) {
  // a = (octant + 1/2) * quarter_pi lands mid-octant; P and Q take the signs of cos and sin.
  for (int octant = 0; octant < 8; ++octant) {
    // The middle of an octant is far from both of its ends, so rounding cannot move the angle into
    // a neighbouring octant.
    const long double a = (octant + 0.5L) * quarter_pi;
    MathError error = MathError::none;
    const OctantPair pair = octant_pair(a, error);
    // P and Q are only proportional to cosine and sine, so they are divided by their common length
    // before the comparison. In octant 2 the angle is 2.5 * quarter_pi, or 112.5 degrees: P must
    // be negative, about -0.383, and Q positive, about 0.924.
    const long double norm = std::sqrt(pair.p * pair.p + pair.q * pair.q);
    EXPECT_NEAR(static_cast<double>(pair.p / norm), std::cos(static_cast<double>(a)), 1e-15)
        << octant;
    EXPECT_NEAR(static_cast<double>(pair.q / norm), std::sin(static_cast<double>(a)), 1e-15)
        << octant;
    EXPECT_EQ(error, MathError::none);
  }
}

TEST_F(MathMethods, PowerOfTwoSteps) {
  // power_of_two runs on whatever word is loaded. The program's own word leaves overflow unmasked,
  // and the row with t = 32767.49 overflows while scaling, so it would trap without this.
  platform::fldcw(function_control_word(program_control_word));
  struct Case {
    const char* what;
    // t is split into the nearest integer n and a fraction f with |f| at most 1/2. For t = 3.5, n
    // is 4 and f is -0.5, so the result is 16 / sqrt 2, about 11.31, with exponent field 0x4002.
    long double t;
    Encoding expected;
    // Reported only from the scale limit upwards. An infinity that comes from the scaling itself
    // is no error, and neither is the +0 at the negative limit.
    MathError error;
  };
  // clang-format off
  const Case cases[] = {
      {"t = 32767.5", scale_limit, plus_inf, MathError::overflow},
      {"t = -32767.5", -scale_limit, plus_zero, MathError::none},
      {"t just below the limit: scaling overflows, masked", 32767.49L, plus_inf, MathError::none},
      {"t = -16445: the smallest denormal", -16445, smallest_denormal, MathError::none},
      {"t = 3", 3, encoding_of(8.0L), MathError::none},
      {"t = 0.5", 0.5L, {0x3FFF, 0xB504F333F9DE6484}, MathError::none},
      {"t = 2.5: n = 2 by ties to even", 2.5L, {0x4001, 0xB504F333F9DE6484}, MathError::none},
      // f < 0 goes through 1 / 2^|f|, which rounds 1 / sqrt 2 up in its last bit.
      {"t = -0.5", -0.5L, {0x3FFE, 0xB504F333F9DE6485}, MathError::none},
      {"t = 3.5: n = 4 by ties to even, f = -0.5", 3.5L, {0x4002, 0xB504F333F9DE6485},
       MathError::none},
      {"t = 16383", 16383, encoding_of(0x1p16383L), MathError::none},
  };
  // clang-format on
  for (const Case& c : cases) {
    MathError error = MathError::none;
    // The call sets the error through its reference argument; the check on it below has to follow
    // this one.
    EXPECT_EQ(encoding_of(power_of_two(c.t, error)), c.expected) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST_F(MathMethods, WholeNumberTest) {
  struct Case {
    long double exponent;
    bool whole;
    // Has meaning only when the exponent is whole.
    bool odd;
  };
  // clang-format off
  const Case cases[] = {
      {1, true, true},          {2, true, false},          {3, true, true},
      {-3, true, true},         {0.5L, false, false},      {1.5L, false, false},
      {0x1p62L + 1, true, true}, {0x1p63L - 1, true, true}, {0x1p63L, true, false},
      {0x1p63L + 1, true, true}, {0x1p63L + 2, true, false},
      {0x1p64L, false, false},  // 2^64 and beyond count as not whole
      {0x1p100L, false, false}, {0x1p-1L, false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Every extended value from 2^64 upwards is an even integer, yet it counts as not whole. This
    // is why pow(-2, 2^64) is a domain error further down and not a positive power.
    const WholeNumber w = whole_number_test(c.exponent);
    EXPECT_EQ(w.whole, c.whole) << static_cast<double>(c.exponent);
    // When the exponent is not whole the odd field is left unchecked, so code that uses the result
    // has to look at whole first.
    if (c.whole) {
      EXPECT_EQ(w.odd, c.odd) << static_cast<double>(c.exponent);
    }
  }
}

// ---------------------------------------------------------------------------------------
// The caller's settings and flags around every call

struct CallerCase {
  const char* what;
  // The result is thrown away: these tables are about the state the call leaves on the unit.
  long double (*call)();
};

// clang-format off
const CallerCase returning_calls[] = {
    {"sin 1", [] { return sin(1); }},
    {"cos 100000", [] { return cos(100000); }},
    {"tan 3", [] { return tan(3); }},
    {"sin 2^31: partial loss", [] { return sin(0x1p31L); }},
    {"atan 50000", [] { return atan(50000); }},
    {"atan -inf", [] { return atan(-inf); }},
    {"log 50001", [] { return log(50001); }},
    {"exp 708", [] { return exp(708); }},
    {"exp 12000: overflow masked inside", [] { return exp(12000); }},
    {"exp -11390: underflow masked inside", [] { return exp(-11390); }},
    {"exp -inf", [] { return exp(-inf); }},
    {"pow(50000, 2)", [] { return pow(50000, 2); }},
    {"pow(-2, 3)", [] { return pow(-2, 3); }},
    {"pow(0, 3)", [] { return pow(0, 3); }},
    {"cos 0", [] { return cos(0); }},
    {"sin 2^-13000: its square underflows", [] { return sin(0x1p-13000L); }},
    {"atan 2^13000: 1 / a underflows", [] { return atan(0x1p13000L); }},
};
// clang-format on

// Errors that finish normally under a caller that masks everything.
// clang-format off
const CallerCase masked_error_calls[] = {
    {"log -1: domain", [] { return log(-1); }},
    {"log 0: pole", [] { return log(0); }},
    {"log +inf: overflow", [] { return log(inf); }},
    {"exp +inf: overflow", [] { return exp(inf); }},
    {"sin NaN: domain", [] { return sin(from_encoding(quiet_nan)); }},
    {"pow(-2, 0.5): domain", [] { return pow(-2, 0.5L); }},
    {"pow(0, -1): pole", [] { return pow(0, -1); }},
    {"pow(2, 40000): overflow", [] { return pow(2, 40000); }},
    {"tan half_pi: 1 / -0, division by zero masked", [] { return tan(half_pi); }},
};
// clang-format on

// Raises a flag of the caller's own before the call: inexact, or where the caller traps
// inexact, denormal operand (a denormal doubled is exact).
void raise_a_callers_flag(std::uint16_t caller) {
  // Volatile operands force the arithmetic onto the unit at run time. A mask bit that is set means
  // the exception does not trap, so 1/3 is used when inexact is masked.
  volatile long double operand =
      (caller & platform::exception_inexact) ? 3.0L : from_encoding(smallest_denormal);
  // Doubling the smallest denormal gives 2^-16444 exactly, so neither inexact nor underflow is
  // raised, just the denormal flag. The caller 0x1352 masks that one, so the setup itself does not
  // trap.
  volatile long double sink =
      (caller & platform::exception_inexact) ? 1 / operand : operand + operand;
  static_cast<void>(sink);
}

// Brings the unit into a known state, makes one call and compares what is left. The order matters:
// old flags are cleared, the caller's word is loaded, a flag is raised under it and the stack top
// is noted, all before the call.
void expect_caller_settings_back(std::uint16_t caller, const CallerCase& c) {
  // Comes before the load because a flag still set from earlier would trap as soon as the new word
  // unmasks it.
  platform::fnclex();
  platform::fldcw(caller);
  raise_a_callers_flag(caller);
  // Makes sure a flag really is set, since otherwise the later check for clear flags would prove
  // nothing.
  ASSERT_NE(platform::fnstsw() & platform::exception_all, 0) << std::hex << caller;
  const std::uint16_t stack_top = platform::fnstsw() & platform::status_stack_top;
  static_cast<void>(c.call());
  // Taken right after the call, before the checks and their messages can use the unit.
  const std::uint16_t status = platform::fnstsw();
  EXPECT_EQ(platform::fnstcw(), caller) << c.what << " caller " << std::hex << caller;
  // The flag raised before the call must be gone too: a call clears all exception flags and does
  // not bring the caller's earlier ones back.
  EXPECT_EQ(status & flag_bits, 0) << c.what << " caller " << std::hex << caller;
  // An instruction stopped by an unmasked exception does not pop: the register stack would
  // be left one deeper.
  EXPECT_EQ(status & platform::status_stack_top, stack_top)
      << c.what << " caller " << std::hex << caller;
}

TEST_F(MathCallerSettings, RestoredExactlyWithTheFlagsClear) {
  // clang-format off
  const std::uint16_t callers[] = {
      program_control_word,
      0x1F72,  // toward zero
      0x1672,  // round down, 53 bits
      0x1072,  // 24 bits
      0x1362,  // underflow trapped as well
      0x1352,  // inexact trapped as well
  };
  // clang-format on
  for (const std::uint16_t caller : callers) {
    // The trapping callers are the hard ones. Under 0x1362 exp(-11390) underflows inside the
    // function, so the flag has to be cleared before the caller's word returns, or the restored
    // word would trap on it.
    for (const CallerCase& c : returning_calls) expect_caller_settings_back(caller, c);
  }
  for (const CallerCase& c : returning_calls) expect_caller_settings_back(all_masked_affine, c);
  // The error calls run only under the fully masked caller; under the program's word an error such
  // as log(-1) would end the test program.
  for (const CallerCase& c : masked_error_calls) expect_caller_settings_back(all_masked_affine, c);
}

TEST_F(MathCallerSettings, CallersPrecisionAndRoundingNeverReachTheResult) {
  struct Argument {
    const char* what;
    long double (*call)(long double);
    long double x;
  };
  // clang-format off
  const Argument arguments[] = {
      {"sin", sin, 1},      {"sin", sin, 99999},   {"cos", cos, 3},     {"cos", cos, 100000},
      {"tan", tan, 7},      {"atan", atan, 0.3L},  {"atan", atan, 777}, {"log", log, 50001},
      {"log", log, 0.1L},   {"exp", exp, 708},     {"exp", exp, -3.5L},
      {"pow(x, 2)", [](long double x) { return pow(x, 2); }, 49999},
      {"pow(x, 1/3)", [](long double x) { return pow(x, 1 / 3.0L); }, 10},
  };
  // clang-format on
  const std::uint16_t callers[] = {0x1072, 0x1272, 0x1772, 0x1B72, 0x1F72, 0x0F7F};
  // The callers cover 24 bits, 53 bits, rounding down, up and toward zero at 64 bits, and finally
  // a projective caller that masks everything and rounds toward zero.
  for (const Argument& a : arguments) {
    platform::fldcw(program_control_word);
    // The reference is the result under the program's own word, which has full precision and
    // rounds to nearest.
    const Encoding expected = encoding_of(a.call(a.x));
    for (const std::uint16_t caller : callers) {
      platform::fldcw(caller);
      const Encoding result = encoding_of(a.call(a.x));
      // Put back before the check, so that the comparison, the cast of a.x and the message are not
      // evaluated under the odd caller.
      platform::fldcw(program_control_word);
      EXPECT_EQ(result, expected) << a.what << " " << static_cast<double>(a.x) << " caller "
                                  << std::hex << caller;
    }
  }
}

TEST_F(MathCallerSettings, MaskedErrorsReturnTheHandlersResult) {
  platform::fldcw(all_masked_affine);
  EXPECT_EQ(encoding_of(log(-1)), indefinite);
  EXPECT_EQ(encoding_of(log(-inf)), indefinite);
  // A zero gives log the indefinite, like a negative operand, although its error kind is a pole.
  // pow(0, -1) below is a pole as well but returns +inf.
  EXPECT_EQ(encoding_of(log(0)), indefinite);
  EXPECT_EQ(encoding_of(log(inf)), plus_inf);
  EXPECT_EQ(encoding_of(exp(inf)), plus_inf);
  EXPECT_EQ(encoding_of(sin(from_encoding(quiet_nan))), quiet_nan);  // the operand itself
  EXPECT_EQ(encoding_of(pow(-2, 0.5L)), indefinite);
  EXPECT_EQ(encoding_of(pow(-2, 0x1p64L)), indefinite);
  EXPECT_EQ(encoding_of(pow(0, -1)), plus_inf);
  EXPECT_EQ(encoding_of(pow(0, -inf)), plus_inf);
  EXPECT_EQ(encoding_of(pow(2, from_encoding(quiet_nan))), quiet_nan);  // the exponent
  EXPECT_EQ(encoding_of(pow(from_encoding(quiet_nan), 2)), quiet_nan);  // the base
  // An infinite base with exponent 0 is an error here, where the C library's pow returns 1. Code
  // carried over from the standard function must not assume the same.
  EXPECT_EQ(encoding_of(pow(inf, 0)), indefinite);
  EXPECT_EQ(encoding_of(pow(-inf, 2)), indefinite);
  EXPECT_EQ(encoding_of(pow(-2, inf)), indefinite);
  // Only the exponent's sign counts for a positive base, so 0.5 gives +inf just as 2 does. The C
  // library returns 0 for this pair.
  EXPECT_EQ(encoding_of(pow(0.5L, inf)), plus_inf);
  // Two NaNs: the unit's sum, which keeps the larger significand.
  const Encoding larger{0x7FFF, 0xC000000000000002};
  EXPECT_EQ(encoding_of(pow(from_encoding(quiet_nan), from_encoding(larger))), larger);
}

TEST_F(MathCallerSettings, TanOfHalfPiUnderAMaskedDivisionByZero) {
  platform::fldcw(all_masked_affine);
  // half_pi is exactly 2 * quarter_pi, so the reduction leaves zero in octant 2 and the quotient
  // is 1 / -0. With division by zero masked that gives -inf, and the negated operand gives +inf.
  EXPECT_EQ(encoding_of(tan(half_pi)), minus_inf);
  EXPECT_EQ(encoding_of(tan(-half_pi)), plus_inf);
}

TEST_F(MathCallerSettings, ProjectiveCallersHaveNoSignedInfinity) {
  // The function computes in affine mode in any case; the caller's bit 12 decides how its infinite
  // operands are treated. Even pow(NaN, +inf) gives the indefinite here, because the infinity
  // takes precedence over returning the NaN.
  platform::fldcw(all_masked_projective);
  // clang-format off
  const SpecialCase cases[] = {
      {"atan(+inf)", [] { return atan(inf); }, indefinite},
      {"log(+inf)", [] { return log(inf); }, indefinite},
      {"exp(-inf)", [] { return exp(-inf); }, indefinite},
      {"pow(2, +inf)", [] { return pow(2, inf); }, indefinite},
      {"pow(0, +inf)", [] { return pow(0, inf); }, indefinite},
      {"pow(+inf, 2)", [] { return pow(inf, 2); }, indefinite},
      {"pow(NaN, +inf)", [] { return pow(from_encoding(quiet_nan), inf); }, indefinite},
      {"pow(+inf, NaN)", [] { return pow(inf, from_encoding(quiet_nan)); }, indefinite},
      // Cells without an infinity, and the trigonometric ones, are as under affine.
      {"pow(2, 3)", [] { return pow(2, 3); }, encoding_of(8.0L)},
      {"cos(0)", [] { return cos(0); }, plus_one},
  };
  // clang-format on
  expect_special_cases(std::begin(cases), std::end(cases));
}

// ---------------------------------------------------------------------------------------
// Every cell of every handler table: its result bit for bit under a caller that masks
// everything, and its error kind, told apart by the callers under which the call finishes.

constexpr Encoding minus_denormal{0x8000, 1};
// Only the payload separates this from the indefinite, so the rows that expect a negative operand
// back cannot be met by a generated NaN.
constexpr Encoding minus_quiet_nan{0xFFFF, 0xC000000000000001};
// One above quiet_nan in the significand, for the cell in which both operands are NaNs and the
// larger one must win.
constexpr Encoding larger_quiet_nan{0x7FFF, 0xC000000000000002};
// The exponent is not zero but bit 63 is clear. The 80387 and its successors no longer accept such
// a value as a number.
constexpr Encoding unnormal{0x3FFF, 0x4000000000000000};
constexpr Encoding pseudo_infinity{0x7FFF, 0};
constexpr Encoding pseudo_nan{0x7FFF, 0x4000000000000001};
constexpr Encoding half_pi_bits{0x3FFF, 0xC90FDAA22168C235};
constexpr Encoding minus_half_pi_bits{0xBFFF, 0xC90FDAA22168C235};

// The bits have to arrive unchanged; the rows that expect a signalling NaN back depend on it not
// being quieted on the way in.
long double operand(Encoding encoding) {
  return from_encoding(encoding);
}

struct Cell {
  const char* what;
  long double (*call)();
  Encoding result;  // not reached for total_loss, which never returns
  // A call does not return its error kind. It is inferred from which masks let the call finish and
  // which report ends it.
  MathError error;
};

// The report that ends a call with error kind `error` under caller masks with invalid
// operation and overflow masked or not; nullptr when the call finishes.
const char* report_of(MathError error, bool invalid_masked, bool overflow_masked) {
  // Two masks decide the outcome. A pole follows the overflow mask, not the invalid one, although
  // its report is the same as that of a domain error. A total loss is reported whatever is masked.
  switch (error) {
    case MathError::none:
    case MathError::partial_loss:
    case MathError::underflow:
      return nullptr;
    case MathError::domain:
      return invalid_masked ? nullptr : "Illegal function call";
    case MathError::pole:
      return overflow_masked ? nullptr : "Illegal function call";
    case MathError::overflow:
      return overflow_masked ? nullptr : "Overflow";
    case MathError::total_loss:
      return "Illegal function call";
  }
  // Reached only by a value outside the enumerators. The text is not null, so the row would expect
  // a report that never comes and fail, instead of passing as a finished call.
  return "no such error kind";
}

// `infinity_mode` is the caller's bit 12: control_infinity_affine or 0 (projective).
void expect_cells(const Cell* begin, const Cell* end, std::uint16_t infinity_mode) {
  // The program's word with bit 12 cleared, 0x0372, so that the mode passed in decides that bit.
  constexpr std::uint16_t without_infinity_bit =
      program_control_word & ~platform::control_infinity_affine;
  // Builds a caller from the program's word by adding masks. An affine caller with invalid masked
  // is 0x0372 | 0x1000 | 0x0001 = 0x1373; the projective one is 0x0373.
  const auto caller = [infinity_mode](std::uint16_t masks) {
    return static_cast<std::uint16_t>(without_infinity_bit | infinity_mode | masks);
  };
  const std::uint16_t everything_masked = caller(platform::exception_all);
  // Each error kind finishes under one of these two, or under neither (total_loss).
  const std::uint16_t invalid_masked = caller(platform::exception_invalid);
  const std::uint16_t overflow_masked = caller(platform::exception_overflow);
  for (const Cell* c = begin; c != end; ++c) {
    // A total loss has no result to compare, and calling it here would end the test program.
    if (c->error != MathError::total_loss) {
      platform::fldcw(everything_masked);
      EXPECT_EQ(encoding_of(c->call()), c->result) << c->what;
    }
    // The two callers together separate the kinds. A domain error finishes only with invalid
    // masked, a pole or an overflow only with overflow masked, and the report text tells those two
    // apart. No error finishes under both, a total loss under neither.
    for (const std::uint16_t masks : {invalid_masked, overflow_masked}) {
      const char* report = report_of(c->error, (masks & platform::exception_invalid) != 0,
                                     (masks & platform::exception_overflow) != 0);
      if (report == nullptr) {
        platform::fldcw(masks);
        // Returning is the check itself: if the call took another error kind, the whole test
        // program would end here.
        static_cast<void>(c->call());
        continue;
      }
      // Runs the block in a child process, which must exit with code 1 and print the report. The
      // mask is loaded inside the child, just before the call, so setting up the report does not
      // run under it.
      EXPECT_EXIT(
          {
            prepare_error_report();
            platform::fldcw(masks);
            static_cast<void>(c->call());
          },
          ::testing::ExitedWithCode(1), report)
          << c->what << " caller " << std::hex << masks;
    }
  }
  // The loop leaves some row's caller loaded, so the program's word is put back for the code that
  // follows.
  platform::fldcw(program_control_word);
}

using MathCellsDeathTest = MathFixture;

// Several neighbouring rows give the same bits and differ only in the error. exp(22712) and
// exp(22713) both return +inf, but only the second is past the scale limit. log gives the
// indefinite for -2^-16382 as a domain error and for a denormal as a pole, because denormals
// belong to the zero class.
TEST_F(MathCellsDeathTest, OneOperandFunctions) {
  // clang-format off
  const Cell cells[] = {
      {"sin(+0)", [] { return sin(0.0L); }, plus_zero, MathError::none},
      {"sin(-0)", [] { return sin(-0.0L); }, minus_zero, MathError::none},
      {"sin(-denormal)", [] { return sin(operand(minus_denormal)); }, minus_denormal,
       MathError::none},
      {"sin(quiet NaN)", [] { return sin(operand(quiet_nan)); }, quiet_nan, MathError::domain},
      {"sin(signalling NaN), not quieted", [] { return sin(operand(signalling_nan)); },
       signalling_nan, MathError::domain},
      {"sin(unnormal)", [] { return sin(operand(unnormal)); }, unnormal, MathError::domain},
      {"sin(+inf)", [] { return sin(inf); }, indefinite, MathError::total_loss},
      {"sin(-inf)", [] { return sin(-inf); }, indefinite, MathError::total_loss},
      {"sin(2^31 + 1)", [] { return sin(0x1p31L + 1); }, indefinite, MathError::total_loss},
      {"cos(+0)", [] { return cos(0.0L); }, plus_one, MathError::none},
      {"cos(-0)", [] { return cos(-0.0L); }, plus_one, MathError::none},
      {"cos(-denormal)", [] { return cos(operand(minus_denormal)); }, plus_one,
       MathError::none},
      {"cos(-NaN)", [] { return cos(operand(minus_quiet_nan)); }, minus_quiet_nan,
       MathError::domain},
      {"cos(pseudo-infinity)", [] { return cos(operand(pseudo_infinity)); }, pseudo_infinity,
       MathError::domain},
      {"cos(+inf)", [] { return cos(inf); }, indefinite, MathError::total_loss},
      {"cos(-inf)", [] { return cos(-inf); }, indefinite, MathError::total_loss},
      {"tan(+0)", [] { return tan(0.0L); }, plus_zero, MathError::none},
      {"tan(-0)", [] { return tan(-0.0L); }, minus_zero, MathError::none},
      {"tan(denormal)", [] { return tan(operand(smallest_denormal)); }, smallest_denormal,
       MathError::none},
      {"tan(pseudo-NaN)", [] { return tan(operand(pseudo_nan)); }, pseudo_nan,
       MathError::domain},
      {"tan(signalling NaN)", [] { return tan(operand(signalling_nan)); }, signalling_nan,
       MathError::domain},
      {"tan(+inf)", [] { return tan(inf); }, indefinite, MathError::total_loss},
      {"tan(-inf)", [] { return tan(-inf); }, indefinite, MathError::total_loss},
      {"atan(+0)", [] { return atan(0.0L); }, plus_zero, MathError::none},
      {"atan(-0)", [] { return atan(-0.0L); }, minus_zero, MathError::none},
      {"atan(-denormal)", [] { return atan(operand(minus_denormal)); }, minus_denormal,
       MathError::none},
      {"atan(signalling NaN)", [] { return atan(operand(signalling_nan)); }, signalling_nan,
       MathError::domain},
      {"atan(-NaN)", [] { return atan(operand(minus_quiet_nan)); }, minus_quiet_nan,
       MathError::domain},
      {"atan(+inf)", [] { return atan(inf); }, half_pi_bits, MathError::none},
      {"atan(-inf)", [] { return atan(-inf); }, minus_half_pi_bits, MathError::none},
      {"log(1)", [] { return log(1.0L); }, plus_zero, MathError::none},
      {"log(-1)", [] { return log(-1.0L); }, indefinite, MathError::domain},
      {"log(-2^-16382), the smallest negative normal", [] { return log(-0x1p-16382L); },
       indefinite, MathError::domain},
      {"log(+0)", [] { return log(0.0L); }, indefinite, MathError::pole},
      {"log(-0)", [] { return log(-0.0L); }, indefinite, MathError::pole},
      {"log(denormal)", [] { return log(operand(smallest_denormal)); }, indefinite,
       MathError::pole},
      {"log(quiet NaN)", [] { return log(operand(quiet_nan)); }, quiet_nan, MathError::domain},
      {"log(unnormal)", [] { return log(operand(unnormal)); }, unnormal, MathError::domain},
      {"log(+inf)", [] { return log(inf); }, plus_inf, MathError::overflow},
      {"log(-inf)", [] { return log(-inf); }, indefinite, MathError::domain},
      {"exp(+0)", [] { return exp(0.0L); }, plus_one, MathError::none},
      {"exp(-0)", [] { return exp(-0.0L); }, plus_one, MathError::none},
      {"exp(-denormal)", [] { return exp(operand(minus_denormal)); }, plus_one,
       MathError::none},
      {"exp(signalling NaN)", [] { return exp(operand(signalling_nan)); }, signalling_nan,
       MathError::domain},
      {"exp(-NaN)", [] { return exp(operand(minus_quiet_nan)); }, minus_quiet_nan,
       MathError::domain},
      {"exp(+inf)", [] { return exp(inf); }, plus_inf, MathError::overflow},
      {"exp(-inf)", [] { return exp(-inf); }, plus_zero, MathError::none},
      {"exp(22712): t below the scale limit, scaled past the range", [] { return exp(22712); },
       plus_inf, MathError::none},
      {"exp(22713): t above the scale limit", [] { return exp(22713); }, plus_inf,
       MathError::overflow},
      {"exp(-40000)", [] { return exp(-40000); }, plus_zero, MathError::none},
  };
  // clang-format on
  expect_cells(std::begin(cells), std::end(cells), platform::control_infinity_affine);
}

// Walks the grid of base class against exponent class. For (-2, -40001) t is -40001, below the
// negative limit, so the magnitude is +0, and the odd exponent then turns it into -0. A NaN base
// wins over a zero or infinite exponent, while an infinite base gives way to a NaN exponent.
TEST_F(MathCellsDeathTest, PowerByBaseAndExponentClass) {
  // clang-format off
  const Cell cells[] = {
      // normal base
      {"(-2, 3)", [] { return pow(-2, 3); }, encoding_of(-8.0L), MathError::none},
      {"(-2, 0.5)", [] { return pow(-2, 0.5L); }, indefinite, MathError::domain},
      {"(-2, 2^64)", [] { return pow(-2, 0x1p64L); }, indefinite, MathError::domain},
      {"(2, 40000): t above the scale limit", [] { return pow(2, 40000); }, plus_inf,
       MathError::overflow},
      {"(2, -40000)", [] { return pow(2, -40000); }, plus_zero, MathError::none},
      {"(-2, -40001): odd, negated", [] { return pow(-2, -40001); }, minus_zero,
       MathError::none},
      {"(2, 0)", [] { return pow(2, 0); }, plus_one, MathError::none},
      {"(-2, -0)", [] { return pow(-2, -0.0L); }, plus_one, MathError::none},
      {"(2, denormal)", [] { return pow(2, operand(smallest_denormal)); }, plus_one,
       MathError::none},
      {"(2, signalling NaN): the exponent", [] { return pow(2, operand(signalling_nan)); },
       signalling_nan, MathError::domain},
      {"(-2, -NaN)", [] { return pow(-2, operand(minus_quiet_nan)); }, minus_quiet_nan,
       MathError::domain},
      {"(2, +inf)", [] { return pow(2, inf); }, plus_inf, MathError::overflow},
      {"(0.5, +inf)", [] { return pow(0.5L, inf); }, plus_inf, MathError::overflow},
      {"(2, -inf)", [] { return pow(2, -inf); }, plus_zero, MathError::none},
      {"(0.5, -inf)", [] { return pow(0.5L, -inf); }, plus_zero, MathError::none},
      {"(-2, +inf)", [] { return pow(-2, inf); }, indefinite, MathError::domain},
      {"(-0.5, -inf)", [] { return pow(-0.5L, -inf); }, indefinite, MathError::domain},
      // zero base: its sign plays no part
      {"(0, 3)", [] { return pow(0, 3); }, plus_zero, MathError::none},
      {"(-0, 3)", [] { return pow(-0.0L, 3); }, plus_zero, MathError::none},
      {"(denormal, 2)", [] { return pow(operand(smallest_denormal), 2); }, plus_zero,
       MathError::none},
      {"(0, -1)", [] { return pow(0, -1); }, plus_inf, MathError::pole},
      {"(-0, -3)", [] { return pow(-0.0L, -3); }, plus_inf, MathError::pole},
      {"(0, 0)", [] { return pow(0, 0); }, plus_one, MathError::none},
      {"(-0, -0)", [] { return pow(-0.0L, -0.0L); }, plus_one, MathError::none},
      {"(-0, signalling NaN)", [] { return pow(-0.0L, operand(signalling_nan)); },
       signalling_nan, MathError::domain},
      {"(0, +inf)", [] { return pow(0, inf); }, plus_zero, MathError::none},
      {"(-0, +inf)", [] { return pow(-0.0L, inf); }, plus_zero, MathError::none},
      {"(0, -inf)", [] { return pow(0, -inf); }, plus_inf, MathError::pole},
      {"(-0, -inf)", [] { return pow(-0.0L, -inf); }, plus_inf, MathError::pole},
      // NaN base
      {"(NaN, 2): the base", [] { return pow(operand(quiet_nan), 2); }, quiet_nan,
       MathError::domain},
      {"(signalling NaN, -2)", [] { return pow(operand(signalling_nan), -2); }, signalling_nan,
       MathError::domain},
      {"(NaN, 0): not 1", [] { return pow(operand(quiet_nan), 0); }, quiet_nan,
       MathError::domain},
      {"(-NaN, -0)", [] { return pow(operand(minus_quiet_nan), -0.0L); }, minus_quiet_nan,
       MathError::domain},
      {"(NaN, NaN): the unit's sum keeps the larger significand",
       [] { return pow(operand(quiet_nan), operand(larger_quiet_nan)); }, larger_quiet_nan,
       MathError::domain},
      {"(NaN, +inf): the base", [] { return pow(operand(quiet_nan), inf); }, quiet_nan,
       MathError::domain},
      {"(-NaN, -inf)", [] { return pow(operand(minus_quiet_nan), -inf); }, minus_quiet_nan,
       MathError::domain},
      // infinite base
      {"(+inf, 2)", [] { return pow(inf, 2); }, plus_inf, MathError::overflow},
      {"(+inf, -2)", [] { return pow(inf, -2); }, plus_zero, MathError::none},
      {"(-inf, 2)", [] { return pow(-inf, 2); }, indefinite, MathError::domain},
      {"(-inf, -3)", [] { return pow(-inf, -3); }, indefinite, MathError::domain},
      {"(+inf, 0)", [] { return pow(inf, 0); }, indefinite, MathError::domain},
      {"(-inf, -0)", [] { return pow(-inf, -0.0L); }, indefinite, MathError::domain},
      {"(+inf, NaN): the exponent", [] { return pow(inf, operand(quiet_nan)); }, quiet_nan,
       MathError::domain},
      {"(+inf, +inf)", [] { return pow(inf, inf); }, plus_inf, MathError::overflow},
      {"(+inf, -inf)", [] { return pow(inf, -inf); }, plus_zero, MathError::none},
      {"(-inf, +inf)", [] { return pow(-inf, inf); }, indefinite, MathError::domain},
      {"(-inf, -inf)", [] { return pow(-inf, -inf); }, indefinite, MathError::domain},
  };
  // clang-format on
  expect_cells(std::begin(cells), std::end(cells), platform::control_infinity_affine);
}

// Passing 0 as the infinity mode leaves bit 12 clear in every caller that expect_cells builds.
// atan(+inf) and exp(-inf) finish without error under affine; here they finish only if invalid
// operation is masked.
TEST_F(MathCellsDeathTest, ProjectiveCallerHasNoSignedInfinity) {
  // Every cell with an infinite operand gives default_nan with domain; sin, cos and tan keep
  // their total loss, and the cells without an infinity are as under affine.
  // clang-format off
  const Cell cells[] = {
      {"atan(+inf)", [] { return atan(inf); }, indefinite, MathError::domain},
      {"atan(-inf)", [] { return atan(-inf); }, indefinite, MathError::domain},
      {"log(+inf)", [] { return log(inf); }, indefinite, MathError::domain},
      {"log(-inf)", [] { return log(-inf); }, indefinite, MathError::domain},
      {"exp(+inf)", [] { return exp(inf); }, indefinite, MathError::domain},
      {"exp(-inf)", [] { return exp(-inf); }, indefinite, MathError::domain},
      {"sin(+inf)", [] { return sin(inf); }, indefinite, MathError::total_loss},
      {"cos(-inf)", [] { return cos(-inf); }, indefinite, MathError::total_loss},
      {"tan(+inf)", [] { return tan(inf); }, indefinite, MathError::total_loss},
      {"pow(2, +inf)", [] { return pow(2, inf); }, indefinite, MathError::domain},
      {"pow(0.5, -inf)", [] { return pow(0.5L, -inf); }, indefinite, MathError::domain},
      {"pow(-2, +inf)", [] { return pow(-2, inf); }, indefinite, MathError::domain},
      {"pow(0, +inf)", [] { return pow(0, inf); }, indefinite, MathError::domain},
      {"pow(0, -inf)", [] { return pow(0, -inf); }, indefinite, MathError::domain},
      {"pow(NaN, +inf)", [] { return pow(operand(quiet_nan), inf); }, indefinite,
       MathError::domain},
      {"pow(+inf, NaN)", [] { return pow(inf, operand(quiet_nan)); }, indefinite,
       MathError::domain},
      {"pow(+inf, 2)", [] { return pow(inf, 2); }, indefinite, MathError::domain},
      {"pow(+inf, -2)", [] { return pow(inf, -2); }, indefinite, MathError::domain},
      {"pow(-inf, 2)", [] { return pow(-inf, 2); }, indefinite, MathError::domain},
      {"pow(+inf, 0)", [] { return pow(inf, 0); }, indefinite, MathError::domain},
      {"pow(+inf, +inf)", [] { return pow(inf, inf); }, indefinite, MathError::domain},
      {"pow(+inf, -inf)", [] { return pow(inf, -inf); }, indefinite, MathError::domain},
      {"pow(-inf, -inf)", [] { return pow(-inf, -inf); }, indefinite, MathError::domain},
      {"pow(0, -1)", [] { return pow(0, -1); }, plus_inf, MathError::pole},
      {"pow(NaN, 2)", [] { return pow(operand(quiet_nan), 2); }, quiet_nan, MathError::domain},
      {"pow(2, 3)", [] { return pow(2, 3); }, encoding_of(8.0L), MathError::none},
      {"log(0)", [] { return log(0.0L); }, indefinite, MathError::pole},
      {"cos(0)", [] { return cos(0.0L); }, plus_one, MathError::none},
      {"sin(NaN)", [] { return sin(operand(quiet_nan)); }, quiet_nan, MathError::domain},
  };
  // clang-format on
  expect_cells(std::begin(cells), std::end(cells), 0);
}

// ---------------------------------------------------------------------------------------
// compare_reals

TEST_F(MathCompare, Outcomes) {
  struct Case {
    long double a, b;
    // Two operands that are numbers give one of three outcomes. A NaN has none and is covered by a
    // death test below.
    Comparison expected;
  };
  // clang-format off
  const Case cases[] = {
      {50001, 50000, Comparison::above},
      {50000, 50000, Comparison::equal},
      {5, 5, Comparison::equal},
      {-0.0L, 0.0L, Comparison::equal},
      {1, 50000, Comparison::below},
      {-inf, inf, Comparison::below},
      {from_encoding(smallest_denormal), 0, Comparison::above},
      {0x1p63L + 1, 0x1p63L, Comparison::above},  // exact beyond double precision
  };
  // clang-format on
  for (const Case& c : cases) {
    // The pair 2^63 + 1 and 2^63 differs in the last bit of the significand; rounded to double the
    // two would be equal. The two zeros must compare equal although their encodings differ.
    EXPECT_EQ(compare_reals(c.a, c.b), c.expected) << static_cast<double>(c.a);
  }
  // A comparison must leave the control word alone, infinities and denormals included.
  EXPECT_EQ(platform::fnstcw(), program_control_word);
}

// ---------------------------------------------------------------------------------------
// Calls that end the program

struct EndingCase {
  const char* what;
  long double (*call)();
  // Searched for in what the child process prints, so it need only be part of the report.
  const char* message;
};

// The program's word leaves invalid operation and overflow unmasked, so domain errors, poles and
// overflows all end the program here. The same calls return a value in the tests that mask
// everything.
TEST_F(MathDeathTest, ArgumentsThatEndTheProgram) {
  // clang-format off
  const EndingCase cases[] = {
      {"sin(2^31 + 1)", [] { return sin(0x1p31L + 1); }, "Illegal function call"},
      {"cos(+inf)", [] { return cos(inf); }, "Illegal function call"},
      {"tan(-inf)", [] { return tan(-inf); }, "Illegal function call"},
      {"sin(NaN)", [] { return sin(from_encoding(quiet_nan)); }, "Illegal function call"},
      {"atan(NaN)", [] { return atan(from_encoding(quiet_nan)); }, "Illegal function call"},
      {"sin(unnormal)", [] { return sin(from_encoding({0x3FFF, 0x4000000000000000})); },
       "Illegal function call"},
      {"log(0)", [] { return log(0.0L); }, "Illegal function call"},
      {"log(-0)", [] { return log(-0.0L); }, "Illegal function call"},
      {"log(-1)", [] { return log(-1); }, "Illegal function call"},
      {"log(-inf)", [] { return log(-inf); }, "Illegal function call"},
      {"log(denormal)", [] { return log(from_encoding(smallest_denormal)); },
       "Illegal function call"},
      {"pow(-2, 0.5)", [] { return pow(-2, 0.5L); }, "Illegal function call"},
      {"pow(-2, 2^64)", [] { return pow(-2, 0x1p64L); }, "Illegal function call"},
      {"pow(0, -1)", [] { return pow(0, -1); }, "Illegal function call"},
      {"pow(0, -inf)", [] { return pow(0, -inf); }, "Illegal function call"},
      {"pow(-inf, 2)", [] { return pow(-inf, 2); }, "Illegal function call"},
      {"pow(+inf, 0)", [] { return pow(inf, 0); }, "Illegal function call"},
      {"log(+inf)", [] { return log(inf); }, "Overflow"},
      {"exp(+inf)", [] { return exp(inf); }, "Overflow"},
      {"exp(22713): t above the scale limit", [] { return exp(22713); }, "Overflow"},
      {"pow(2, +inf)", [] { return pow(2, inf); }, "Overflow"},
      {"pow(0.5, +inf): a positive base follows the exponent's sign",
       [] { return pow(0.5L, inf); }, "Overflow"},
      {"pow(+inf, 2)", [] { return pow(inf, 2); }, "Overflow"},
      {"pow(2, 40000)", [] { return pow(2, 40000); }, "Overflow"},
  };
  // clang-format on
  for (const EndingCase& c : cases) {
    // Each row ends its own child process, so the loop carries on. The report is prepared inside
    // the child, since it is the child's output that is searched.
    EXPECT_EXIT(
        {
          prepare_error_report();
          static_cast<void>(c.call());
        },
        ::testing::ExitedWithCode(1), c.message)
        << c.what;
  }
}

TEST_F(MathDeathTest, CallerMasksDecideEachErrorKind) {
  struct Case {
    MathError error;
    std::uint16_t caller;
    const char* message;  // nullptr: the call finishes
  };
  // 0x1373 for this caller and 0x137A for the next: one mask more than the program's word in each
  // case.
  constexpr std::uint16_t invalid_masked = program_control_word | platform::exception_invalid;
  constexpr std::uint16_t overflow_masked = program_control_word | platform::exception_overflow;
  // clang-format off
  const Case cases[] = {
      {MathError::none, program_control_word, nullptr},
      {MathError::partial_loss, program_control_word, nullptr},
      {MathError::underflow, program_control_word, nullptr},
      {MathError::domain, invalid_masked, nullptr},
      {MathError::domain, overflow_masked, "Illegal function call"},
      {MathError::pole, overflow_masked, nullptr},
      {MathError::pole, invalid_masked, "Illegal function call"},
      {MathError::overflow, overflow_masked, nullptr},
      {MathError::overflow, invalid_masked, "Overflow"},
      {MathError::total_loss, all_masked_affine, "Illegal function call"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The caller's word is passed as an argument and not loaded into the unit, so this checks the
    // decision alone, apart from any computation or trap.
    if (c.message == nullptr) {
      // There is nothing to compare afterwards; an error that did end the program would take the
      // test with it.
      check_math_error(c.error, c.caller);  // returns
    } else {
      EXPECT_EXIT(
          {
            prepare_error_report();
            check_math_error(c.error, c.caller);
          },
          ::testing::ExitedWithCode(1), c.message)
          << static_cast<int>(c.error);
    }
  }
}

TEST_F(MathDeathTest, ProjectiveCallerWithInvalidTrapped) {
  // Loaded before the two checks, so both children start with it. Under affine atan(+inf) is
  // half_pi and exp(-inf) is +0, without an error, so the reports below come from bit 12 alone.
  platform::fldcw(program_projective);
  EXPECT_EXIT(
      {
        prepare_error_report();
        static_cast<void>(atan(inf));
      },
      ::testing::ExitedWithCode(1), "Illegal function call");
  EXPECT_EXIT(
      {
        prepare_error_report();
        static_cast<void>(exp(-inf));
      },
      ::testing::ExitedWithCode(1), "Illegal function call");
}

// The first child gives SIGFPE its default action, so the raw signal kills it and shows the trap
// itself. The second installs the handlers and shows the same trap turned into a report.
TEST_F(MathDeathTest, NanComparisonTraps) {
  // The invalid operation traps inside compare_reals: SIGFPE, whoever handles it.
  EXPECT_EXIT(
      {
        test_body_running = false;
        std::signal(SIGFPE, SIG_DFL);
        static_cast<void>(compare_reals(from_encoding(quiet_nan), 50000));
      },
      ::testing::KilledBySignal(SIGFPE), "");
  // With the program's error handlers in place, the trap is run-time error 6.
  EXPECT_EXIT(
      {
        prepare_error_report();
        install_error_handlers();
        install_program_float_control();
        static_cast<void>(compare_reals(50000, from_encoding(quiet_nan)));
      },
      ::testing::ExitedWithCode(1), "Overflow");
  // Under a caller that masks invalid operation a NaN still has no outcome.
  platform::fldcw(all_masked_affine);
  // With invalid operation masked there is no trap, so the report has to come from compare_reals
  // itself, which cannot return a NaN as below, equal or above.
  EXPECT_EXIT(
      {
        prepare_error_report();
        static_cast<void>(compare_reals(from_encoding(quiet_nan), 1));
      },
      ::testing::ExitedWithCode(1), "Overflow");
}

TEST_F(MathDeathTest, AnExceptionTheFunctionLeavesUnmaskedTrapsInsideTheCall) {
  // A function keeps the caller's masks of invalid operation, division by zero and
  // denormal operand. An exception that they leave unmasked traps inside the call, at the
  // function's last instruction too, where clearing the flags on the way out must not lose
  // it.
  struct Case {
    const char* what;
    long double (*call)();
    std::uint16_t caller;
    const char* message;
  };
  // 0x1372 without bit 1 is 0x1370. The cast is needed because the complement is computed as an
  // int.
  constexpr auto denormal_trapped =
      static_cast<std::uint16_t>(program_control_word & ~platform::exception_denormal);
  // clang-format off
  const Case cases[] = {
      {"tan(half_pi): r = 0 in octant 2, so Q / P is 1 / -0", [] { return tan(half_pi); },
       program_control_word, "Division by zero"},
      {"tan(-half_pi)", [] { return tan(-half_pi); }, program_control_word, "Division by zero"},
      {"atan(largest finite): half_pi less a denormal arctangent",
       [] { return atan(from_encoding({0x7FFE, 0xFFFFFFFFFFFFFFFF})); }, denormal_trapped,
       "Illegal function call"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The order inside the child matters. Installing the program's settings loads the program's
    // word, so the row's own word has to be loaded after it, and the handlers must be in place
    // before the call can trap.
    EXPECT_EXIT(
        {
          prepare_error_report();
          install_error_handlers();
          install_program_float_control();
          platform::fldcw(c.caller);
          static_cast<void>(c.call());
        },
        ::testing::ExitedWithCode(1), c.message)
        << c.what;
  }
}

// e^710 is about 2.2e308, just past the largest double of about 1.8e308 but well inside the
// extended range. The function therefore has no error to report, and it is the finite value that
// fails in the conversion; an infinity would be stored without complaint.
TEST_F(MathDeathTest, StoringAResultBeyondDoubleTraps) {
  // exp(710) is returned; its store into a double overflows under the program's settings.
  EXPECT_EXIT(
      {
        prepare_error_report();
        install_error_handlers();
        install_program_float_control();
        volatile double stored = static_cast<double>(exp(710));
        platform::fwait();  // the store's trap arrives at the next waiting instruction
        static_cast<void>(stored);
      },
      ::testing::ExitedWithCode(1), "Overflow");
}

}  // namespace
}  // namespace quillmere
