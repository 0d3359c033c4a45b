#include "verify/model.h"

#include <bit>
#include <cstdio>
#include <limits>

// stdint before mpfr.h: it declares the intmax_t functions only then.
#include <cstdint>
#include <gmp.h>
#include <mpfr.h>

namespace quillmere::model {
namespace {

constexpr mpfr_prec_t extended_precision = 64;
// The exponents in MPFR's convention, value = m * 2^e with 1/2 <= m < 1: the largest
// finite extended value is just below 2^16384; the smallest denormal is 2^-16445.
constexpr mpfr_exp_t extended_emax = 16384;
constexpr mpfr_exp_t extended_emin = -16444;
// Significand * 2^(field - extended_bias - 63): the scale of significand 1 at field 1.
constexpr int significand_scale = extended_bias + 63;  // 16446

// Fixed working cells at 64 bits, set up once: the model runs millions of primitives. MPFR
// works in the extended exponent range from then on (nothing else in the program uses it):
// every result is computed there and its denormals then rounded once by mpfr_subnormalize.
struct Cells {
  mpfr_t a, b, r;
  mpfr_t high;  // Ziv's approximations, at high_precision bits or more
  mpfr_prec_t high_precision = 128;

  Cells() {
    mpfr_inits2(extended_precision, a, b, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(high, high_precision);
    mpfr_set_emin(extended_emin);
    mpfr_set_emax(extended_emax);
  }
  ~Cells() { mpfr_clears(a, b, r, high, static_cast<mpfr_ptr>(nullptr)); }
};

Cells& cells() {
  static Cells the_cells;
  return the_cells;
}

bool is_nan_kind(Kind k) {
  return k == Kind::quiet_nan || k == Kind::signalling_nan || k == Kind::unsupported;
}

// ---- Bit patterns in and out ----

ExtendedBits with_sign(ExtendedBits x, bool negative) {
  x.sign_exponent = static_cast<std::uint16_t>((x.sign_exponent & extended_exponent_mask) |
                                               (negative ? extended_sign_bit : 0));
  return x;
}

ExtendedBits signed_zero(bool negative) { return with_sign(positive_zero, negative); }
ExtendedBits signed_infinity(bool negative) {
  return with_sign(positive_infinity_bits, negative);
}

// A finite value (zero, denormal, pseudo-denormal or normal) into `out`, exactly.
void set_finite(mpfr_ptr out, ExtendedBits x) {
  const int field = x.exponent_field() == 0 ? 1 : x.exponent_field();
  mpfr_set_uj_2exp(out, x.significand, field - significand_scale, MPFR_RNDN);
  if (x.negative()) mpfr_neg(out, out, MPFR_RNDN);
}

// A 64-bit value inside the extended range, denormals already rounded, as its encoding.
ExtendedBits bits_of(mpfr_srcptr v) {
  const bool negative = mpfr_signbit(v) != 0;
  if (mpfr_zero_p(v)) return signed_zero(negative);
  if (mpfr_inf_p(v)) return signed_infinity(negative);
  if (mpfr_nan_p(v)) return indefinite;
  // v = 0.significand * 2^exponent, the significand one normalised 64-bit limb.
  static_assert(GMP_NUMB_BITS == 64);
  std::uint64_t significand =
      static_cast<const mp_limb_t*>(mpfr_custom_get_significand(const_cast<mpfr_ptr>(v)))[0];
  long field = mpfr_get_exp(v) - 1 + extended_bias;
  if (field < 1) {  // a denormal: exact at its scale, by the rounding that made it
    significand >>= (1 - field);
    field = 0;
  }
  return {significand, static_cast<std::uint16_t>(field | (negative ? extended_sign_bit : 0))};
}

// ---- Rounding into the unit's format ----

// `r` holds a 64-bit result rounded with ternary `t` in the extended exponent range (an
// overflow already infinity); this rounds a denormal once more to its own precision, with
// the first rounding's direction taken into account, and reads it out.
Result finish(mpfr_ptr r, int t, std::uint16_t exceptions = 0, bool overflowed = false) {
  t = mpfr_subnormalize(r, t, MPFR_RNDN);
  Result result{bits_of(r), t < 0 ? Rounded::down : t > 0 ? Rounded::up : Rounded::exact,
                exceptions};
  if (t != 0) result.exceptions |= inexact;
  if (overflowed || (t != 0 && mpfr_inf_p(r))) result.exceptions |= overflow;
  if (t != 0 && result.value.exponent_field() == 0) result.exceptions |= underflow;
  return result;
}

// Correct rounding of a value that MPFR has no single function for, by Ziv's method:
// `approximate(high)` sets `high` to within 4 ulps of the exact value at the precision of
// `high`; the precision grows until that decides the rounding to 64 bits and its direction.
// The exact value must not be a 64-bit number (the caller answers those cases itself).
template <class Approximate>
Result round_by_ziv(Approximate approximate) {
  Cells& c = cells();
  for (mpfr_prec_t precision = c.high_precision;; precision *= 2) {
    if (precision != mpfr_get_prec(c.high)) mpfr_set_prec(c.high, precision);
    approximate(c.high);
    if (!mpfr_regular_p(c.high)) {  // beyond the range: an infinity or a zero
      const int t = mpfr_set(c.r, c.high, MPFR_RNDN);
      return finish(c.r, t, 0, mpfr_inf_p(c.high) != 0);
    }
    if (mpfr_can_round(c.high, precision - 3, MPFR_RNDN, MPFR_RNDZ, extended_precision + 1)) {
      const int t = mpfr_set(c.r, c.high, MPFR_RNDN);
      if (precision != c.high_precision) mpfr_set_prec(c.high, c.high_precision);
      return finish(c.r, t);
    }
  }
}

// ---- NaN rules of the unit ----

ExtendedBits quieted(ExtendedBits x) {
  x.significand |= 0x4000000000000000;
  return x;
}

// The result of an operation with a NaN among its operands, or nothing if there is none:
// an unsupported encoding or a signalling NaN is invalid; the quiet form of the NaN with
// the larger significand is the result; an unsupported encoding gives the default NaN.
struct NanAnswer {
  bool answered;
  Result result;
};
NanAnswer nan_operands(ExtendedBits a, Kind ka) {
  if (!is_nan_kind(ka)) return {false, {}};
  if (ka == Kind::unsupported) return {true, {indefinite, Rounded::exact, invalid}};
  return {true, {quieted(a), Rounded::exact, ka == Kind::signalling_nan ? invalid : std::uint16_t{0}}};
}
NanAnswer nan_operands(ExtendedBits a, Kind ka, ExtendedBits b, Kind kb) {
  if (ka == Kind::unsupported || kb == Kind::unsupported)
    return {true, {indefinite, Rounded::exact, invalid}};
  const bool a_nan = is_nan_kind(ka);
  const bool b_nan = is_nan_kind(kb);
  if (!a_nan && !b_nan) return {false, {}};
  const std::uint16_t flags =
      (ka == Kind::signalling_nan || kb == Kind::signalling_nan) ? invalid : 0;
  ExtendedBits chosen = a;
  if (!a_nan || (b_nan && (b.significand | 0x4000000000000000) >
                              (a.significand | 0x4000000000000000))) {
    chosen = b;
  }
  return {true, {quieted(chosen), Rounded::exact, flags}};
}

Result invalid_result() { return {indefinite, Rounded::exact, invalid}; }

std::uint16_t denormal_flags(Kind ka, Kind kb = Kind::zero) {
  return (ka == Kind::denormal || kb == Kind::denormal) ? denormal : 0;
}

using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

Result binary_operation(Binary operation, ExtendedBits a, ExtendedBits b) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (const NanAnswer nan = nan_operands(a, ka, b, kb); nan.answered) return nan.result;
  Cells& c = cells();
  if (ka == Kind::infinity) mpfr_set_inf(c.a, a.negative() ? -1 : 1); else set_finite(c.a, a);
  if (kb == Kind::infinity) mpfr_set_inf(c.b, b.negative() ? -1 : 1); else set_finite(c.b, b);
  const int t = operation(c.r, c.a, c.b, MPFR_RNDN);
  if (mpfr_nan_p(c.r)) return invalid_result();  // inf - inf, 0 * inf, 0 / 0, inf / inf
  std::uint16_t flags = denormal_flags(ka, kb);
  const bool finite_by_zero = operation == mpfr_div && kb == Kind::zero &&
                              ka != Kind::zero && ka != Kind::infinity;
  if (finite_by_zero) flags |= zero_divide;
  return finish(c.r, t, flags);
}

void set_value(mpfr_ptr out, ExtendedBits x, Kind k) {
  if (k == Kind::infinity) {
    mpfr_set_inf(out, x.negative() ? -1 : 1);
  } else {
    set_finite(out, x);
  }
}

// The unbiased exponent of a finite non-zero value, denormals normalised.
int exponent_of(ExtendedBits x) {
  const int field = x.exponent_field() == 0 ? 1 : x.exponent_field();
  return field - extended_bias - std::countl_zero(x.significand);
}

bool is_power_of_two(ExtendedBits x) {
  return std::popcount(x.significand) == 1;
}

}  // namespace

Kind kind_of(ExtendedBits x) {
  const std::uint16_t field = x.exponent_field();
  const bool integer_bit = (x.significand & extended_integer_bit) != 0;
  if (field == 0) return x.significand == 0 ? Kind::zero : Kind::denormal;
  if (field == extended_exponent_special) {
    if (!integer_bit) return Kind::unsupported;  // pseudo-infinity, pseudo-NaN
    if (x.significand == extended_integer_bit) return Kind::infinity;
    return (x.significand & 0x4000000000000000) ? Kind::quiet_nan : Kind::signalling_nan;
  }
  return integer_bit ? Kind::normal : Kind::unsupported;  // an unnormal
}

Result add(ExtendedBits a, ExtendedBits b) { return binary_operation(mpfr_add, a, b); }
Result subtract(ExtendedBits a, ExtendedBits b) { return binary_operation(mpfr_sub, a, b); }
Result multiply(ExtendedBits a, ExtendedBits b) { return binary_operation(mpfr_mul, a, b); }
Result divide(ExtendedBits a, ExtendedBits b) { return binary_operation(mpfr_div, a, b); }

Result square_root(ExtendedBits a) {
  const Kind ka = kind_of(a);
  if (const NanAnswer nan = nan_operands(a, ka); nan.answered) return nan.result;
  if (ka == Kind::zero) return {a, Rounded::exact, 0};  // sqrt(-0) = -0
  if (a.negative()) return invalid_result();
  if (ka == Kind::infinity) return {a, Rounded::exact, 0};
  Cells& c = cells();
  set_finite(c.a, a);
  return finish(c.r, mpfr_sqrt(c.r, c.a, MPFR_RNDN), denormal_flags(ka));
}

Result negate(ExtendedBits a) {
  a.sign_exponent ^= extended_sign_bit;
  return {a, Rounded::exact, 0};
}

// When the exponents differ by D >= 64, one step divides by the divisor scaled by
// 2^(D - N) and leaves C2 set; the unit chooses N between 32 and 63. This takes
// N = 32 + D mod 32, which is what the unit this was measured on does (the step brings
// the difference down to a multiple of 32 or less). The methods never need such a step.
RemainderResult partial_remainder(ExtendedBits a, ExtendedBits b) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (const NanAnswer nan = nan_operands(a, ka, b, kb); nan.answered) {
    return {nan.result, 0, true};
  }
  if (ka == Kind::infinity || kb == Kind::zero) return {invalid_result(), 0, true};
  const std::uint16_t flags = denormal_flags(ka, kb);
  if (ka == Kind::zero || kb == Kind::infinity) return {{a, Rounded::exact, flags}, 0, true};
  Cells& c = cells();
  set_finite(c.a, a);
  set_finite(c.b, b);
  const int difference = exponent_of(a) - exponent_of(b);
  if (difference >= 64) {
    const int step = 32 + difference % 32;
    mpfr_mul_2si(c.b, c.b, difference - step, MPFR_RNDN);  // exact
    mpfr_fmod(c.r, c.a, c.b, MPFR_RNDN);                            // exact
    return {finish(c.r, 0, flags), 0, false};
  }
  long quotient = 0;
  mpfr_fmodquo(c.r, &quotient, c.a, c.b, MPFR_RNDN);  // exact: |r| < |b|, a multiple of ulp(b)
  const unsigned long magnitude =
      quotient < 0 ? 0ul - static_cast<unsigned long>(quotient) : static_cast<unsigned long>(quotient);
  return {finish(c.r, 0, flags), static_cast<unsigned>(magnitude & 7), true};
}

