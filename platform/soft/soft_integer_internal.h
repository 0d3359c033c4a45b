// The integer pieces the software unit's kernels share: a finite value taken apart into
// sign, exponent and a normalised 64-bit significand; the one rounding of a wider
// significand into the extended format (denormals, overflow and the flags they raise); and
// the unit's rules for NaN operands.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/soft/soft_kernels.h"

namespace quillmere::platform::soft {

using Wide = unsigned __int128;

inline constexpr int extended_field_max = 0x7FFE;  // the largest finite exponent field

// A finite non-zero value: significand * 2^(exponent - 63), the significand's top bit set.
struct Unpacked {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

// Zeros excluded; a denormal (or pseudo-denormal) read with exponent field 1, normalised.
inline Unpacked unpack(ExtendedBits x) {
  const int field = x.exponent_field() == 0 ? 1 : x.exponent_field();
  const int lead = std::countl_zero(x.significand);
  return {x.negative(), field - extended_bias - lead, x.significand << lead};
}

constexpr ExtendedBits with_sign(ExtendedBits x, bool negative) {
  x.sign_exponent = static_cast<std::uint16_t>((x.sign_exponent & extended_exponent_mask) |
                                               (negative ? extended_sign_bit : 0));
  return x;
}
constexpr ExtendedBits signed_zero(bool negative) { return with_sign(positive_zero, negative); }
constexpr ExtendedBits signed_infinity(bool negative) {
  return with_sign(positive_infinity, negative);
}

inline int leading_zeros(Wide m) {
  const auto high = static_cast<std::uint64_t>(m >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(m));
}

// m shifted right by `shift`, any bit shifted out kept as a 1 in bit 0 (it then only ever
// decides "above half" against "exactly half", which is all a rounding needs of it).
inline Wide shift_right_jamming(Wide m, long shift) {
  if (shift <= 0) return m;
  if (shift >= 128) return m != 0 ? 1 : 0;
  return (m >> shift) | ((m << (128 - shift)) != 0 ? 1 : 0);
}

// Whether a significand with `kept` above the rounding point and `dropped` below it (the
// dropped bits at the top of a 64-bit word) rounds up, to nearest with ties to even.
constexpr bool rounds_up(std::uint64_t kept, std::uint64_t dropped) {
  constexpr std::uint64_t half = std::uint64_t{1} << 63;
  return dropped > half || (dropped == half && (kept & 1) != 0);
}

// The value m * 2^(exponent - 127), m != 0 (bits below the 128 may be jammed into bit 0),
// rounded once into the extended format: the significand to 64 bits, or a denormal to its
// place on the 2^-16445 grid; beyond the largest finite value, an infinity. Inexact when
// anything was dropped, underflow when that happened to a result with exponent field 0,
// overflow with the infinity.
inline Result round_and_pack(bool negative, long exponent, Wide m) {
  const int lead = leading_zeros(m);
  m <<= lead;
  long field = exponent - lead + extended_bias;
  if (field <= 0) {  // a denormal: the significand at the scale of field 1
    m = shift_right_jamming(m, 1 - field);
    field = 0;
  }
  std::uint64_t significand = static_cast<std::uint64_t>(m >> 64);
  const auto dropped = static_cast<std::uint64_t>(m);
  if (rounds_up(significand, dropped)) {
    ++significand;
    if (significand == 0) {  // carried out of the top: 2^64 is 2^63 one field up
      significand = extended_integer_bit;
      ++field;
    } else if (field == 0 && (significand & extended_integer_bit) != 0) {
      field = 1;  // a denormal rounded up to the smallest normal value
    }
  }
  if (field > extended_field_max) {
    return {signed_infinity(negative), static_cast<std::uint16_t>(overflow | inexact)};
  }
  std::uint16_t flags = 0;
  if (dropped != 0) {
    flags |= inexact;
    if (field == 0) flags |= underflow;
  }
  const ExtendedBits bits{significand, static_cast<std::uint16_t>(field)};
  return {with_sign(bits, negative), flags};
}

// An exact finite value as its canonical encoding (a denormal as a denormal).
inline ExtendedBits canonical(ExtendedBits x) {
  if (kind_of(x) == Kind::zero) return x;
  const Unpacked u = unpack(x);
  return round_and_pack(u.negative, u.exponent, Wide{u.significand} << 64).value;
}

constexpr bool is_nan_kind(Kind k) {
  return k == Kind::quiet_nan || k == Kind::signalling_nan || k == Kind::unsupported;
}

constexpr ExtendedBits quieted(ExtendedBits x) {
  x.significand |= 0x4000000000000000;
  return x;
}

inline constexpr Result invalid_result{indefinite, invalid};

// The answer to an operation with a NaN operand, if there is one: an unsupported encoding
// gives the default NaN, a signalling NaN raises invalid, and the result is the quiet form of
// the NaN with the larger significand (the first operand's on a tie).
struct NanAnswer {
  bool answered;
  Result result;
};
constexpr NanAnswer nan_answer(ExtendedBits a, Kind ka) {
  if (!is_nan_kind(ka)) return {false, {}};
  if (ka == Kind::unsupported) return {true, invalid_result};
  return {true, {quieted(a), ka == Kind::signalling_nan ? invalid : std::uint16_t{0}}};
}
constexpr NanAnswer nan_answer(ExtendedBits a, Kind ka, ExtendedBits b, Kind kb) {
  if (ka == Kind::unsupported || kb == Kind::unsupported) return {true, invalid_result};
  const bool a_nan = is_nan_kind(ka);
  const bool b_nan = is_nan_kind(kb);
  if (!a_nan && !b_nan) return {false, {}};
  const bool signalling = ka == Kind::signalling_nan || kb == Kind::signalling_nan;
  const bool b_chosen = !a_nan || (b_nan && quieted(b).significand > quieted(a).significand);
  return {true, {quieted(b_chosen ? b : a), signalling ? invalid : std::uint16_t{0}}};
}

constexpr std::uint16_t denormal_flag(Kind ka, Kind kb = Kind::zero) {
  return (ka == Kind::denormal || kb == Kind::denormal) ? denormal : 0;
}

}  // namespace quillmere::platform::soft
