// The transcendental primitives through GNU MPFR, each one correctly rounded call: the
// operand is handed to MPFR in place (its significand is one 64-bit limb, used as it is),
// the result comes back in a limb of our own, and a denormal result is rounded once more to
// its own precision with the first rounding's direction taken into account.
//
// MPFR works in the extended exponent range (set up once), the range the checking model
// works in too, so that results beyond it become infinities and zeros the same way.
#include <cstdint>
#include <gmp.h>
#include <mpfr.h>

#include "platform/soft/soft_integer_internal.h"
#include "platform/soft/soft_kernels.h"

namespace quillmere::platform::soft {
namespace {

static_assert(GMP_NUMB_BITS == 64, "the significand is handed over as one 64-bit limb");

constexpr mpfr_prec_t extended_precision = 64;
// value = m * 2^e with 1/2 <= m < 1: the largest finite extended value lies just below
// 2^16384; the smallest denormal is 2^-16445.
constexpr mpfr_exp_t extended_emax = 16384;
constexpr mpfr_exp_t extended_emin = -16444;

// The exponent range, and the cell of Ziv's approximations (y_log2_x), set up once.
struct Setup {
  mpfr_t high;
  mpfr_prec_t high_precision = 128;
  Setup() {
    mpfr_init2(high, high_precision);
    mpfr_set_emin(extended_emin);
    mpfr_set_emax(extended_emax);
  }
  ~Setup() { mpfr_clear(high); }
};
Setup& setup() {
  static Setup the_setup;
  return the_setup;
}

// An extended value (finite or infinite, not a NaN) as an MPFR number over its own bits.
class Operand {
 public:
  explicit Operand(ExtendedBits x) {
    const int sign = x.negative() ? -1 : 1;
    const Kind k = kind_of(x);
    if (k == Kind::zero) {
      mpfr_custom_init_set(value_, sign * MPFR_ZERO_KIND, 0, extended_precision, &limb_);
    } else if (k == Kind::infinity) {
      mpfr_custom_init_set(value_, sign * MPFR_INF_KIND, 0, extended_precision, &limb_);
    } else {
      const Unpacked u = unpack(x);
      limb_ = u.significand;
      mpfr_custom_init_set(value_, sign * MPFR_REGULAR_KIND, u.exponent + 1, extended_precision,
                           &limb_);
    }
  }
  Operand(const Operand&) = delete;
  Operand& operator=(const Operand&) = delete;
  mpfr_srcptr get() const { return value_; }

 private:
  mp_limb_t limb_ = 0;
  mpfr_t value_;
};

// A 64-bit result cell over a limb of its own.
class ResultCell {
 public:
  ResultCell() { mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, extended_precision, &limb_); }
  ResultCell(const ResultCell&) = delete;
  ResultCell& operator=(const ResultCell&) = delete;
  mpfr_ptr get() { return value_; }

  // The cell, holding a result rounded with ternary `t` in the extended exponent range, as
  // the unit's result: a denormal rounded once more, the flags of both roundings.
  Result finish(int t, std::uint16_t exceptions = 0, bool overflowed = false) {
    t = mpfr_subnormalize(value_, t, MPFR_RNDN);
    Result result{bits(), exceptions};
    if (t != 0) result.exceptions |= inexact;
    if (overflowed || (t != 0 && mpfr_inf_p(value_))) result.exceptions |= overflow;
    if (t != 0 && result.value.exponent_field() == 0) result.exceptions |= underflow;
    return result;
  }

 private:
  ExtendedBits bits() const {
    const bool negative = mpfr_signbit(value_) != 0;
    if (mpfr_zero_p(value_)) return signed_zero(negative);
    if (mpfr_inf_p(value_)) return signed_infinity(negative);
    if (mpfr_nan_p(value_)) return indefinite;
    std::uint64_t significand = limb_;
    long field = mpfr_get_exp(value_) - 1 + extended_bias;
    if (field < 1) {  // a denormal, exact at its scale after the second rounding
      significand >>= (1 - field);
      field = 0;
    }
    return with_sign({significand, static_cast<std::uint16_t>(field)}, negative);
  }

  mp_limb_t limb_ = 0;
  mpfr_t value_;
};

// The unbiased exponent of a finite non-zero value, denormals normalised.
int exponent_of(ExtendedBits x) { return unpack(x).exponent; }

}  // namespace

