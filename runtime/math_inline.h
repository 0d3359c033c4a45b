// The math functions with the common path of their frame inline, for the timed loop, and
// the methods that the common path and the handler tables share.
//
// A call through runtime/math.h costs more around the method than the method's own work:
// the extended argument goes through memory both ways (about 10 ns a call), the frame
// keeps its call in a MathCall record and reaches the handler through its table. Inline at
// the caller, the common case (normal operands, and caller's settings that compute exactly
// as the function's would) keeps every value in the unit's registers:
//
//   1. FNSTCW: the caller's settings. They stay in force: the frame loads the function's
//      word only where it would change what the unit does (see
//      computes_as_function_word); loading one costs about 60 ns a pair when it changes
//      an exception mask while x87 work is in flight.
//   2. FXAM: normal operand(s), and the sign.
//   3. The method, the same code as the table's handler for a normal operand.
//   4. FWAIT, so that an exception the caller leaves unmasked traps inside the call; then
//      FNCLEX, the one flag clearing every call must have.
//
// Everything else (another class, settings that must be loaded, an error kind, even the
// partial loss that only notes itself) goes to the whole frame out of line, math_frame,
// which computes the same result again from the start and reports or returns it. Nothing
// of the common path's attempt remains: it changed no settings, and the whole frame clears
// the flags it raised.
//
// The out-of-line functions of runtime/math.h are these same inline ones, compiled once.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/benchmark_unit.h"
#include "platform/soft/soft_unit.h"
#include "platform/unit_words.h"
#include "runtime/comparison.h"
#include "runtime/extended_format.h"
#include "runtime/float_control.h"