// The whole number is the primitive's exact value; only the inexact flag says that it
// differs from the operand.
Result round_to_integer(ExtendedBits a) {
  const Kind ka = kind_of(a);
  if (const NanAnswer nan = nan_operands(a, ka); nan.answered) return nan.result;
  if (ka == Kind::zero || ka == Kind::infinity) return {a, Rounded::exact, 0};
  Cells& c = cells();
  set_finite(c.a, a);
  const int t = mpfr_rint(c.r, c.a, MPFR_RNDN);  // ties to even; -0.3 gives -0
  Result result = finish(c.r, 0, denormal_flags(ka));
  if (t != 0) result.exceptions |= inexact;
  return result;
}

Result scale(ExtendedBits a, ExtendedBits n) {
  const Kind ka = kind_of(a);
  const Kind kn = kind_of(n);
  if (const NanAnswer nan = nan_operands(a, ka, n, kn); nan.answered) return nan.result;
  if (kn == Kind::infinity) {
    const bool up = !n.negative();
    if ((ka == Kind::zero && up) || (ka == Kind::infinity && !up)) return invalid_result();
    if (ka == Kind::zero || ka == Kind::infinity) return {a, Rounded::exact, 0};
    return {up ? signed_infinity(a.negative()) : signed_zero(a.negative()), Rounded::exact, 0};
  }
  if (ka == Kind::zero || ka == Kind::infinity) return {a, Rounded::exact, 0};
  // trunc(n); beyond 2^20 in magnitude every finite result leaves the range anyway.
  constexpr int power_limit_bits = 20;
  long power = 0;
  if (kn != Kind::zero && exponent_of(n) >= 0) {
    power = exponent_of(n) >= power_limit_bits
                ? 1l << power_limit_bits
                : static_cast<long>(n.significand >> (63 - exponent_of(n)));
    if (n.negative()) power = -power;
  }
  Cells& c = cells();
  set_finite(c.a, a);
  const int t = mpfr_mul_2si(c.r, c.a, power, MPFR_RNDN);  // exact in the wide range
  return finish(c.r, t, denormal_flags(ka, kn));
}

