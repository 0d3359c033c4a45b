// The pieces of the math functions behind runtime/math.h: the frame with its operand
// classes, error kinds and handler tables, the constants, and the methods, which the tests
// call on their own.
//
// Loading a different control word costs more than the rest of a call (about 60 ns per
// FLDCW on the unit measured; loading the word already in force costs next to nothing), so
// the frame loads the function's settings only where they can change what the unit does: always for another precision or rounding or an unmasked
// underflow or inexact; for the overflow mask only in the functions whose computation can
// overflow (exp and pow); never for the infinity bit alone, which the unit ignores. Under
// the program's settings sin, cos, tan, atan and log thus run on the caller's word, which
// computes exactly as the function's would.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "runtime/math.h"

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

// ---- The frame ----

enum class OperandClass : std::uint8_t {
  normal = 0,    // finite, non-zero, normalised
  zero = 1,      // +-0 and every value with exponent field 0 (denormals, pseudo-denormals)
  nan = 2,       // NaNs, the encodings the unit does not support, a missing operand
  infinity = 3,  // +-inf
};

struct ClassifiedOperand {
  OperandClass operand_class;
  bool negative;  // the sign bit, for every class
};

// The class and sign of *operand; a missing operand (nullptr) is a nan.
ClassifiedOperand classify_operand(const long double* operand);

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

// One call in progress: what the handler reads and where it leaves its error kind.
struct MathCall {
  long double operand[2];
  ClassifiedOperand classified[2];
  MathError error;
  std::uint16_t caller_control_word;  // the caller's settings, restored on return
  bool settings_loaded;               // whether the function's word was loaded over it
};

// Answers one class (or class pair) of operands; returns the result.
using MathHandler = long double (*)(MathCall& call);

// A name as a length byte followed by its characters.
struct CountedName {
  std::uint8_t length;
  char text[7];

  constexpr std::string_view view() const { return {text, length}; }
};

// One read-only record per function. One operand: 4 handlers by its class, in the order
// normal, zero, nan, infinity. Two operands: 16, by 4 * class of the first + class of the
// second.
struct MathFunctionEntry {
  CountedName name;
  std::uint8_t operand_count;
  const MathHandler* handlers;
  bool can_overflow;  // whether a handler's arithmetic can leave the extended range
};

extern const MathFunctionEntry sin_entry;
extern const MathFunctionEntry cos_entry;
extern const MathFunctionEntry tan_entry;
extern const MathFunctionEntry atan_entry;
extern const MathFunctionEntry log_entry;
extern const MathFunctionEntry exp_entry;
extern const MathFunctionEntry pow_entry;

// Runs `entry` on its operand(s) as described at the top of this file.
long double math_frame(const MathFunctionEntry& entry, long double operand);
long double math_frame(const MathFunctionEntry& entry, long double first_operand,
                       long double second_operand);

// Lets the call finish, or ends the program, by the error kind and the caller's masks:
// domain needs invalid masked, pole and overflow need overflow masked, total_loss always
// ends it (domain, pole, total_loss: error 5; overflow: error 6).
void check_math_error(MathError error, std::uint16_t caller_control_word);

// ---- The methods; each expects the function's settings to be in force ----

// P : Q = cos a : sin a, each with its sign, for a = |x| > 0.
struct OctantPair {
  long double p;
  long double q;
};

// Reduces a > 0 by quarter_pi to its octant and arranges the partial tangent into P : Q.
// Sets partial_loss for 2^27 < a <= 2^31; for a > 2^31 sets total_loss and the pair means
// nothing.
OctantPair octant_pair(long double a, MathError& error);

// 2^t. |t| >= scale_limit: +0 for t < 0, +inf with overflow for t > 0.
long double power_of_two(long double t, MathError& error);

// Whether a normal `exponent` is a whole number below 2^64 in magnitude, and if so whether
// it is odd.
struct WholeNumber {
  bool whole;
  bool odd;
};
WholeNumber whole_number_test(long double exponent);

}  // namespace quillmere
