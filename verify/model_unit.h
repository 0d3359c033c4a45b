// The software model as a unit that the math methods and the phase bodies run on: the
// same operations as the x87 unit's wrappers, on ModelReal, every one correctly rounded
// (verify/model.h). It keeps a control word and the exception flags as the unit does; an
// exception that the control word leaves unmasked, and a run-time error, end the pass with
// ModelStop, as they would end the program.
#pragma once

#include <cstdint>

#include "runtime/extended_format.h"
#include "verify/model.h"

namespace quillmere {
struct MathFunctionEntry;
}

namespace quillmere::verify {

// An extended value of the model, kept as its bit pattern.
class ModelReal {
 public:
  ModelReal() = default;
  ModelReal(float value);   // FLD m32, exact (implicit, as a float widens to long double)
  ModelReal(double value);  // FLD m64, exact
  static constexpr ModelReal of_bits(ExtendedBits bits) {
    ModelReal r;
    r.bits_ = bits;
    return r;
  }
  constexpr ExtendedBits bits() const { return bits_; }

 private:
  ExtendedBits bits_{};
};

ModelReal operator+(ModelReal a, ModelReal b);
ModelReal operator-(ModelReal a, ModelReal b);
ModelReal operator*(ModelReal a, ModelReal b);
ModelReal operator/(ModelReal a, ModelReal b);
ModelReal operator-(ModelReal a);
// Ordered comparisons (invalid for any NaN), as C++ compares: < <= > >=; == and != quiet.
bool operator<(ModelReal a, ModelReal b);
bool operator<=(ModelReal a, ModelReal b);
bool operator>(ModelReal a, ModelReal b);
bool operator>=(ModelReal a, ModelReal b);
bool operator==(ModelReal a, ModelReal b);
bool operator!=(ModelReal a, ModelReal b);

// Why a pass ended on the model: a trapped exception of the primitive named, or a run-time
// error with its number.
struct ModelStop {
  const char* primitive;  // nullptr for a run-time error
  std::uint16_t exception;
  int error_number;
};

// The model's settings and flags: the control and status words as the unit has them.
struct ModelState {
  std::uint16_t control_word = 0x037F;  // after FNINIT
  std::uint16_t status_flags = 0;
};
extern ModelState model_state;

// Takes the exceptions `raised` by the primitive named: sets the flags, and ends the pass
// with ModelStop if the control word leaves one of them unmasked.
void model_raise(std::uint16_t raised, const char* primitive);

}  // namespace quillmere::verify

namespace quillmere::verify {

// The unit interface of the methods, on the model. Each member is the x87 wrapper of the
// same name (platform/x86/x87.h), computed by the model.
struct ModelUnit {
  using Real = ModelReal;

  // The constants, as their encodings (runtime/math_inline.h has their values).
  static constexpr Real zero = Real::of_bits(model::positive_zero);
  static constexpr Real one = Real::of_bits(model::one);
  static constexpr Real quarter_pi = Real::of_bits({0xC90FDAA22168C235, 0x3FFE});
  static constexpr Real half_pi = Real::of_bits({0xC90FDAA22168C235, 0x3FFF});
  static constexpr Real default_nan = Real::of_bits(model::indefinite);
  static constexpr Real positive_infinity = Real::of_bits(model::positive_infinity_bits);
  static constexpr Real scale_limit = Real::of_bits({0xFFFF000000000000, 0x400D});  // 32767.5
  static constexpr Real pow_quiet_base_high = Real::of_bits({extended_integer_bit, 0x43FF});

  struct Remainder {
    Real remainder;
    std::uint16_t status;  // C2 for an incomplete step; C0 C3 C1 the quotient's low bits
  };
  struct Tangent {
    Real x;  // 1.0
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
  static void fldcw(std::uint16_t control) { model_state.control_word = control; }
  static std::uint16_t fnstcw() { return model_state.control_word; }
  static void fnclex() { model_state.status_flags = 0; }
  static void fwait() {}  // the model's traps are taken at the primitive itself
  // FXAM: C3 C2 C0 the class, C1 the sign.
  static std::uint16_t fxam(Real x);
  static Real checked(Real x) { return x; }
  static void fwait_behind(Real&, std::uint8_t&) {}
  static void fnclex_behind(Real&) { model_state.status_flags = 0; }

  // The whole frame is for special operands and error kinds, which the benchmark's
  // arguments never meet on the model: the pass ends.
  [[noreturn]] static Real whole_frame(const MathFunctionEntry& entry, Real x);
  [[noreturn]] static Real whole_frame(const MathFunctionEntry& entry, Real a, Real b);
  [[noreturn]] static void unordered_comparison();

  // The store of a value into a double, rounded once (FSTP m64), with its wait.
  static void store(double& variable, Real value);
  static ExtendedBits bits(Real value) { return value.bits(); }
  static Real of_bits(ExtendedBits bits) { return Real::of_bits(bits); }

  // A run-time error: the pass ends.
  [[noreturn]] static void raise_error(int number);
};

}  // namespace quillmere::verify
