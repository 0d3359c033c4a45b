#include "runtime/math.h"

#include "platform/x87.h"
#include "runtime/errors.h"
#include "runtime/extended_format.h"
#include "runtime/float_control.h"
#include "runtime/math_internal.h"

namespace quillmere {
namespace {

// Under a caller's projective mode an infinite operand has no sign to go by.
bool caller_is_projective(const MathCall& call) {
  return (call.caller_control_word & platform::control_infinity_affine) == 0;
}

long double first(const MathCall& call) {
  return call.operand[0];
}
long double second(const MathCall& call) {
  return call.operand[1];
}
bool first_negative(const MathCall& call) {
  return call.classified[0].negative;
}
bool second_negative(const MathCall& call) {
  return call.classified[1].negative;
}

long double with_error(MathCall& call, MathError error, long double result) {
  call.error = error;
  return result;
}

// ---- Cells shared by several tables ----

long double the_operand(MathCall& call) {
  return first(call);
}
long double the_operand_domain(MathCall& call) {
  return with_error(call, MathError::domain, first(call));
}
long double the_exponent_domain(MathCall& call) {
  return with_error(call, MathError::domain, second(call));
}
long double one(MathCall&) {
  return 1.0L;
}
long double nan_domain(MathCall& call) {
  return with_error(call, MathError::domain, default_nan);
}
long double nan_pole(MathCall& call) {
  return with_error(call, MathError::pole, default_nan);
}
long double nan_total_loss(MathCall& call) {
  return with_error(call, MathError::total_loss, default_nan);
}

// ---- The normal cells: the methods ----

long double sin_normal(MathCall& call) {
  return sin_method(first(call), first_negative(call), call.error);
}
long double cos_normal(MathCall& call) {
  return cos_method(first(call), first_negative(call), call.error);
}
long double tan_normal(MathCall& call) {
  return tan_method(first(call), first_negative(call), call.error);
}
long double atan_normal(MathCall& call) {
  return atan_method(first(call), first_negative(call));
}
long double log_normal(MathCall& call) {
  return log_method(first(call), first_negative(call), call.error);
}
long double exp_normal(MathCall& call) {
  return exp_method(first(call), call.error);
}
long double pow_normal_normal(MathCall& call) {
  return pow_method(first(call), first_negative(call), second(call), call.error);
}

// ---- The other cells ----

long double atan_infinity(MathCall& call) {
  if (caller_is_projective(call)) return nan_domain(call);
  return first_negative(call) ? -half_pi : half_pi;
}

// ---- log ----

long double log_infinity(MathCall& call) {
  if (caller_is_projective(call) || first_negative(call)) return nan_domain(call);
  return with_error(call, MathError::overflow, positive_infinity);
}

// ---- exp ----

long double exp_infinity(MathCall& call) {
  if (caller_is_projective(call)) return nan_domain(call);
  if (first_negative(call)) return 0.0L;
  return with_error(call, MathError::overflow, positive_infinity);
}

// ---- pow: base in the first operand, exponent in the second ----

// The cells of a normal or infinite base with an infinite operand: a negative base has no
// such power, and a positive one follows the exponent's sign alone, on either side of 1.
long double pow_by_exponent_sign(MathCall& call) {
  if (caller_is_projective(call) || first_negative(call)) return nan_domain(call);
  if (second_negative(call)) return 0.0L;
  return with_error(call, MathError::overflow, positive_infinity);
}

// The sign of a zero base plays no part.
long double pow_zero_normal(MathCall& call) {
  if (second_negative(call)) return with_error(call, MathError::pole, positive_infinity);
  return 0.0L;
}

long double pow_zero_infinity(MathCall& call) {
  if (caller_is_projective(call)) return nan_domain(call);
  if (second_negative(call)) return with_error(call, MathError::pole, positive_infinity);
  return 0.0L;
}

long double pow_nan_nan(MathCall& call) {
  return with_error(call, MathError::domain, first(call) + second(call));
}

long double pow_nan_infinity(MathCall& call) {
  if (caller_is_projective(call)) return nan_domain(call);
  return the_operand_domain(call);
}

long double pow_infinity_nan(MathCall& call) {
  if (caller_is_projective(call)) return nan_domain(call);
  return the_exponent_domain(call);
}

// ---- Handler tables: one-operand order normal, zero, nan, infinity ----

constexpr MathHandler sin_handlers[4] = {sin_normal, the_operand, the_operand_domain,
                                         nan_total_loss};
constexpr MathHandler cos_handlers[4] = {cos_normal, one, the_operand_domain, nan_total_loss};
constexpr MathHandler tan_handlers[4] = {tan_normal, the_operand, the_operand_domain,
                                         nan_total_loss};
constexpr MathHandler atan_handlers[4] = {atan_normal, the_operand, the_operand_domain,
                                          atan_infinity};
constexpr MathHandler log_handlers[4] = {log_normal, nan_pole, the_operand_domain, log_infinity};
constexpr MathHandler exp_handlers[4] = {exp_normal, one, the_operand_domain, exp_infinity};

// Rows: base normal, zero, nan, infinity; columns: exponent in the same order.
// clang-format off
constexpr MathHandler pow_handlers[16] = {
    pow_normal_normal,    one,                the_exponent_domain, pow_by_exponent_sign,
    pow_zero_normal,      one,                the_exponent_domain, pow_zero_infinity,
    the_operand_domain,   the_operand_domain, pow_nan_nan,         pow_nan_infinity,
    pow_by_exponent_sign, nan_domain,         pow_infinity_nan,    pow_by_exponent_sign,
};
// clang-format on

constexpr CountedName counted(std::string_view name) {
  CountedName counted_name{static_cast<std::uint8_t>(name.size()), {}};
  for (std::size_t i = 0; i < name.size(); ++i) counted_name.text[i] = name[i];
  return counted_name;
}

// Step 1 of the frame: saves the caller's settings and installs the function's, where
// they differ in anything the unit would act on in this function. A load that changes an
// exception mask costs about 60 ns a pair with x87 work in flight, more than the rest of a
// call, and the caller's word computes the same wherever it differs in nothing else: never
// for the infinity bit alone, which the unit ignores, and for the overflow mask only in the
// functions whose computation can overflow (exp and pow). Under the program's settings
// sin, cos, tan, atan and log thus run on the caller's word.
MathCall begin_call(const MathFunctionEntry& entry) {
  MathCall call;
  call.caller_control_word = platform::fnstcw();
  call.error = MathError::none;
  call.settings_loaded = !computes_as_function_word(call.caller_control_word, !entry.can_overflow);
  if (call.settings_loaded) platform::fldcw(function_control_word(call.caller_control_word));
  return call;
}

// Steps 4 and 5: the error check, the flags cleared, the caller's settings back.
long double finish_call(MathCall& call, long double result) {
  // An exception that the function's settings leave unmasked (invalid operation, division
  // by zero, denormal operand: as the caller has them) only becomes pending at the
  // instruction that raises it, and traps at the next waiting one. The handler's last
  // instruction has none behind it, and FNCLEX does not wait: it would discard the
  // exception unreported, with the result never delivered and the pop never made (tan of
  // half_pi divides 1 by -0). Wait here, so that it traps inside this call.
  platform::fwait();
  if (call.error != MathError::none) check_math_error(call.error, call.caller_control_word);
  platform::fnclex();
  if (call.settings_loaded) platform::fldcw(call.caller_control_word);
  return result;
}

}  // namespace

// Which functions can overflow: exp and pow, in x * log2 e or y * log2 x and in the final
// scaling. The others cannot: the squares and quotients of sin and cos stay within 2; tan's
// divisor is 1 or tan t with t a multiple of 2^-64 (t = 0 is a division by zero under any
// overflow mask); atan stays within pi/2 and log within 11357 in magnitude.
const MathFunctionEntry sin_entry{counted("sin"), 1, sin_handlers, false};
const MathFunctionEntry cos_entry{counted("cos"), 1, cos_handlers, false};
const MathFunctionEntry tan_entry{counted("tan"), 1, tan_handlers, false};
const MathFunctionEntry atan_entry{counted("atan"), 1, atan_handlers, false};
const MathFunctionEntry log_entry{counted("log"), 1, log_handlers, false};
const MathFunctionEntry exp_entry{counted("exp"), 1, exp_handlers, true};
const MathFunctionEntry pow_entry{counted("pow"), 2, pow_handlers, true};

ClassifiedOperand classify_operand(const long double* operand) {
  if (operand == nullptr) return {OperandClass::nan, false};
  const ExtendedBits bits = extended_bits_of(operand);
  const bool negative = bits.negative();
  const std::uint16_t exponent_field = bits.exponent_field();
  if (exponent_field == 0) return {OperandClass::zero, negative};
  if (exponent_field == extended_exponent_special) {
    // The integer bit alone is an infinity; with it set and more bits, a NaN; without it
    // (pseudo-infinity, pseudo-NaN) an encoding the unit does not support.
    return {bits.significand == extended_integer_bit ? OperandClass::infinity : OperandClass::nan,
            negative};
  }
  // A clear integer bit here is an unnormal, which the unit does not support either.
  return {(bits.significand & extended_integer_bit) ? OperandClass::normal : OperandClass::nan,
          negative};
}

// The caller's settings are saved as its control word and put back bit for bit; the
// function's are derived from that word. Both frames below are the same steps.
long double math_frame(const MathFunctionEntry& entry, long double operand) {
  MathCall call = begin_call(entry);
  call.operand[0] = operand;
  call.classified[0] = classify_operand(&call.operand[0]);
  const auto index = static_cast<unsigned>(call.classified[0].operand_class);
  const long double result = entry.handlers[index](call);
  return finish_call(call, result);
}

long double math_frame(const MathFunctionEntry& entry, long double first_operand,
                       long double second_operand) {
  MathCall call = begin_call(entry);
  call.operand[0] = first_operand;
  call.operand[1] = second_operand;
  call.classified[0] = classify_operand(&call.operand[0]);
  call.classified[1] = classify_operand(&call.operand[1]);
  const auto index = 4 * static_cast<unsigned>(call.classified[0].operand_class) +
                     static_cast<unsigned>(call.classified[1].operand_class);
  const long double result = entry.handlers[index](call);
  return finish_call(call, result);
}

void check_math_error(MathError error, std::uint16_t caller_control_word) {
  const bool invalid_masked = (caller_control_word & platform::exception_invalid) != 0;
  const bool overflow_masked = (caller_control_word & platform::exception_overflow) != 0;
  switch (error) {
    case MathError::none:
    case MathError::partial_loss:
    case MathError::underflow:
      return;
    case MathError::domain:
      if (invalid_masked) return;
      raise_error(error_illegal_function_call);
    case MathError::pole:
      if (overflow_masked) return;
      raise_error(error_illegal_function_call);
    case MathError::overflow:
      if (overflow_masked) return;
      raise_error(error_overflow);
    case MathError::total_loss:
      raise_error(error_illegal_function_call);
  }
}

// The public functions: the inline ones, compiled once.
long double sin(long double x) {
  return inline_math::sin(x);
}
long double cos(long double x) {
  return inline_math::cos(x);
}
long double tan(long double x) {
  return inline_math::tan(x);
}
long double atan(long double x) {
  return inline_math::atan(x);
}
long double log(long double x) {
  return inline_math::log(x);
}
long double exp(long double x) {
  return inline_math::exp(x);
}
long double pow(long double base, long double exponent) {
  return inline_math::pow(base, exponent);
}
Comparison compare_reals(long double a, long double b) {
  return inline_math::compare_reals(a, b);
}

void unordered_comparison() {
  raise_error(error_overflow);
}

}  // namespace quillmere
