// The arithmetic, the partial remainder, the rounding to a whole number and the scaling, in
// integer arithmetic on the 64-bit significands: each exact result formed in 128 bits (with
// the bits beyond jammed into the lowest), then rounded once by round_and_pack.
#include <cmath>

#include "platform/soft/soft_integer_internal.h"
#include "platform/soft/soft_kernels.h"

namespace quillmere::platform::soft {
namespace {

// The sum of two finite non-zero values. With a's exponent the larger, both significands sit
// 63 bits up in 128: b's bits that its alignment moves out are jammed, which leaves at least
// 62 exact bits below a's significand, enough for the one bit a difference can cancel.
Result add_finite(Unpacked a, Unpacked b) {
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
    std::swap(a, b);
  }
  const Wide big = Wide{a.significand} << 63;
  const Wide small = shift_right_jamming(Wide{b.significand} << 63, a.exponent - b.exponent);
  if (a.negative == b.negative) return round_and_pack(a.negative, a.exponent + 1, big + small);
  if (big == small) return {positive_zero, 0};  // x - x is +0 when rounding to nearest
  return round_and_pack(a.negative, a.exponent + 1, big - small);
}

Result add_signed(ExtendedBits a, ExtendedBits b, bool negate_b) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (const NanAnswer nan = nan_answer(a, ka, b, kb); nan.answered) return nan.result;
  if (negate_b) b.sign_exponent ^= extended_sign_bit;
  const std::uint16_t flags = denormal_flag(ka, kb);
  if (ka == Kind::infinity || kb == Kind::infinity) {
    if (ka == Kind::infinity && kb == Kind::infinity && a.negative() != b.negative()) {
      return invalid_result;
    }
    return {ka == Kind::infinity ? a : b, flags};
  }
  if (ka == Kind::zero && kb == Kind::zero) {
    return {signed_zero(a.negative() && b.negative()), flags};  // -0 only for -0 + -0
  }
  if (kb == Kind::zero) return {canonical(a), flags};
  if (ka == Kind::zero) return {canonical(b), flags};
  Result r = add_finite(unpack(a), unpack(b));
  r.exceptions |= flags;
  return r;
}

// One partial-remainder step for a difference of exponents 0 to 63: the remainder of
// a's significand shifted by the difference, divided by b's, at b's scale.
Remainder remainder_step(Unpacked a, Unpacked b, int difference, bool complete) {
  const Wide dividend = Wide{a.significand} << difference;
  const Wide quotient = dividend / b.significand;
  const auto rest = static_cast<std::uint64_t>(dividend - quotient * b.significand);
  const Result remainder = rest == 0 ? Result{signed_zero(a.negative), 0}
                                     : round_and_pack(a.negative, b.exponent + 64, Wide{rest});
  return {remainder, complete ? static_cast<unsigned>(quotient & 7) : 0u, complete};
}

}  // namespace

Result add(ExtendedBits a, ExtendedBits b) { return add_signed(a, b, false); }
Result subtract(ExtendedBits a, ExtendedBits b) { return add_signed(a, b, true); }

Result multiply(ExtendedBits a, ExtendedBits b) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (const NanAnswer nan = nan_answer(a, ka, b, kb); nan.answered) return nan.result;
  const bool negative = a.negative() != b.negative();
  const bool a_zero = ka == Kind::zero;
  const bool b_zero = kb == Kind::zero;
  if (ka == Kind::infinity || kb == Kind::infinity) {
    if (a_zero || b_zero) return invalid_result;  // 0 * inf
    return {signed_infinity(negative), denormal_flag(ka, kb)};
  }
  const std::uint16_t flags = denormal_flag(ka, kb);
  if (a_zero || b_zero) return {signed_zero(negative), flags};
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  Result r = round_and_pack(negative, long{ua.exponent} + ub.exponent + 1,
                            Wide{ua.significand} * ub.significand);
  r.exceptions |= flags;
  return r;
}

Result divide(ExtendedBits a, ExtendedBits b) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (const NanAnswer nan = nan_answer(a, ka, b, kb); nan.answered) return nan.result;
  const bool negative = a.negative() != b.negative();
  const bool a_zero = ka == Kind::zero;
  const bool b_zero = kb == Kind::zero;
  const bool a_infinite = ka == Kind::infinity;
  const bool b_infinite = kb == Kind::infinity;
  if ((a_zero && b_zero) || (a_infinite && b_infinite)) return invalid_result;
  std::uint16_t flags = denormal_flag(ka, kb);
  if (a_infinite) return {signed_infinity(negative), flags};
  if (b_zero) return {signed_infinity(negative), static_cast<std::uint16_t>(flags | zero_divide)};
  if (a_zero || b_infinite) return {signed_zero(negative), flags};
  // (a << 64) / b has 64 or 65 bits; one more quotient bit from the remainder, then the
  // rest of the remainder as the jammed bit: 66 significant bits at most, placed 62 up.
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  const Wide dividend = Wide{ua.significand} << 64;
  const Wide quotient = dividend / ub.significand;
  Wide rest = dividend - quotient * ub.significand;
  rest <<= 1;
  const bool next_bit = rest >= ub.significand;
  if (next_bit) rest -= ub.significand;
  const Wide m = (((quotient << 1) | (next_bit ? 1 : 0)) << 62) | (rest != 0 ? 1 : 0);
  Result r = round_and_pack(negative, long{ua.exponent} - ub.exponent, m);
  r.exceptions |= flags;
  return r;
}

