#include "runtime/math.h"

#include "platform/unit_words.h"
#include "runtime/errors.h"
#include "runtime/extended_format.h"
#include "runtime/float_control.h"
#include "runtime/math_internal.h"

namespace quillmere {
namespace {

// The whole frame on a unit: its handlers, their tables, and the steps around them.
template <class Unit>
struct Frame {
  using Real = typename Unit::Real;
  using Call = MathCallOf<Unit>;
  using Handler = MathHandlerOf<Unit>;

  // Under a caller's projective mode an infinite operand has no sign to go by.
  static bool caller_is_projective(const Call& call) {
    return (call.caller_control_word & platform::control_infinity_affine) == 0;
  }

  static Real first(const Call& call) {
    return call.operand[0];
  }
  static Real second(const Call& call) {
    return call.operand[1];
  }
  static bool first_negative(const Call& call) {
    return call.classified[0].negative;
  }
  static bool second_negative(const Call& call) {
    return call.classified[1].negative;
  }

  static Real with_error(Call& call, MathError error, Real result) {
    call.error = error;
    return result;
  }

  // ---- Cells shared by several tables ----

  static Real the_operand(Call& call) {
    return first(call);
  }
  static Real the_operand_domain(Call& call) {
    return with_error(call, MathError::domain, first(call));
  }
  static Real the_exponent_domain(Call& call) {
    return with_error(call, MathError::domain, second(call));
  }
  static Real one(Call&) {
    return Unit::one;
  }
  static Real nan_domain(Call& call) {
    return with_error(call, MathError::domain, Unit::default_nan);
  }
  static Real nan_pole(Call& call) {
    return with_error(call, MathError::pole, Unit::default_nan);
  }
  static Real nan_total_loss(Call& call) {
    return with_error(call, MathError::total_loss, Unit::default_nan);
  }

  // ---- The normal cells: the methods ----

  static Real sin_normal(Call& call) {
    return sin_method<Unit>(first(call), first_negative(call), call.error);
  }
  static Real cos_normal(Call& call) {
    return cos_method<Unit>(first(call), first_negative(call), call.error);
  }
  static Real tan_normal(Call& call) {
    return tan_method<Unit>(first(call), first_negative(call), call.error);
  }
  static Real atan_normal(Call& call) {
    return atan_method<Unit>(first(call), first_negative(call));
  }
  static Real log_normal(Call& call) {
    return log_method<Unit>(first(call), first_negative(call), call.error);
  }
  static Real exp_normal(Call& call) {
    return exp_method<Unit>(first(call), call.error);
  }
  static Real pow_normal_normal(Call& call) {
    return pow_method<Unit>(first(call), first_negative(call), second(call), call.error);
  }

  // ---- The other cells ----

  static Real atan_infinity(Call& call) {
    if (caller_is_projective(call)) return nan_domain(call);
    return first_negative(call) ? -Unit::half_pi : Unit::half_pi;
  }

  // ---- log ----

  static Real log_infinity(Call& call) {
    if (caller_is_projective(call) || first_negative(call)) return nan_domain(call);
    return with_error(call, MathError::overflow, Unit::positive_infinity);
  }

  // ---- exp ----

  static Real exp_infinity(Call& call) {
    if (caller_is_projective(call)) return nan_domain(call);
    if (first_negative(call)) return Unit::zero;
    return with_error(call, MathError::overflow, Unit::positive_infinity);
  }

  // ---- pow: base in the first operand, exponent in the second ----

  // The cells of a normal or infinite base with an infinite operand: a negative base has no
  // such power, and a positive one follows the exponent's sign alone, on either side of 1.
  static Real pow_by_exponent_sign(Call& call) {
    if (caller_is_projective(call) || first_negative(call)) return nan_domain(call);
    if (second_negative(call)) return Unit::zero;
    return with_error(call, MathError::overflow, Unit::positive_infinity);
  }

  // The sign of a zero base plays no part.
  static Real pow_zero_normal(Call& call) {
    if (second_negative(call)) return with_error(call, MathError::pole, Unit::positive_infinity);
    return Unit::zero;
  }

  static Real pow_zero_infinity(Call& call) {
    if (caller_is_projective(call)) return nan_domain(call);
    if (second_negative(call)) return with_error(call, MathError::pole, Unit::positive_infinity);
    return Unit::zero;
  }

  static Real pow_nan_nan(Call& call) {
    return with_error(call, MathError::domain, first(call) + second(call));
  }