Result two_to_x_minus_one(ExtendedBits a) {
  const Kind ka = kind_of(a);
  if (const NanAnswer nan = nan_operands(a, ka); nan.answered) return nan.result;
  if (ka == Kind::zero) return {a, Rounded::exact, 0};
  if (ka == Kind::infinity) {
    return {a.negative() ? negate(one).value : a, Rounded::exact, 0};
  }
  Cells& c = cells();
  set_finite(c.a, a);
  return finish(c.r, mpfr_exp2m1(c.r, c.a, MPFR_RNDN), denormal_flags(ka));
}

Result y_log2_x(ExtendedBits y, ExtendedBits x) {
  const Kind ky = kind_of(y);
  const Kind kx = kind_of(x);
  if (const NanAnswer nan = nan_operands(x, kx, y, ky); nan.answered) return nan.result;
  const bool x_is_one = x == one;
  if (x.negative() && kx != Kind::zero) return invalid_result();
  // The cases with a zero or infinite operand, or log2 x = 0: signs as y * log2 x.
  if (kx == Kind::zero) {
    if (ky == Kind::zero) return invalid_result();
    const Result r{signed_infinity(!y.negative()), Rounded::exact,
                   ky == Kind::infinity ? std::uint16_t{0} : zero_divide};
    return r;
  }
  if (kx == Kind::infinity) {
    if (ky == Kind::zero) return invalid_result();
    return {signed_infinity(y.negative()), Rounded::exact, 0};
  }
  if (ky == Kind::infinity) {
    if (x_is_one) return invalid_result();
    const bool below_one = exponent_of(x) < 0;
    return {signed_infinity(y.negative() != below_one), Rounded::exact, denormal_flags(kx)};
  }
  const std::uint16_t flags = denormal_flags(kx, ky);
  if (ky == Kind::zero || x_is_one) {  // (+-0) * log2 x, or y * (+0) for x = 1
    return {signed_zero(y.negative() != (exponent_of(x) < 0)), Rounded::exact, flags};
  }
  Cells& c = cells();
  set_finite(c.a, y);
  set_finite(c.b, x);
  if (is_power_of_two(x)) {  // log2 x is the whole number exponent_of(x)
    return finish(c.r, mpfr_mul_si(c.r, c.a, exponent_of(x), MPFR_RNDN), flags);
  }
  // log2 x is irrational here, so the product is never a 64-bit number. log2 at the high
  // precision p is within 1/2 ulp, the product adds 1/2 ulp: within 4 ulps at p.
  Result r = round_by_ziv([&](mpfr_ptr high) {
    mpfr_log2(high, c.b, MPFR_RNDN);
    mpfr_mul(high, high, c.a, MPFR_RNDN);
  });
  r.exceptions |= flags;
  return r;
}