Tangent partial_tangent(ExtendedBits a) {
  const Kind ka = kind_of(a);
  if (const NanAnswer nan = nan_answer(a, ka); nan.answered) return {nan.result, true};
  if (ka == Kind::infinity) return {invalid_result, true};
  if (ka == Kind::zero) return {{a, 0}, true};
  if (exponent_of(a) >= 63) return {{a, 0}, false};
  setup();
  const Operand operand(a);
  ResultCell r;
  const int t = mpfr_tan(r.get(), operand.get(), MPFR_RNDN);
  return {r.finish(t, denormal_flag(ka)), true};
}

Result partial_arctangent(ExtendedBits y, ExtendedBits x) {
  const Kind ky = kind_of(y);
  const Kind kx = kind_of(x);
  if (const NanAnswer nan = nan_answer(x, kx, y, ky); nan.answered) return nan.result;
  setup();
  const Operand oy(y);
  const Operand ox(x);
  ResultCell r;
  const int t = mpfr_atan2(r.get(), oy.get(), ox.get(), MPFR_RNDN);
  return r.finish(t, denormal_flag(kx, ky));
}

Result two_to_x_minus_one(ExtendedBits a) {
  const Kind ka = kind_of(a);
  if (const NanAnswer nan = nan_answer(a, ka); nan.answered) return nan.result;
  if (ka == Kind::zero) return {a, 0};
  if (ka == Kind::infinity) return {a.negative() ? with_sign(one, true) : a, 0};
  setup();
  const Operand operand(a);
  ResultCell r;
  const int t = mpfr_exp2m1(r.get(), operand.get(), MPFR_RNDN);
  return r.finish(t, denormal_flag(ka));
}

Result y_log2_x(ExtendedBits y, ExtendedBits x) {
  const Kind ky = kind_of(y);
  const Kind kx = kind_of(x);
  if (const NanAnswer nan = nan_answer(x, kx, y, ky); nan.answered) return nan.result;
  const bool x_is_one = x == one;
  if (x.negative() && kx != Kind::zero) return invalid_result;
  // The cases with a zero or infinite operand, or log2 x = 0: signs as y * log2 x.
  if (kx == Kind::zero) {
    if (ky == Kind::zero) return invalid_result;
    return {signed_infinity(!y.negative()), ky == Kind::infinity ? std::uint16_t{0} : zero_divide};
  }
  if (kx == Kind::infinity) {
    if (ky == Kind::zero) return invalid_result;
    return {signed_infinity(y.negative()), 0};
  }
  const bool x_below_one = exponent_of(x) < 0;
  if (ky == Kind::infinity) {
    if (x_is_one) return invalid_result;
    return {signed_infinity(y.negative() != x_below_one), denormal_flag(kx)};
  }
  const std::uint16_t flags = denormal_flag(kx, ky);
  if (ky == Kind::zero || x_is_one) return {signed_zero(y.negative() != x_below_one), flags};
  Setup& s = setup();
  const Operand oy(y);
  const Operand ox(x);
  ResultCell r;
  if (std::popcount(x.significand) == 1) {  // log2 x is the whole number exponent_of(x)
    return r.finish(mpfr_mul_si(r.get(), oy.get(), exponent_of(x), MPFR_RNDN), flags);
  }
  // log2 x is irrational here, so the product is never a 64-bit number: Ziv's method.
  // log2 at precision p is within 1/2 ulp, the product adds 1/2 ulp: within 4 ulps at p,
  // and the precision doubles until that decides the rounding to 64 bits.
  for (mpfr_prec_t precision = s.high_precision;; precision *= 2) {
    if (precision != mpfr_get_prec(s.high)) mpfr_set_prec(s.high, precision);
    mpfr_log2(s.high, ox.get(), MPFR_RNDN);
    mpfr_mul(s.high, s.high, oy.get(), MPFR_RNDN);
    if (!mpfr_regular_p(s.high)) {  // beyond the range: an infinity or a zero
      const int t = mpfr_set(r.get(), s.high, MPFR_RNDN);
      Result result = r.finish(t, 0, mpfr_inf_p(s.high) != 0);
      result.exceptions |= flags;
      return result;
    }
    if (mpfr_can_round(s.high, precision - 3, MPFR_RNDN, MPFR_RNDZ, extended_precision + 1)) {
      const int t = mpfr_set(r.get(), s.high, MPFR_RNDN);
      if (precision != s.high_precision) mpfr_set_prec(s.high, s.high_precision);
      Result result = r.finish(t);
      result.exceptions |= flags;
      return result;
    }
  }
}

}  // namespace quillmere::platform::soft
