// The floating-point unit's settings: FloatControl, its encoding in the x87 control word,
// the program's own settings and the settings inside a math function.
#pragma once

#include <cstdint>

#include "platform/unit_words.h"

namespace quillmere {

// The control word's rounding codes, in their order there.
enum class Rounding : std::uint8_t {
  nearest = 0,  // ties to even
  down = 1,
  up = 2,
  toward_zero = 3,
};

// Bit 12 of the control word. It is carried and restored like every other setting; units
// since the 387 always work affinely. The math functions read it (their infinity cases).
enum class InfinityMode : std::uint8_t {
  projective = 0,  // one unsigned infinity
  affine = 1,      // +inf and -inf distinct
};

// true: the exception is masked (default result, sticky flag); false: it traps.
struct ExceptionMasks {
  bool invalid = true;
  bool denormal = true;
  bool zero_divide = true;
  bool overflow = true;
  bool underflow = true;
  bool inexact = true;

  constexpr bool operator==(const ExceptionMasks&) const = default;
};

struct FloatControl {
  // Significand width of every result: 24, 53 or 64 bits. 0 stands for the control word's
  // reserved precision code 01, which nothing in the program installs.
  int precision = 64;
  Rounding rounding = Rounding::nearest;
  InfinityMode infinity_mode = InfinityMode::affine;
  ExceptionMasks masks;

  constexpr bool operator==(const FloatControl&) const = default;
};

// The control word that holds `control`, with the reserved bit 6 set as the unit reads it
// back.
constexpr std::uint16_t to_control_word(const FloatControl& control) {
  std::uint16_t word = platform::control_reserved_one;
  const ExceptionMasks& m = control.masks;
  if (m.invalid) word |= platform::exception_invalid;
  if (m.denormal) word |= platform::exception_denormal;
  if (m.zero_divide) word |= platform::exception_zero_divide;
  if (m.overflow) word |= platform::exception_overflow;
  if (m.underflow) word |= platform::exception_underflow;
  if (m.inexact) word |= platform::exception_inexact;
  const std::uint16_t precision_code = control.precision == 24   ? 0
                                       : control.precision == 53 ? 2
                                       : control.precision == 64 ? 3
                                                                 : 1;
  word |= static_cast<std::uint16_t>(precision_code << 8);
  word |= static_cast<std::uint16_t>(static_cast<unsigned>(control.rounding) << 10);
  if (control.infinity_mode == InfinityMode::affine) word |= platform::control_infinity_affine;
  return word;
}

// The settings that control word `word` holds; its reserved bits play no part.
constexpr FloatControl from_control_word(std::uint16_t word) {
  constexpr int precision_of_code[4] = {24, 0, 53, 64};
  FloatControl control;
  control.masks.invalid = (word & platform::exception_invalid) != 0;
  control.masks.denormal = (word & platform::exception_denormal) != 0;
  control.masks.zero_divide = (word & platform::exception_zero_divide) != 0;
  control.masks.overflow = (word & platform::exception_overflow) != 0;
  control.masks.underflow = (word & platform::exception_underflow) != 0;
  control.masks.inexact = (word & platform::exception_inexact) != 0;
  control.precision = precision_of_code[(word >> 8) & 3];
  control.rounding = static_cast<Rounding>((word >> 10) & 3);
  control.infinity_mode =
      (word & platform::control_infinity_affine) ? InfinityMode::affine : InfinityMode::projective;
  return control;
}

// The settings of the whole program: 64 bits, to nearest, affine; invalid operation,
// division by zero and overflow trap; denormal operand, underflow and inexact are masked.
inline constexpr FloatControl program_float_control{
    64,
    Rounding::nearest,
    InfinityMode::affine,
    {.invalid = false,
     .denormal = true,
     .zero_divide = false,
     .overflow = false,
     .underflow = true,
     .inexact = true},
};
inline constexpr std::uint16_t program_control_word = 0x1372;
static_assert(to_control_word(program_float_control) == program_control_word);

// The settings inside a math function, from its caller's: 64 bits, to nearest, affine; the
// caller's masks, with overflow, underflow and inexact masked in addition. Invalid
// operation, division by zero and denormal operand stay as the caller has them.
constexpr FloatControl function_float_control(const FloatControl& caller) {
  FloatControl control = caller;
  control.precision = 64;
  control.rounding = Rounding::nearest;
  control.infinity_mode = InfinityMode::affine;
  control.masks.overflow = true;
  control.masks.underflow = true;
  control.masks.inexact = true;
  return control;
}

// function_float_control on the control word itself, for the math frame's entry: replaces
// the precision, rounding and infinity fields and sets three masks, keeping every other bit.
constexpr std::uint16_t function_control_word(std::uint16_t caller_word) {
  constexpr std::uint16_t replaced = platform::control_precision_field |
                                     platform::control_rounding_field |
                                     platform::control_infinity_affine;
  constexpr std::uint16_t installed = platform::control_precision_field |  // 64 bits
                                      platform::control_infinity_affine |  // rounding 00
                                      platform::exception_overflow | platform::exception_underflow |
                                      platform::exception_inexact;
  return static_cast<std::uint16_t>((caller_word & ~replaced) | installed);
}
static_assert(function_control_word(program_control_word) ==
              to_control_word(function_float_control(program_float_control)));

// The settings in force now.
FloatControl current_float_control();

// Resets the unit (empty register stack, no exception flags) and installs
// program_float_control. Called by main before the program's own code, and by the error
// report before it prints.
void install_program_float_control();

}  // namespace quillmere
