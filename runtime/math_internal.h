// The whole frame of the math functions behind runtime/math.h and runtime/math_inline.h:
// the operand classes, the call record and the handler tables, and the error check, which
// the tests call on their own.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/math_inline.h"

namespace quillmere {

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

// The class and sign of an operand's encoding.
ClassifiedOperand classify_bits(ExtendedBits bits);
// The class and sign of *operand; a missing operand (nullptr) is a nan.
ClassifiedOperand classify_operand(const long double* operand);

// One call in progress on Unit: what the handler reads and where it leaves its error kind.
template <class Unit>
struct MathCallOf {
  typename Unit::Real operand[2];
  ClassifiedOperand classified[2];
  MathError error;
  std::uint16_t caller_control_word;  // the caller's settings, restored on return
  bool settings_loaded;               // whether the function's word was loaded over it
};

// Answers one class (or class pair) of operands; returns the result.
template <class Unit>
using MathHandlerOf = typename Unit::Real (*)(MathCallOf<Unit>& call);

// The functions, each with its handler table per unit (runtime/math.cpp).
enum class MathFunction : std::uint8_t { sin, cos, tan, atan, log, exp, pow };

// A name as a length byte followed by its characters.
struct CountedName {
  std::uint8_t length;
  char text[7];

  constexpr std::string_view view() const { return {text, length}; }
};

// One read-only record per function. Its handlers (runtime/math.cpp), one table per unit:
// one operand, 4 handlers by its class, in the order normal, zero, nan, infinity; two
// operands, 16, by 4 * class of the first + class of the second.
struct MathFunctionEntry {
  CountedName name;
  std::uint8_t operand_count;
  MathFunction function;
  bool can_overflow;  // whether a handler's arithmetic can leave the extended range
};

// Lets the call finish, or ends the program, by the error kind and the caller's masks:
// domain needs invalid masked, pole and overflow need overflow masked, total_loss always
// ends it (domain, pole, total_loss: error 5; overflow: error 6).
void check_math_error(MathError error, std::uint16_t caller_control_word);

}  // namespace quillmere