Result partial_arctangent(ExtendedBits y, ExtendedBits x) {
  const Kind ky = kind_of(y);
  const Kind kx = kind_of(x);
  if (const NanAnswer nan = nan_operands(x, kx, y, ky); nan.answered) return nan.result;
  Cells& c = cells();
  set_value(c.a, y, ky);
  set_value(c.b, x, kx);
  return finish(c.r, mpfr_atan2(c.r, c.a, c.b, MPFR_RNDN), denormal_flags(kx, ky));
}

TangentResult partial_tangent(ExtendedBits a) {
  const Kind ka = kind_of(a);
  if (const NanAnswer nan = nan_operands(a, ka); nan.answered) return {nan.result, true};
  if (ka == Kind::infinity) return {invalid_result(), true};
  if (ka == Kind::zero) return {{a, Rounded::exact, 0}, true};
  if (exponent_of(a) >= 63) return {{a, Rounded::exact, 0}, false};
  Cells& c = cells();
  set_finite(c.a, a);
  return {finish(c.r, mpfr_tan(c.r, c.a, MPFR_RNDN), denormal_flags(ka)), true};
}

Result ln_2() {
  Cells& c = cells();
  return finish(c.r, mpfr_const_log2(c.r, MPFR_RNDN));
}

Result log2_e() {
  // 1 / ln 2: ln 2 within 1/2 ulp, the quotient adds 1/2 ulp more.
  return round_by_ziv([](mpfr_ptr high) {
    mpfr_const_log2(high, MPFR_RNDN);
    mpfr_ui_div(high, 1, high, MPFR_RNDN);
  });
}