namespace quillmere {

// ---- Constants (sign, exponent field, significand) ----

inline constexpr long double quarter_pi = 0xC.90FDAA22168C235p-4L;  // 0, 3FFE, C90FDAA22168C235
inline constexpr long double half_pi = 0xC.90FDAA22168C235p-3L;     // 0, 3FFF, C90FDAA22168C235
inline constexpr long double default_nan =
    -std::numeric_limits<long double>::quiet_NaN();  // 1, 7FFF, C000000000000000
inline constexpr long double positive_infinity =
    std::numeric_limits<long double>::infinity();     // 0, 7FFF, 8000000000000000
inline constexpr long double scale_limit = 32767.5L;  // 0, 400D, FFFF000000000000

// Arguments of sin, cos and tan above which accuracy is partly or wholly lost.
inline constexpr float partial_loss_bound = 134217728.0f;  // 2^27
inline constexpr float total_loss_bound = 2147483648.0f;   // 2^31

struct MathFunctionEntry;

// ---- The unit the methods compute on ----
//
// The methods and the common path below are written once, over a unit: a type with the
// x87 wrappers' operations as static members and `Real`, its extended value, with the
// arithmetic and comparison operators. The benchmark runs on the one its build chose,
// BenchmarkUnit (platform/benchmark_unit.h: the processor's x87 where it has one), and
// SoftUnit is the software unit (platform/soft/soft_unit.h) on every build. The check (quillmere --verify)
// runs the same source on a software model and on the unit checked against it (verify/).
// Each unit's instructions with the whole frame of the math functions on them.
template <class Instructions>
struct UnitWithFrame : Instructions {
  using Real = typename Instructions::Real;
  // The out-of-line whole frame (runtime/math.cpp), and the error of an unordered
  // comparison.
  static Real whole_frame(const MathFunctionEntry& entry, Real x);
  static Real whole_frame(const MathFunctionEntry& entry, Real a, Real b);
  [[noreturn]] static void unordered_comparison();
};

// The software extended unit: the benchmark's where the processor has no x87, and an exact
// one everywhere.
using SoftUnit = UnitWithFrame<platform::soft::SoftInstructions>;
// The benchmark's unit, chosen once for the build (platform/benchmark_unit.h).
using BenchmarkUnit = UnitWithFrame<platform::BenchmarkInstructions>;

// The error kind that a handler leaves for the end of the frame.
enum class MathError : std::uint8_t {
  none,
  domain,
  pole,
  overflow,
  underflow,
  total_loss,
  partial_loss,
};

// ---- The methods: the normal case of each function as the unit's primitive operations.
// Each expects the function's settings (or the caller's, where they compute the same) and
// a normal operand; `negative` is the operand's sign bit. Each is written once, over a unit
// (BenchmarkUnit unless named). ----

// P : Q = cos a : sin a, each with its sign, for a = |x| > 0.
template <class Unit = BenchmarkUnit>
struct OctantPairOf {
  typename Unit::Real p;
  typename Unit::Real q;
};
using OctantPair = OctantPairOf<>;

// Reduces a > 0 by quarter_pi to its octant and arranges the partial tangent into P : Q.
// Sets partial_loss for 2^27 < a <= 2^31; for a > 2^31 sets total_loss and the pair means
// nothing.
template <class Unit = BenchmarkUnit>
inline OctantPairOf<Unit> octant_pair(typename Unit::Real a, MathError& error) {
  using Real = typename Unit::Real;
  // Both bounds belong to the smaller range: 2^27 itself is plain, 2^31 partial loss.
  if (a > total_loss_bound) {
    error = MathError::total_loss;
    return {Unit::default_nan, Unit::default_nan};
  }
  if (a > partial_loss_bound) error = MathError::partial_loss;

  // Step 1: r = a - q * quarter_pi, exact with respect to the stored constant. For
  // a <= 2^31 the exponents differ by at most 32, so one FPREM completes.
  const typename Unit::Remainder reduced = Unit::fprem(a, Unit::quarter_pi);
  const unsigned octant = platform::fprem_quotient_bits(reduced.status);

  // Step 2: t in [0, pi/4], measured from the octant's nearer multiple of pi/4.
  const Real t = (octant & 1) ? Unit::quarter_pi - reduced.remainder : reduced.remainder;

  // Step 3: Y / X = tan t, then (P, Q) by the octant: swap in octants 1 2 5 6, negate P in
  // 2 3 4 5, negate Q in 4 5 6 7.
  const typename Unit::Tangent tangent = Unit::fptan(t);
  Real p = tangent.x;
  Real q = tangent.y;
  constexpr unsigned swap_octants = 0b01100110;
  constexpr unsigned negate_p_octants = 0b00111100;
  constexpr unsigned negate_q_octants = 0b11110000;
  if ((swap_octants >> octant) & 1) std::swap(p, q);
  if ((negate_p_octants >> octant) & 1) p = -p;
  if ((negate_q_octants >> octant) & 1) q = -q;
  return {p, q};
}

template <class Unit = BenchmarkUnit>
inline typename Unit::Real sin_method(typename Unit::Real x, bool negative, MathError& error) {
  using Real = typename Unit::Real;
  const OctantPairOf<Unit> pair = octant_pair<Unit>(negative ? -x : x, error);
  if (error == MathError::total_loss) return Unit::default_nan;
  const Real p_squared = pair.p * pair.p;
  const Real q_squared = pair.q * pair.q;
  const Real result = pair.q / Unit::fsqrt(p_squared + q_squared);
  return negative ? -result : result;
}

// cos works on |x| throughout: no sign at the end.
template <class Unit = BenchmarkUnit>
inline typename Unit::Real cos_method(typename Unit::Real x, bool negative, MathError& error) {
  using Real = typename Unit::Real;
  const OctantPairOf<Unit> pair = octant_pair<Unit>(negative ? -x : x, error);
  if (error == MathError::total_loss) return Unit::default_nan;
  const Real p_squared = pair.p * pair.p;
  const Real q_squared = pair.q * pair.q;
  return pair.p / Unit::fsqrt(p_squared + q_squared);
}

template <class Unit = BenchmarkUnit>
inline typename Unit::Real tan_method(typename Unit::Real x, bool negative, MathError& error) {
  using Real = typename Unit::Real;
  const OctantPairOf<Unit> pair = octant_pair<Unit>(negative ? -x : x, error);
  if (error == MathError::total_loss) return Unit::default_nan;
  const Real result = pair.q / pair.p;
  return negative ? -result : result;
}

template <class Unit = BenchmarkUnit>
inline typename Unit::Real atan_method(typename Unit::Real x, bool negative) {
  using Real = typename Unit::Real;
  const Real a = negative ? -x : x;
  const Real result = a <= Unit::one ? Unit::fpatan(a, Unit::one)
                                     : Unit::half_pi - Unit::fpatan(Unit::one, a);
  return negative ? -result : result;
}

template <class Unit = BenchmarkUnit>
inline typename Unit::Real log_method(typename Unit::Real x, bool negative, MathError& error) {
  if (negative) {
    error = MathError::domain;
    return Unit::default_nan;
  }
  return Unit::fyl2x(Unit::fldln2(), x);
}

// 2^t, the last step of exp and pow. |t| >= scale_limit: +0 for t < 0, +inf with overflow
// for t > 0.
template <class Unit = BenchmarkUnit>
inline typename Unit::Real power_of_two(typename Unit::Real t, MathError& error) {
  using Real = typename Unit::Real;
  // Beyond the scale limit even 2^n alone leaves the extended range (rarely taken).
  if ((t < Unit::zero ? -t : t) >= Unit::scale_limit) {
    if (t < Unit::zero) return Unit::zero;
    error = MathError::overflow;
    return Unit::positive_infinity;
  }
  const Real n = Unit::frndint(t);  // to nearest, ties to even
  const Real f = t - n;             // exact, |f| <= 0.5
  Real g = Unit::f2xm1(f < Unit::zero ? -f : f) + Unit::one;
  if (f < Unit::zero) g = Unit::one / g;
  // Leaving the extended range here is masked inside the function: +inf or a denormal,
  // with no error kind.
  if (n != Unit::zero) g = Unit::fscale(g, n);
  return g;
}

template <class Unit = BenchmarkUnit>
inline typename Unit::Real exp_method(typename Unit::Real x, MathError& error) {
  return power_of_two<Unit>(x * Unit::fldl2e(), error);
}

// Whether a normal `exponent` is a whole number below 2^64 in magnitude, and if so whether
// it is odd.
struct WholeNumber {
  bool whole;
  bool odd;
};

template <class Unit = BenchmarkUnit>
inline WholeNumber whole_number_test(typename Unit::Real exponent) {
  const ExtendedBits bits = Unit::bits(exponent);
  const int power = bits.exponent_field() - extended_bias;
  if (power < 0 || power >= 64) return {false, false};
  // The units position is significand bit 63 - power; every bit below it must be clear.
  const int fraction_bits = 63 - power;
  const std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
  if ((bits.significand & fraction_mask) != 0) return {false, false};
  return {true, ((bits.significand >> fraction_bits) & 1) != 0};
}

// base^exponent for a normal base and exponent: 2^(exponent * log2 |base|), and for a
// negative base only with a whole exponent, negated when it is odd.
template <class Unit = BenchmarkUnit>
inline typename Unit::Real pow_method(typename Unit::Real base, bool base_negative,
                                      typename Unit::Real exponent, MathError& error) {
  using Real = typename Unit::Real;
  if (!base_negative) return power_of_two<Unit>(Unit::fyl2x(exponent, base), error);
  const WholeNumber whole = whole_number_test<Unit>(exponent);
  if (!whole.whole) {
    error = MathError::domain;
    return Unit::default_nan;
  }
  const Real result = power_of_two<Unit>(Unit::fyl2x(exponent, -base), error);
  return whole.odd ? -result : result;
}

// ---- Proofs that a call cannot overflow, from its operands' magnitude ----
//
// With the overflow ruled out, exp and pow compute on the caller's word as on the
// function's, which differs from the program's word only in the overflow mask. The bounds
// are doubles, exact in every format the units load them from.

// exp: |x| < 2^13 gives |t| = |x| * log2 e < 8192 * 1.4427 = 11819, so 2^t and every step
// towards it stay normal (below 2^16384, above 2^-16382).
inline constexpr double exp_quiet_bound = 0x1p13;

// pow: 2^-1024 <= |base| < 2^1024 gives |log2 |base|| <= 1024, and |exponent| < 8 then
// |t| < 8192: the same margin. The program's squares have base below 2^16, exponent 2.
// 2^1024 is no double: the units hold it as pow_quiet_base_high.
inline constexpr double pow_quiet_base_low = 0x1p-1024;
inline constexpr double pow_quiet_exponent_bound = 8.0;

// ---- The whole frame, out of line (runtime/math.cpp) ----

extern const MathFunctionEntry sin_entry;
extern const MathFunctionEntry cos_entry;
extern const MathFunctionEntry tan_entry;
extern const MathFunctionEntry atan_entry;
extern const MathFunctionEntry log_entry;
extern const MathFunctionEntry exp_entry;
extern const MathFunctionEntry pow_entry;

// A NaN given to compare_reals under a caller that masks invalid operation: error 6.
[[noreturn]] void unordered_comparison();

// Runs `entry` on its operand(s) on the benchmark's unit: settings, classes, handler, error
// check, flags, settings.
platform::BenchmarkReal math_frame(const MathFunctionEntry& entry, platform::BenchmarkReal operand);
platform::BenchmarkReal math_frame(const MathFunctionEntry& entry,
                                   platform::BenchmarkReal first_operand,
                                   platform::BenchmarkReal second_operand);

// ---- The common path ----

// Whether the caller's control word computes exactly as function_control_word(caller)
// would: they differ at most in the infinity bit, which the unit ignores, and in the
// overflow mask where the call cannot overflow.
constexpr bool computes_as_function_word(std::uint16_t caller, bool overflow_ruled_out) {
  std::uint16_t inert = platform::control_infinity_affine;
  if (overflow_ruled_out) inert |= platform::exception_overflow;
  return ((caller ^ function_control_word(caller)) & ~inert) == 0;
}

// Step 4 of the common path: an exception that the caller's settings leave unmasked
// (invalid operation, division by zero, denormal operand) only becomes pending at the
// instruction that raises it and traps at the next waiting one; FNCLEX does not wait and
// would discard it, with the result never delivered and the pop never made (tan of half_pi
// divides 1 by -0). The FWAIT, behind the whole computation of the result and the error
// kind, makes it trap here, inside the call. Returns false, with the flags left for the
// whole frame to clear, when the method set an error kind.
template <class Unit = BenchmarkUnit>
[[gnu::always_inline]] inline bool common_path_finished(MathError error,
                                                        typename Unit::Real& result) {
  auto error_code = static_cast<std::uint8_t>(error);
  Unit::fwait_behind(result, error_code);
  if (error_code != static_cast<std::uint8_t>(MathError::none)) return false;
  Unit::fnclex_behind(result);
  return true;
}

namespace inline_math {

// The one-operand functions: the common path around `method`, or the whole frame.
template <class Unit, class Method>
[[gnu::always_inline]] inline typename Unit::Real one_operand(const MathFunctionEntry& entry,
                                                              typename Unit::Real x,
                                                              Method method) {
  const std::uint16_t caller = Unit::fnstcw();
  const std::uint16_t examined = Unit::fxam(x);
  if (computes_as_function_word(caller, true) && platform::fxam_normal(examined)) {
    MathError error = MathError::none;
    typename Unit::Real result =
        method(Unit::checked(x), platform::fxam_negative(examined), error);
    if (common_path_finished<Unit>(error, result)) return result;
  }
  return Unit::whole_frame(entry, x);
}

template <class Unit = BenchmarkUnit>
[[gnu::always_inline]] inline typename Unit::Real sin(typename Unit::Real x) {
  return one_operand<Unit>(sin_entry, x, [](auto a, bool negative, MathError& error) {
    return sin_method<Unit>(a, negative, error);
  });
}

template <class Unit = BenchmarkUnit>
[[gnu::always_inline]] inline typename Unit::Real cos(typename Unit::Real x) {
  return one_operand<Unit>(cos_entry, x, [](auto a, bool negative, MathError& error) {
    return cos_method<Unit>(a, negative, error);
  });
}

template <class Unit = BenchmarkUnit>
[[gnu::always_inline]] inline typename Unit::Real tan(typename Unit::Real x) {
  return one_operand<Unit>(tan_entry, x, [](auto a, bool negative, MathError& error) {
    return tan_method<Unit>(a, negative, error);
  });
}

template <class Unit = BenchmarkUnit>
[[gnu::always_inline]] inline typename Unit::Real atan(typename Unit::Real x) {
  return one_operand<Unit>(atan_entry, x, [](auto a, bool negative, MathError&) {
    return atan_method<Unit>(a, negative);
  });
}

template <class Unit = BenchmarkUnit>
[[gnu::always_inline]] inline typename Unit::Real log(typename Unit::Real x) {
  return one_operand<Unit>(log_entry, x, [](auto a, bool negative, MathError& error) {
    return log_method<Unit>(a, negative, error);
  });
}

template <class Unit = BenchmarkUnit>
[[gnu::always_inline]] inline typename Unit::Real exp(typename Unit::Real x) {
  using Real = typename Unit::Real;
  const std::uint16_t caller = Unit::fnstcw();
  const std::uint16_t examined = Unit::fxam(x);
  if (platform::fxam_normal(examined)) {
    const Real normal_x = Unit::checked(x);
    const bool negative = platform::fxam_negative(examined);
    const bool quiet = (negative ? -normal_x : normal_x) < Real(exp_quiet_bound);
    if (computes_as_function_word(caller, quiet)) {
      MathError error = MathError::none;
      Real result = exp_method<Unit>(normal_x, error);
      if (common_path_finished<Unit>(error, result)) return result;
    }
  }
  return Unit::whole_frame(exp_entry, x);
}

template <class Unit = BenchmarkUnit>
[[gnu::always_inline]] inline typename Unit::Real pow(typename Unit::Real base,
                                                      typename Unit::Real exponent) {
  using Real = typename Unit::Real;
  const std::uint16_t caller = Unit::fnstcw();
  const std::uint16_t base_examined = Unit::fxam(base);
  const std::uint16_t exponent_examined = Unit::fxam(exponent);
  if (platform::fxam_normal(base_examined) && platform::fxam_normal(exponent_examined)) {
    const Real normal_base = Unit::checked(base);
    const Real normal_exponent = Unit::checked(exponent);
    const bool base_negative = platform::fxam_negative(base_examined);
    const Real base_magnitude = base_negative ? -normal_base : normal_base;
    const Real exponent_magnitude =
        platform::fxam_negative(exponent_examined) ? -normal_exponent : normal_exponent;
    const bool quiet = base_magnitude >= Real(pow_quiet_base_low) &&
                       base_magnitude < Unit::pow_quiet_base_high &&
                       exponent_magnitude < Real(pow_quiet_exponent_bound);
    if (computes_as_function_word(caller, quiet)) {
      MathError error = MathError::none;
      Real result = pow_method<Unit>(normal_base, base_negative, normal_exponent, error);
      if (common_path_finished<Unit>(error, result)) return result;
    }
  }
  return Unit::whole_frame(pow_entry, base, exponent);
}

// FCOMPP and the status word; the FWAIT makes a NaN's unmasked invalid operation trap
// inside the comparison.
template <class Unit = BenchmarkUnit>
[[gnu::always_inline]] inline Comparison compare_reals(typename Unit::Real a,
                                                       typename Unit::Real b) {
  const std::uint16_t status = Unit::fcompp(a, b);
  Unit::fwait();
  if (status & platform::status_c2) Unit::unordered_comparison();
  if (status & platform::status_c0) return Comparison::below;
  if (status & platform::status_c3) return Comparison::equal;
  return Comparison::above;
}

}  // namespace inline_math
}  // namespace quillmere
