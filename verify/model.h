// A software extended unit: the x87 primitives that the math methods and the phases use,
// each correctly rounded to nearest (ties to even) in the 80-bit extended format, computed
// with GNU MPFR.
//
// Values cross in and out as bit patterns (ExtendedBits, and the raw bits of a double or a
// single), never as long double: nothing here executes an x87 instruction, so the model is
// right even where the unit itself is emulated. The exponent range is the unit's, 2^-16382
// to just below 2^16384, with denormals down to 2^-16445 rounded once, as the unit rounds
// them when underflow is masked.
//
// Every primitive returns its result, the way it was rounded (the exact value lies below,
// at or above the result) and the exceptions it raised, in the bit positions of the unit's
// status word. What an unmasked exception does is the caller's affair.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/extended_format.h"

namespace quillmere::model {

// Exception bits, as in the unit's status word and control word.
inline constexpr std::uint16_t invalid = 0x0001;
inline constexpr std::uint16_t denormal = 0x0002;
inline constexpr std::uint16_t zero_divide = 0x0004;
inline constexpr std::uint16_t overflow = 0x0008;
inline constexpr std::uint16_t underflow = 0x0010;
inline constexpr std::uint16_t inexact = 0x0020;

// Where the exact value lies relative to the rounded result.
enum class Rounded : std::int8_t { down = -1, exact = 0, up = 1 };  // down: result below exact

struct Result {
  ExtendedBits value;
  Rounded rounded = Rounded::exact;
  std::uint16_t exceptions = 0;
};

// ---- Constants and encodings ----

inline constexpr ExtendedBits positive_zero{0, 0x0000};
inline constexpr ExtendedBits one{extended_integer_bit, 0x3FFF};
inline constexpr ExtendedBits indefinite{0xC000000000000000, 0xFFFF};  // the default NaN
inline constexpr ExtendedBits positive_infinity_bits{extended_integer_bit, 0x7FFF};

// What the unit makes of an encoding.
enum class Kind : std::uint8_t { zero, denormal, normal, infinity, quiet_nan, signalling_nan,
                                 unsupported };
Kind kind_of(ExtendedBits x);

// ---- Arithmetic (FADD, FSUB, FMUL, FDIV, FSQRT, FCHS) ----

Result add(ExtendedBits a, ExtendedBits b);
Result subtract(ExtendedBits a, ExtendedBits b);  // a - b
Result multiply(ExtendedBits a, ExtendedBits b);
Result divide(ExtendedBits a, ExtendedBits b);  // a / b
Result square_root(ExtendedBits a);
Result negate(ExtendedBits a);  // the sign bit flipped; exact for every encoding

// ---- The unit's other primitives ----

// FPREM: a - q * b, q = a / b truncated toward zero, exact. Completes when the exponents
// differ by less than 64; otherwise one partial step reduces the difference as the unit
// does (see model.cpp) and `complete` is false.
struct RemainderResult {
  Result remainder;
  unsigned quotient_bits;  // q's low three bits, when complete
  bool complete;
};
RemainderResult partial_remainder(ExtendedBits a, ExtendedBits b);

Result round_to_integer(ExtendedBits a);       // FRNDINT, to nearest, ties to even
Result scale(ExtendedBits a, ExtendedBits n);  // FSCALE: a * 2^trunc(n)
Result two_to_x_minus_one(ExtendedBits a);     // F2XM1: 2^a - 1, for -1 <= a <= 1
Result y_log2_x(ExtendedBits y, ExtendedBits x);        // FYL2X: y * log2(x), one rounding
Result partial_arctangent(ExtendedBits y, ExtendedBits x);  // FPATAN: the angle of (x, y)

// FPTAN: tan(a) for |a| < 2^63 (and 1.0, which the unit pushes over it); otherwise the
// operand is left as it was and `complete` is false.
struct TangentResult {
  Result tangent;
  bool complete;
};
TangentResult partial_tangent(ExtendedBits a);

// FLDLN2, FLDL2E: the built-in constants, rounded to nearest.
Result ln_2();
Result log2_e();

// ---- Loads and stores ----

Result load_double(std::uint64_t bits);  // FLD m64: exact; a signalling NaN made quiet
Result load_single(std::uint32_t bits);  // FLD m32

// FST m64 / FST m32: the value rounded to the narrower format, its denormals included; a
// value beyond its range becomes an infinity with overflow (or traps, if unmasked).
struct DoubleResult {
  std::uint64_t bits;
  Rounded rounded;
  std::uint16_t exceptions;
};
struct SingleResult {
  std::uint32_t bits;
  Rounded rounded;
  std::uint16_t exceptions;
};
DoubleResult store_double(ExtendedBits a);
SingleResult store_single(ExtendedBits a);

// ---- Comparisons ----

enum class Order : std::uint8_t { below, equal, above, unordered };
struct CompareResult {
  Order order;
  std::uint16_t exceptions;
};
// An ordered comparison (FCOMPP, FCOMI) raises invalid for every NaN; a quiet one (FUCOMI)
// only for a signalling NaN or an unsupported encoding.
CompareResult compare(ExtendedBits a, ExtendedBits b, bool ordered);

// ---- Distances in the format ----

// The extended values in order, as integers: consecutive values differ by 1, +0 and -0 are
// both 0, the infinities are one step beyond the largest finite values. Not for NaNs.
__int128 extended_ordinal(ExtendedBits x);
// The same for doubles.
std::int64_t double_ordinal(std::uint64_t bits);

// The value as a decimal with 21 significant digits, e.g. "7.85398163397448309616e-1",
// "inf", "-nan"; for reports.
std::string decimal_text(ExtendedBits x);

}  // namespace quillmere::model