Result load_double(std::uint64_t bits) {
  const bool negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFF;
  ExtendedBits x{};
  std::uint16_t flags = 0;
  if (field == 0x7FF) {
    x = {extended_integer_bit | (fraction << 11), extended_exponent_special};
    if (fraction != 0 && (fraction >> 51) == 0) {  // signalling: made quiet
      x = quieted(x);
      flags = invalid;
    }
  } else if (field == 0) {
    if (fraction != 0) {  // a double denormal is a normal extended value
      const int shift = std::countl_zero(fraction);
      x = {fraction << shift, static_cast<std::uint16_t>(15372 - shift)};  // 2^-1074 * fraction
      flags = denormal;
    }
  } else {
    x = {extended_integer_bit | (fraction << 11),
         static_cast<std::uint16_t>(field - 1023 + extended_bias)};
  }
  return {with_sign(x, negative), Rounded::exact, flags};
}

Result load_single(std::uint32_t bits) {
  const bool negative = (bits >> 31) != 0;
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint64_t fraction = bits & 0x7FFFFF;
  ExtendedBits x{};
  std::uint16_t flags = 0;
  if (field == 0xFF) {
    x = {extended_integer_bit | (fraction << 40), extended_exponent_special};
    if (fraction != 0 && (fraction >> 22) == 0) {
      x = quieted(x);
      flags = invalid;
    }
  } else if (field == 0) {
    if (fraction != 0) {
      const int shift = std::countl_zero(fraction);
      x = {fraction << shift, static_cast<std::uint16_t>(16297 - shift)};  // 2^-149 * fraction
      flags = denormal;
    }
  } else {
    x = {extended_integer_bit | (fraction << 40),
         static_cast<std::uint16_t>(field - 127 + extended_bias)};
  }
  return {with_sign(x, negative), Rounded::exact, flags};
}

namespace {

// The rounding of a finite extended value to a narrower format, by MPFR's own correctly
// rounded conversion (which works in the target format's range, its denormals included).
template <class Narrow, class Convert, class Compare>
void store_finite(ExtendedBits a, Convert convert, Compare compare, Narrow& value,
                  Rounded& rounded, std::uint16_t& flags, Narrow smallest_normal) {
  Cells& c = cells();
  set_finite(c.a, a);
  value = convert(c.a, MPFR_RNDN);
  const int order = compare(c.a, value);  // exact against the widened result
  rounded = order > 0 ? Rounded::down : order < 0 ? Rounded::up : Rounded::exact;
  if (order != 0) flags |= inexact;
  const Narrow magnitude = value < 0 ? -value : value;
  if (magnitude > std::numeric_limits<Narrow>::max()) flags |= overflow;
  if (order != 0 && magnitude < smallest_normal) flags |= underflow;
}

}  // namespace