  static Real pow_nan_infinity(Call& call) {
    if (caller_is_projective(call)) return nan_domain(call);
    return the_operand_domain(call);
  }

  static Real pow_infinity_nan(Call& call) {
    if (caller_is_projective(call)) return nan_domain(call);
    return the_exponent_domain(call);
  }

  // ---- Handler tables: one-operand order normal, zero, nan, infinity ----

  static constexpr Handler sin_handlers[4] = {sin_normal, the_operand, the_operand_domain,
                                              nan_total_loss};
  static constexpr Handler cos_handlers[4] = {cos_normal, one, the_operand_domain,
                                              nan_total_loss};
  static constexpr Handler tan_handlers[4] = {tan_normal, the_operand, the_operand_domain,
                                              nan_total_loss};
  static constexpr Handler atan_handlers[4] = {atan_normal, the_operand, the_operand_domain,
                                               atan_infinity};
  static constexpr Handler log_handlers[4] = {log_normal, nan_pole, the_operand_domain,
                                              log_infinity};
  static constexpr Handler exp_handlers[4] = {exp_normal, one, the_operand_domain,
                                              exp_infinity};

  // Rows: base normal, zero, nan, infinity; columns: exponent in the same order.
  // clang-format off
  static constexpr Handler pow_handlers[16] = {
      pow_normal_normal,    one,                the_exponent_domain, pow_by_exponent_sign,
      pow_zero_normal,      one,                the_exponent_domain, pow_zero_infinity,
      the_operand_domain,   the_operand_domain, pow_nan_nan,         pow_nan_infinity,
      pow_by_exponent_sign, nan_domain,         pow_infinity_nan,    pow_by_exponent_sign,
  };
  // clang-format on

  // In the order of MathFunction.
  static constexpr const Handler* tables[] = {sin_handlers, cos_handlers, tan_handlers,
                                              atan_handlers, log_handlers, exp_handlers,
                                              pow_handlers};

  static const Handler* handlers(const MathFunctionEntry& entry) {
    return tables[static_cast<unsigned>(entry.function)];
  }

  // Step 1 of the frame: saves the caller's settings and installs the function's, where
  // they differ in anything the unit would act on in this function. A load that changes an
  // exception mask costs about 60 ns a pair with x87 work in flight, more than the rest of
  // a call, and the caller's word computes the same wherever it differs in nothing else:
  // never for the infinity bit alone, which the unit ignores, and for the overflow mask
  // only in the functions whose computation can overflow (exp and pow). Under the
  // program's settings sin, cos, tan, atan and log thus run on the caller's word.
  static Call begin_call(const MathFunctionEntry& entry) {
    Call call;
    call.caller_control_word = Unit::fnstcw();
    call.error = MathError::none;
    call.settings_loaded =
        !computes_as_function_word(call.caller_control_word, !entry.can_overflow);
    if (call.settings_loaded) Unit::fldcw(function_control_word(call.caller_control_word));
    return call;
  }

  // Steps 4 and 5: the error check, the flags cleared, the caller's settings back.
  static Real finish_call(Call& call, Real result) {
    // An exception that the function's settings leave unmasked (invalid operation,
    // division by zero, denormal operand: as the caller has them) only becomes pending at
    // the instruction that raises it, and traps at the next waiting one. The handler's last
    // instruction has none behind it, and FNCLEX does not wait: it would discard the
    // exception unreported, with the result never delivered and the pop never made (tan of
    // half_pi divides 1 by -0). Wait here, so that it traps inside this call.
    Unit::fwait();
    if (call.error != MathError::none) check_math_error(call.error, call.caller_control_word);
    Unit::fnclex();
    if (call.settings_loaded) Unit::fldcw(call.caller_control_word);
    return result;
  }

  // The caller's settings are saved as its control word and put back bit for bit; the
  // function's are derived from that word. Both frames below are the same steps.
  static Real frame(const MathFunctionEntry& entry, Real operand) {
    Call call = begin_call(entry);
    call.operand[0] = operand;
    call.classified[0] = classify_bits(Unit::bits(operand));
    const auto index = static_cast<unsigned>(call.classified[0].operand_class);
    const Real result = handlers(entry)[index](call);
    return finish_call(call, result);
  }