// The integer square root of the significand (placed 63 or 64 bits up, so that the
// exponent left over is even) from a double's estimate and one Newton step, then made exact
// against the square. Its last bit rounds by the remainder: the root lies above r + 1/2
// exactly when M - r^2 > r (never equal: M is an integer).
Result square_root(ExtendedBits a) {
  const Kind ka = kind_of(a);
  if (const NanAnswer nan = nan_answer(a, ka); nan.answered) return nan.result;
  if (ka == Kind::zero) return {a, 0};  // the root of -0 is -0
  if (a.negative()) return invalid_result;
  if (ka == Kind::infinity) return {a, 0};
  const Unpacked u = unpack(a);
  const bool odd = (u.exponent & 1) != 0;
  const Wide m = Wide{u.significand} << (odd ? 64 : 63);  // 2^126 <= m < 2^128
  const double estimate = std::sqrt(static_cast<double>(m));
  std::uint64_t root = estimate >= 0x1p64 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(estimate);
  root = static_cast<std::uint64_t>((Wide{root} + m / root) >> 1);
  while (Wide{root} * root > m) --root;
  while (root != ~std::uint64_t{0} && Wide{root + 1} * (root + 1) <= m) ++root;
  const Wide rest = m - Wide{root} * root;
  // The root's top bit stands for 2^exponent: (e - 1) / 2 for odd e, e / 2 for even e.
  int exponent = odd ? (u.exponent - 1) / 2 : u.exponent / 2;
  std::uint64_t significand = root;
  if (rest > root) {
    ++significand;
    if (significand == 0) {
      significand = extended_integer_bit;
      ++exponent;
    }
  }
  const ExtendedBits bits{significand, static_cast<std::uint16_t>(exponent + extended_bias)};
  return {bits, static_cast<std::uint16_t>(denormal_flag(ka) | (rest != 0 ? inexact : 0))};
}

// When the exponents differ by D >= 64, one step divides by the divisor scaled by
// 2^(D - N), N = 32 + D mod 32, and leaves the reduction incomplete (as the unit this was
// measured on does; the methods never need such a step).
Remainder partial_remainder(ExtendedBits a, ExtendedBits b) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (const NanAnswer nan = nan_answer(a, ka, b, kb); nan.answered) return {nan.result, 0, true};
  if (ka == Kind::infinity || kb == Kind::zero) return {invalid_result, 0, true};
  const std::uint16_t flags = denormal_flag(ka, kb);
  if (ka == Kind::zero || kb == Kind::infinity) return {{a, flags}, 0, true};
  const Unpacked ua = unpack(a);
  Unpacked ub = unpack(b);
  const int difference = ua.exponent - ub.exponent;
  Remainder r{};
  if (difference < 0) {
    r = {{canonical(a), 0}, 0, true};
  } else if (difference < 64) {
    r = remainder_step(ua, ub, difference, true);
  } else {
    const int step = 32 + difference % 32;
    ub.exponent += difference - step;
    r = remainder_step(ua, ub, step, false);
  }
  r.remainder.exceptions |= flags;
  return r;
}

Result round_to_integer(ExtendedBits a) {
  const Kind ka = kind_of(a);
  if (const NanAnswer nan = nan_answer(a, ka); nan.answered) return nan.result;
  if (ka == Kind::zero || ka == Kind::infinity) return {a, 0};
  const std::uint16_t flags = denormal_flag(ka);
  const Unpacked u = unpack(a);
  if (u.exponent >= 63) return {canonical(a), flags};  // a whole number already
  if (u.exponent < -1) return {signed_zero(u.negative), static_cast<std::uint16_t>(flags | inexact)};
  // 1 to 64 bits below the units position.
  const int fraction_bits = 63 - u.exponent;
  const std::uint64_t whole = fraction_bits == 64 ? 0 : u.significand >> fraction_bits;
  const std::uint64_t fraction = u.significand << (64 - fraction_bits);  // at the word's top
  const std::uint64_t rounded = whole + (rounds_up(whole, fraction) ? 1 : 0);
  const std::uint16_t all = static_cast<std::uint16_t>(flags | (fraction != 0 ? inexact : 0));
  if (rounded == 0) return {signed_zero(u.negative), all};  // -0.3 gives -0
  return {round_and_pack(u.negative, 127, Wide{rounded}).value, all};
}

Result scale(ExtendedBits a, ExtendedBits n) {
  const Kind ka = kind_of(a);
  const Kind kn = kind_of(n);
  if (const NanAnswer nan = nan_answer(a, ka, n, kn); nan.answered) return nan.result;
  const bool a_special = ka == Kind::zero || ka == Kind::infinity;
  if (kn == Kind::infinity) {
    const bool up = !n.negative();
    if ((ka == Kind::zero && up) || (ka == Kind::infinity && !up)) return invalid_result;
    if (a_special) return {a, 0};
    return {up ? signed_infinity(a.negative()) : signed_zero(a.negative()), 0};
  }
  if (a_special) return {a, 0};
  // trunc(n); beyond 2^20 in magnitude every finite result leaves the range anyway.
  constexpr int power_limit_bits = 20;
  long power = 0;
  if (kn != Kind::zero) {
    const Unpacked un = unpack(n);
    if (un.exponent >= 0) {
      power = un.exponent >= power_limit_bits ? 1l << power_limit_bits
                                              : static_cast<long>(un.significand >> (63 - un.exponent));
      if (un.negative) power = -power;
    }
  }
  const Unpacked ua = unpack(a);
  Result r = round_and_pack(ua.negative, ua.exponent + power, Wide{ua.significand} << 64);
  r.exceptions |= denormal_flag(ka, kn);
  return r;
}

}  // namespace quillmere::platform::soft