DoubleResult store_double(ExtendedBits a) {
  const Kind ka = kind_of(a);
  const bool negative = a.negative();
  const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
  if (ka == Kind::unsupported) return {0xFFF8000000000000, Rounded::exact, invalid};
  if (ka == Kind::quiet_nan || ka == Kind::signalling_nan) {
    const std::uint64_t fraction = ((a.significand << 1) >> 12) | (std::uint64_t{1} << 51);
    return {sign | 0x7FF0000000000000 | fraction, Rounded::exact,
            ka == Kind::signalling_nan ? invalid : std::uint16_t{0}};
  }
  if (ka == Kind::infinity) return {sign | 0x7FF0000000000000, Rounded::exact, 0};
  if (ka == Kind::zero) return {sign, Rounded::exact, 0};
  double value = 0;
  Rounded rounded = Rounded::exact;
  std::uint16_t flags = denormal_flags(ka);
  store_finite<double>(a, mpfr_get_d, mpfr_cmp_d, value, rounded, flags, 0x1p-1022);
  return {std::bit_cast<std::uint64_t>(value), rounded, flags};
}

SingleResult store_single(ExtendedBits a) {
  const Kind ka = kind_of(a);
  const bool negative = a.negative();
  const std::uint32_t sign = negative ? std::uint32_t{1} << 31 : 0;
  if (ka == Kind::unsupported) return {0xFFC00000, Rounded::exact, invalid};
  if (ka == Kind::quiet_nan || ka == Kind::signalling_nan) {
    const auto fraction =
        static_cast<std::uint32_t>((a.significand << 1) >> 41) | (std::uint32_t{1} << 22);
    return {sign | 0x7F800000 | fraction, Rounded::exact,
            ka == Kind::signalling_nan ? invalid : std::uint16_t{0}};
  }
  if (ka == Kind::infinity) return {sign | 0x7F800000, Rounded::exact, 0};
  if (ka == Kind::zero) return {sign, Rounded::exact, 0};
  float value = 0;
  Rounded rounded = Rounded::exact;
  std::uint16_t flags = denormal_flags(ka);
  store_finite<float>(
      a, mpfr_get_flt, [](mpfr_srcptr x, float f) { return mpfr_cmp_d(x, f); }, value, rounded,
      flags, 0x1p-126f);
  return {std::bit_cast<std::uint32_t>(value), rounded, flags};
}

CompareResult compare(ExtendedBits a, ExtendedBits b, bool ordered) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (is_nan_kind(ka) || is_nan_kind(kb)) {
    const bool loud = ordered || ka == Kind::signalling_nan || kb == Kind::signalling_nan ||
                      ka == Kind::unsupported || kb == Kind::unsupported;
    return {Order::unordered, loud ? invalid : std::uint16_t{0}};
  }
  const __int128 oa = extended_ordinal(a);
  const __int128 ob = extended_ordinal(b);
  const Order order = oa < ob ? Order::below : oa > ob ? Order::above : Order::equal;
  return {order, denormal_flags(ka, kb)};
}

__int128 extended_ordinal(ExtendedBits x) {
  // A normal value continues the denormals: field * 2^63 + the fraction bits.
  const std::uint64_t fraction = x.significand & ~extended_integer_bit;
  const __int128 magnitude =
      x.exponent_field() == 0
          ? static_cast<__int128>(x.significand)
          : (static_cast<__int128>(x.exponent_field()) << 63) + static_cast<__int128>(fraction);
  return x.negative() ? -magnitude : magnitude;
}

std::int64_t double_ordinal(std::uint64_t bits) {
  const auto magnitude = static_cast<std::int64_t>(bits & 0x7FFFFFFFFFFFFFFF);
  return (bits >> 63) ? -magnitude : magnitude;
}

std::string decimal_text(ExtendedBits x) {
  const Kind k = kind_of(x);
  const std::string sign = x.negative() ? "-" : "";
  if (k == Kind::infinity) return sign + "inf";
  if (is_nan_kind(k)) return sign + "nan";
  Cells& c = cells();
  set_finite(c.a, x);
  char text[64];
  mpfr_snprintf(text, sizeof text, "%.20Re", c.a);
  return text;
}

}  // namespace quillmere::model