  static Real frame(const MathFunctionEntry& entry, Real first_operand, Real second_operand) {
    Call call = begin_call(entry);
    call.operand[0] = first_operand;
    call.operand[1] = second_operand;
    call.classified[0] = classify_bits(Unit::bits(first_operand));
    call.classified[1] = classify_bits(Unit::bits(second_operand));
    const auto index = 4 * static_cast<unsigned>(call.classified[0].operand_class) +
                       static_cast<unsigned>(call.classified[1].operand_class);
    const Real result = handlers(entry)[index](call);
    return finish_call(call, result);
  }
};

constexpr CountedName counted(std::string_view name) {
  CountedName counted_name{static_cast<std::uint8_t>(name.size()), {}};
  for (std::size_t i = 0; i < name.size(); ++i) counted_name.text[i] = name[i];
  return counted_name;
}

}  // namespace

// Which functions can overflow: exp and pow, in x * log2 e or y * log2 x and in the final
// scaling. The others cannot: the squares and quotients of sin and cos stay within 2; tan's
// divisor is 1 or tan t with t a multiple of 2^-64 (t = 0 is a division by zero under any
// overflow mask); atan stays within pi/2 and log within 11357 in magnitude.
const MathFunctionEntry sin_entry{counted("sin"), 1, MathFunction::sin, false};
const MathFunctionEntry cos_entry{counted("cos"), 1, MathFunction::cos, false};
const MathFunctionEntry tan_entry{counted("tan"), 1, MathFunction::tan, false};
const MathFunctionEntry atan_entry{counted("atan"), 1, MathFunction::atan, false};
const MathFunctionEntry log_entry{counted("log"), 1, MathFunction::log, false};
const MathFunctionEntry exp_entry{counted("exp"), 1, MathFunction::exp, true};
const MathFunctionEntry pow_entry{counted("pow"), 2, MathFunction::pow, true};

ClassifiedOperand classify_bits(ExtendedBits bits) {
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

ClassifiedOperand classify_operand(const long double* operand) {
  if (operand == nullptr) return {OperandClass::nan, false};
  return classify_bits(extended_bits_of(operand));
}

BenchmarkReal math_frame(const MathFunctionEntry& entry, BenchmarkReal operand) {
  return Frame<BenchmarkUnit>::frame(entry, operand);
}
BenchmarkReal math_frame(const MathFunctionEntry& entry, BenchmarkReal first_operand,
                         BenchmarkReal second_operand) {
  return Frame<BenchmarkUnit>::frame(entry, first_operand, second_operand);
}

template <class Instructions>
typename Instructions::Real UnitWithFrame<Instructions>::whole_frame(
    const MathFunctionEntry& entry, Real x) {
  return Frame<UnitWithFrame>::frame(entry, x);
}
template <class Instructions>
typename Instructions::Real UnitWithFrame<Instructions>::whole_frame(
    const MathFunctionEntry& entry, Real a, Real b) {
  return Frame<UnitWithFrame>::frame(entry, a, b);
}
template <class Instructions>
void UnitWithFrame<Instructions>::unordered_comparison() {
  quillmere::unordered_comparison();
}

// The software unit on every build; the benchmark's, where that is another.
template struct UnitWithFrame<platform::soft::SoftInstructions>;
#if QUILLMERE_UNIT_IS_PROCESSORS
template struct UnitWithFrame<platform::BenchmarkInstructions>;
#endif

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

// The public functions: the inline ones on the benchmark's unit, compiled once.
BenchmarkReal sin(BenchmarkReal x) {
  return inline_math::sin<BenchmarkUnit>(x);
}
BenchmarkReal cos(BenchmarkReal x) {
  return inline_math::cos<BenchmarkUnit>(x);
}
BenchmarkReal tan(BenchmarkReal x) {
  return inline_math::tan<BenchmarkUnit>(x);
}
BenchmarkReal atan(BenchmarkReal x) {
  return inline_math::atan<BenchmarkUnit>(x);
}
BenchmarkReal log(BenchmarkReal x) {
  return inline_math::log<BenchmarkUnit>(x);
}
BenchmarkReal exp(BenchmarkReal x) {
  return inline_math::exp<BenchmarkUnit>(x);
}
BenchmarkReal pow(BenchmarkReal base, BenchmarkReal exponent) {
  return inline_math::pow<BenchmarkUnit>(base, exponent);
}
Comparison compare_reals(BenchmarkReal a, BenchmarkReal b) {
  return inline_math::compare_reals<BenchmarkUnit>(a, b);
}

void unordered_comparison() {
  raise_error(error_overflow);
}

}  // namespace quillmere
