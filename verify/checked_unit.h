// The processor's unit (platform::ProcessorInstructions, the x87 on this host), checked as
// it goes: each operation is the unit's own instruction, the same as in the benchmark's
// code, on the same operands; its result is then compared with the
// model's correctly rounded result for those operands and counted in the tally. The
// unit's result is the one that goes on, so the run is the unit's run.
#pragma once

#include <cstdint>

#include "platform/benchmark_unit.h"
#include "runtime/extended_format.h"
#include "verify/model.h"
#include "verify/tally.h"
#include "verify/unit_state.h"

namespace quillmere {
struct MathFunctionEntry;
}

namespace quillmere::verify {

// The instructions checked: the processor's own, the benchmark's unit on this build.
using Processor = platform::ProcessorInstructions;
static_assert(QUILLMERE_UNIT_IS_PROCESSORS, "the checked unit is the processor's own");

// Where the check is, for its records.
struct CheckPosition {
  int phase = 0;
  float x = 0;
};
extern CheckPosition check_position;
extern Tally* check_tally;  // where the checked operations count; set by the check

inline ExtendedBits bits_of(long double value) { return extended_bits_of(&value); }

// Forces `value` to be computed here, in program order with the volatile wrappers around it,
// so that a trap it raises is taken at the wait right behind it.
inline long double computed(long double value) { return Processor::checked(value); }

inline void begin(Primitive p) { in_flight = {p, 0, {}}; }
inline void begin(Primitive p, long double a) { in_flight = {p, 1, {bits_of(a), {}}}; }
inline void begin(Primitive p, long double a, long double b) {
  in_flight = {p, 2, {bits_of(a), bits_of(b)}};
}

// Counts the unit's result `unit` of the primitive in flight against the model's `model`;
// returns the unit's result, which a test build may alter on purpose (a fault).
long double check_result(long double unit, const model::Result& model);
void check_order(bool unit, bool model, std::uint16_t model_exceptions);
void check_status(std::uint16_t unit, std::uint16_t model, std::uint16_t mask,
                  std::uint16_t model_exceptions);
double check_store(double unit, const model::DoubleResult& model);

class CheckedReal {
 public:
  CheckedReal() = default;
  CheckedReal(float value);
  CheckedReal(double value);
  static constexpr CheckedReal of(long double value) {
    CheckedReal r;
    r.value = value;
    return r;
  }
  long double value = 0;
};

CheckedReal operator+(CheckedReal a, CheckedReal b);
CheckedReal operator-(CheckedReal a, CheckedReal b);
CheckedReal operator*(CheckedReal a, CheckedReal b);
CheckedReal operator/(CheckedReal a, CheckedReal b);
CheckedReal operator-(CheckedReal a);
bool operator<(CheckedReal a, CheckedReal b);
bool operator<=(CheckedReal a, CheckedReal b);
bool operator>(CheckedReal a, CheckedReal b);
bool operator>=(CheckedReal a, CheckedReal b);
bool operator==(CheckedReal a, CheckedReal b);
bool operator!=(CheckedReal a, CheckedReal b);

// The unit interface of the methods, checked: the processor's instructions.
struct CheckedUnit {
  using Real = CheckedReal;

  // The constants, loaded whole from the program's data as the benchmark loads them.
  static constexpr Real zero = Real::of(0.0L);
  static constexpr Real one = Real::of(1.0L);
  static constexpr Real quarter_pi = Real::of(0xC.90FDAA22168C235p-4L);
  static constexpr Real half_pi = Real::of(0xC.90FDAA22168C235p-3L);
  static constexpr Real default_nan = Real::of(-__builtin_nanl(""));
  static constexpr Real positive_infinity = Real::of(__builtin_infl());
  static constexpr Real scale_limit = Real::of(32767.5L);
  static constexpr Real pow_quiet_base_high = Real::of(0x1p1024L);

  struct Remainder {
    Real remainder;
    std::uint16_t status;
  };
  struct Tangent {
    Real x;
    Real y;
  };

  static Remainder fprem(Real dividend, Real divisor);
  static Tangent fptan(Real angle);
  static Real fpatan(Real y, Real x);
  static Real fyl2x(Real y, Real x);
  static Real f2xm1(Real x);
  static Real fscale(Real x, Real n);
  static Real fsqrt(Real x);
  static Real frndint(Real x);
  static std::uint16_t fcompp(Real a, Real b);
  static Real fldln2();
  static Real fldl2e();
  static void fldcw(std::uint16_t control) {
    checked_control_word = control;
    Processor::fldcw(control);
  }
  static std::uint16_t fnstcw() { return Processor::fnstcw(); }
  static void fnclex() { Processor::fnclex(); }
  static void fwait() { Processor::fwait(); }
  static std::uint16_t fxam(Real x);
  static Real checked(Real x) { return Real::of(Processor::checked(x.value)); }
  static void fwait_behind(Real& value, std::uint8_t& code) {
    Processor::fwait_behind(value.value, code);
  }
  static void fnclex_behind(Real& value) { Processor::fnclex_behind(value.value); }

  // The whole frame: the unit's operand or error kind took the function off the common
  // path, where the model's never goes with the benchmark's arguments. The pass ends.
  [[noreturn]] static Real whole_frame(const MathFunctionEntry& entry, Real x);
  [[noreturn]] static Real whole_frame(const MathFunctionEntry& entry, Real a, Real b);
  [[noreturn]] static void unordered_comparison();

  static void store(double& variable, Real value);
  static ExtendedBits bits(Real value) { return bits_of(value.value); }
  static Real of_bits(ExtendedBits bits) {
    long double v;
    store_extended_bits(&v, bits);
    return Real::of(v);
  }

  // A run-time error on the unit's side: the pass ends (see verify/check.cpp).
  [[noreturn]] static void raise_error(int number);
};

}  // namespace quillmere::verify
