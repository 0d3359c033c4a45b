// The software extended unit's primitives, one kernel each, on the 80-bit extended format
// as bit patterns: every result correctly rounded to nearest (ties to even), denormals
// rounded once, overflow to an infinity, with the exceptions the primitive raised in the
// bit positions of the unit's status word. What an unmasked exception does is the unit's
// affair (platform/soft/soft_unit.h), not the kernel's.
//
// The arithmetic, the partial remainder, the rounding to a whole number, the scaling, the
// loads, stores and comparisons are integer arithmetic on the 64-bit significand
// (soft_arithmetic.cpp, soft_conversions.cpp). The transcendental primitives call GNU MPFR
// (soft_transcendental.cpp). Each kernel is a plain function with this signature, so that
// one of them can be given another implementation without touching the rest.
#pragma once

#include <cstdint>

#include "platform/extended_format.h"

namespace quillmere::platform::soft {

// Exception bits, as in the unit's status and control words.
inline constexpr std::uint16_t invalid = 0x0001;
inline constexpr std::uint16_t denormal = 0x0002;
inline constexpr std::uint16_t zero_divide = 0x0004;
inline constexpr std::uint16_t overflow = 0x0008;
inline constexpr std::uint16_t underflow = 0x0010;
inline constexpr std::uint16_t inexact = 0x0020;
inline constexpr std::uint16_t all_exceptions = 0x003F;

inline constexpr ExtendedBits positive_zero{0, 0x0000};
inline constexpr ExtendedBits one{extended_integer_bit, 0x3FFF};
inline constexpr ExtendedBits indefinite{0xC000000000000000, 0xFFFF};  // the default NaN
inline constexpr ExtendedBits positive_infinity{extended_integer_bit, 0x7FFF};

struct Result {
  ExtendedBits value;
  std::uint16_t exceptions = 0;
};

// What the unit makes of an encoding.
enum class Kind : std::uint8_t { zero, denormal, normal, infinity, quiet_nan, signalling_nan,
                                 unsupported };
constexpr Kind kind_of(ExtendedBits x) {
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

// ---- Arithmetic (FADD, FSUB, FMUL, FDIV, FSQRT) ----

Result add(ExtendedBits a, ExtendedBits b);
Result subtract(ExtendedBits a, ExtendedBits b);  // a - b
Result multiply(ExtendedBits a, ExtendedBits b);
Result divide(ExtendedBits a, ExtendedBits b);  // a / b
Result square_root(ExtendedBits a);

// ---- Reductions and scaling (FPREM, FRNDINT, FSCALE) ----

// a - q * b, q = a / b truncated toward zero, exact. One step completes when the exponents
// differ by less than 64; a larger difference is brought down to 32-63 and `complete` is
// false.
struct Remainder {
  Result remainder;
  unsigned quotient_bits;  // q's low three bits, when complete
  bool complete;
};
Remainder partial_remainder(ExtendedBits a, ExtendedBits b);

Result round_to_integer(ExtendedBits a);       // to nearest, ties to even
Result scale(ExtendedBits a, ExtendedBits n);  // a * 2^trunc(n)

// ---- Transcendental primitives (FPTAN, FPATAN, FYL2X, F2XM1) and constants ----

// tan(a) for |a| < 2^63; beyond, the operand unchanged and `complete` false.
struct Tangent {
  Result tangent;
  bool complete;
};
Tangent partial_tangent(ExtendedBits a);
Result partial_arctangent(ExtendedBits y, ExtendedBits x);  // the angle of (x, y)
Result y_log2_x(ExtendedBits y, ExtendedBits x);            // one rounding
Result two_to_x_minus_one(ExtendedBits a);

// FLDLN2, FLDL2E, rounded to nearest: their encodings, and inexact.
inline constexpr Result ln_2{{0xB17217F7D1CF79AC, 0x3FFE}, inexact};
inline constexpr Result log2_e{{0xB8AA3B295C17F0BC, 0x3FFF}, inexact};

// ---- Loads and stores (FLD m64, FLD m32, FST m64, FST m32) ----

Result load_double(std::uint64_t bits);  // exact; a signalling NaN made quiet, invalid
Result load_single(std::uint32_t bits);

struct DoubleResult {
  std::uint64_t bits;
  std::uint16_t exceptions;
};
struct SingleResult {
  std::uint32_t bits;
  std::uint16_t exceptions;
};
DoubleResult store_double(ExtendedBits a);
SingleResult store_single(ExtendedBits a);

// ---- Comparisons (FCOMPP, FCOMI: ordered; FUCOMI: quiet) ----

enum class Order : std::uint8_t { below, equal, above, unordered };
struct Comparison {
  Order order;
  std::uint16_t exceptions;
};
// An ordered comparison raises invalid for every NaN; a quiet one only for a signalling NaN
// or an unsupported encoding.
Comparison compare(ExtendedBits a, ExtendedBits b, bool ordered);

}  // namespace quillmere::platform::soft
