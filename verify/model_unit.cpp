/*
 * Carries out the operations of ModelReal and ModelUnit on the software model. An arithmetic
 * operation hands its operands' bit patterns to a model primitive, and taken passes the exceptions
 * to model_raise before it wraps the result. Comparisons and the store to a double call
 * model_raise themselves. All of them share model_state: its control word decides which exceptions
 * end the pass, and its flags pile up until fnclex clears them. A pass that cannot go on leaves by
 * throwing ModelStop.
 */
#include "verify/model_unit.h"

#include <bit>

namespace quillmere::verify {
namespace {

// The status word's condition codes, as the unit sets them.
constexpr std::uint16_t status_c0 = 0x0100;
constexpr std::uint16_t status_c1 = 0x0200;
constexpr std::uint16_t status_c2 = 0x0400;
constexpr std::uint16_t status_c3 = 0x4000;
// Keeps the trap test to the six exception bits, as the control word also holds other settings
// higher up.
constexpr std::uint16_t all_exceptions = 0x003F;

}  // namespace

ModelState model_state;

// The flags are set before the trap test, so they stay set when ModelStop is thrown. A set bit in
// the control word masks its exception: with 0x0372, raised 0x0021 leaves 0x0001 unmasked and
// throws, while after FNINIT (0x037F) nothing does.
void model_raise(std::uint16_t raised, const char* primitive) {
  model_state.status_flags |= raised;
  const std::uint16_t unmasked = raised & ~model_state.control_word & all_exceptions;
  if (unmasked == 0) return;
  throw ModelStop{primitive, unmasked, 0};
}

namespace {

// A trapped exception throws here, so the caller never gets the masked result.
ModelReal taken(const model::Result& result, const char* primitive) {
  model_raise(result.exceptions, primitive);
  return ModelReal::of_bits(result.value);
}

// Strict comparisons pass the same order twice. No operator asks for unordered, so with a NaN each
// test is false, and != is true because it negates ==.
bool ordered_test(ModelReal a, ModelReal b, bool ordered, model::Order wanted_1,
                  model::Order wanted_2) {
  const model::CompareResult c = model::compare(a.bits(), b.bits(), ordered);
  model_raise(c.exceptions, "FCOMI");
  return c.order == wanted_1 || c.order == wanted_2;
}

}  // namespace

ModelReal::ModelReal(float value)
    : bits_(taken(model::load_single(std::bit_cast<std::uint32_t>(value)), "FLD m32").bits()) {}
ModelReal::ModelReal(double value)
    : bits_(taken(model::load_double(std::bit_cast<std::uint64_t>(value)), "FLD m64").bits()) {}

ModelReal operator+(ModelReal a, ModelReal b) {
  return taken(model::add(a.bits(), b.bits()), "FADD");
}
ModelReal operator-(ModelReal a, ModelReal b) {
  return taken(model::subtract(a.bits(), b.bits()), "FSUB");
}
ModelReal operator*(ModelReal a, ModelReal b) {
  return taken(model::multiply(a.bits(), b.bits()), "FMUL");
}
ModelReal operator/(ModelReal a, ModelReal b) {
  return taken(model::divide(a.bits(), b.bits()), "FDIV");
}
ModelReal operator-(ModelReal a) { return taken(model::negate(a.bits()), "FCHS"); }

bool operator<(ModelReal a, ModelReal b) {
  return ordered_test(a, b, true, model::Order::below, model::Order::below);
}
bool operator<=(ModelReal a, ModelReal b) {
  return ordered_test(a, b, true, model::Order::below, model::Order::equal);
}
bool operator>(ModelReal a, ModelReal b) {
  return ordered_test(a, b, true, model::Order::above, model::Order::above);
}
bool operator>=(ModelReal a, ModelReal b) {
  return ordered_test(a, b, true, model::Order::above, model::Order::equal);
}
bool operator==(ModelReal a, ModelReal b) {
  return ordered_test(a, b, false, model::Order::equal, model::Order::equal);
}
bool operator!=(ModelReal a, ModelReal b) { return !(a == b); }

ModelUnit::Remainder ModelUnit::fprem(Real dividend, Real divisor) {
  const model::RemainderResult r = model::partial_remainder(dividend.bits(), divisor.bits());
  std::uint16_t status = 0;
  if (!r.complete) status |= status_c2;
  if (r.quotient_bits & 4) status |= status_c0;
  if (r.quotient_bits & 2) status |= status_c3;
  if (r.quotient_bits & 1) status |= status_c1;
  // The status is returned beside the remainder and does not enter model_state, where only
  // exception flags are kept.
  return {taken(r.remainder, "FPREM"), status};
}

ModelUnit::Tangent ModelUnit::fptan(Real angle) {
  const model::TangentResult t = model::partial_tangent(angle.bits());
  const Real tangent = taken(t.tangent, "FPTAN");
  return {Real::of_bits(model::one), tangent};
}

ModelReal ModelUnit::fpatan(Real y, Real x) {
  return taken(model::partial_arctangent(y.bits(), x.bits()), "FPATAN");
}
ModelReal ModelUnit::fyl2x(Real y, Real x) {
  return taken(model::y_log2_x(y.bits(), x.bits()), "FYL2X");
}
ModelReal ModelUnit::f2xm1(Real x) { return taken(model::two_to_x_minus_one(x.bits()), "F2XM1"); }
ModelReal ModelUnit::fscale(Real x, Real n) {
  return taken(model::scale(x.bits(), n.bits()), "FSCALE");
}
ModelReal ModelUnit::fsqrt(Real x) { return taken(model::square_root(x.bits()), "FSQRT"); }
ModelReal ModelUnit::frndint(Real x) { return taken(model::round_to_integer(x.bits()), "FRNDINT"); }
ModelReal ModelUnit::fldln2() { return taken(model::ln_2(), "FLDLN2"); }
ModelReal ModelUnit::fldl2e() { return taken(model::log2_e(), "FLDL2E"); }

std::uint16_t ModelUnit::fcompp(Real a, Real b) {
  const model::CompareResult c = model::compare(a.bits(), b.bits(), true);
  model_raise(c.exceptions, "FCOMPP");
  switch (c.order) {
    case model::Order::above: return 0;
    case model::Order::below: return status_c0;
    case model::Order::equal: return status_c3;
    case model::Order::unordered: break;
  }
  // An unordered pair sets all three codes, 0x4500, which a test of C0 or C3 alone would take for
  // below or equal.
  return status_c3 | status_c2 | status_c0;
}

void ModelUnit::store(double& variable, Real value) {
  const model::DoubleResult r = model::store_double(value.bits());
  // Raising comes before the assignment, so a trapped store leaves the variable as it was.
  model_raise(r.exceptions, "FST m64");
  variable = std::bit_cast<double>(r.bits);
}

// Classifies without raising anything, even for a signalling NaN. The sign goes into C1 first and
// the class is added to it: a negative zero gives 0x4200, a negative normal 0x0600.
std::uint16_t ModelUnit::fxam(Real x) {
  const ExtendedBits b = x.bits();
  std::uint16_t status = b.negative() ? status_c1 : 0;
  switch (model::kind_of(b)) {
    case model::Kind::unsupported: break;
    case model::Kind::quiet_nan:
    case model::Kind::signalling_nan: status |= status_c0; break;
    case model::Kind::normal: status |= status_c2; break;
    case model::Kind::infinity: status |= status_c2 | status_c0; break;
    case model::Kind::zero: status |= status_c3; break;
    case model::Kind::denormal: status |= status_c3 | status_c2; break;
  }
  return status;
}

// Exception and error number are both 0 here, which tells this stop from a trap; the primitive's
// text tells it from a run-time error.
ModelReal ModelUnit::whole_frame(const MathFunctionEntry&, Real) {
  throw ModelStop{"the whole frame", 0, 0};
}
ModelReal ModelUnit::whole_frame(const MathFunctionEntry&, Real, Real) {
  throw ModelStop{"the whole frame", 0, 0};
}
void ModelUnit::unordered_comparison() { raise_error(6); }

// The null primitive marks a run-time error, so a handler must test it before printing the name.
void ModelUnit::raise_error(int number) { throw ModelStop{nullptr, 0, number}; }

}  // namespace quillmere::verify
