/*
 * Runs each arithmetic step on the processor's unit and holds its answer against a software model
 * given the same operand bits. An operation first records itself and its operands in in_flight,
 * runs the instruction, in most cases waits so that a pending trap is taken there, and then passes
 * both answers to one of the check functions. These turn the comparison into an agreement and
 * count it in the tally for the primitive in flight. The order matters, because in_flight,
 * check_position and the control word are shared state that the counting reads rather than
 * receives. The unit's own answer goes back to the caller, so later steps build on it even after a
 * disagreement.
 */
#include "verify/checked_unit.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "verify/model_unit.h"
#include "verify/unit_traps.h"

namespace quillmere::verify {

CheckPosition check_position;
// Has to point at a tally before the first checked operation, since every count goes through it
// without a test for null.
Tally* check_tally = nullptr;
// Holds one primitive at a time: begin overwrites it, and count reads it to choose the tally entry
// and to copy the operands into a recorded case.
PrimitiveInFlight in_flight;
// The low six bits mask the six x87 exceptions. 0x037F sets them all, so no model exception counts
// as a trap until CheckedUnit::fldcw stores another word here. It must follow the word the unit
// really runs with, or traps would be expected in the wrong places.
std::uint16_t checked_control_word = 0x037F;

namespace {

constexpr std::uint16_t all_exceptions = 0x003F;

std::string text_of(long double unit) { return describe(bits_of(unit)); }

PrimitiveTally& tally_of(Primitive p) {
  return check_tally->primitives[static_cast<int>(p)];
}

void count(Agreement agreement, const std::string& unit_text, const std::string& model_text) {
  PrimitiveTally& t = tally_of(in_flight.primitive);
  // Counted before the switch, because the correctly rounded case returns from inside it.
  ++t.calls;
  switch (agreement) {
    case Agreement::correctly_rounded: ++t.correctly_rounded; return;
    case Agreement::within_one_ulp: ++t.within_one_ulp; break;
    case Agreement::beyond: ++t.beyond; break;
  }
  // The first case that the verdict holds against the unit, or else the first within one
  // ulp where that is allowed: the beyond case replaces it.
  const bool strays = agreement == Agreement::beyond || !allowed_one_ulp(in_flight.primitive);
  // t.beyond is already incremented here, so 1 means that this very case is the first one beyond.
  // Where one ulp is not allowed, a one-ulp case may be recorded first; the first beyond case then
  // takes its place, and later cases change nothing.
  const bool replaces = !t.has_first_beyond || (strays && t.beyond == 1 && agreement == Agreement::beyond);
  if (!strays || !replaces) return;
  t.has_first_beyond = true;
  t.first_beyond = {check_position.phase, check_position.x, in_flight.operand_count,
                    {in_flight.operands[0], in_flight.operands[1]}, unit_text, model_text};
}

// An exception that the model raises and the unit's settings leave unmasked: the model
// traps here, the unit (which went on) did not.
bool model_traps(std::uint16_t model_exceptions) {
  // A mask bit of 1 silences its exception, hence the complement. With control word 0x037E only
  // bit 0 is unmasked: model exceptions 0x21 leave 0x01 and count as a trap, while 0x20 alone
  // leaves 0. The model's flags must therefore use the control word's bit order.
  return (model_exceptions & ~checked_control_word & all_exceptions) != 0;
}

// Prints only the unmasked exceptions, as the decimal sum of their bits: bits 0 and 2 together
// read as 5.
std::string model_trap_text(std::uint16_t model_exceptions) {
  return "a trap (exceptions " + std::to_string(model_exceptions & ~checked_control_word &
                                                all_exceptions) + ")";
}

#ifdef QUILLMERE_VERIFY_FAULTS
// Test builds only: QUILLMERE_VERIFY_FAULTS="PRIMITIVE:PHASE:X:CALL:KIND[,...]" alters the
// unit's result of the CALL-th such primitive in that pass: KIND "ulp2" adds two extended
// ulps, "round53" rounds it to a 53-bit significand (ties to even), "huge" makes it 2^16000
// (which the pass's store into a double then traps on).
struct Fault {
  std::string primitive;
  int phase;
  float x;
  int call;
  std::string kind;
};

// Splits the variable at its commas. An item that does not yield all five fields is skipped, and
// an unset variable gives an empty list.
std::vector<Fault> read_faults() {
  std::vector<Fault> faults;
  const char* text = std::getenv("QUILLMERE_VERIFY_FAULTS");
  std::string rest = text ? text : "";
  while (!rest.empty()) {
    const std::size_t end = rest.find(',');
    std::string item = rest.substr(0, end);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
    Fault f;
    char name[16], kind[16];
    double x;
    // The width of 15 leaves room for the terminating zero in the 16-byte arrays.
    if (std::sscanf(item.c_str(), "%15[^:]:%d:%lf:%d:%15s", name, &f.phase, &x, &f.call, kind) == 5) {
      f.primitive = name;
      // Narrowed because with_fault compares it exactly with the float in check_position: 0.1 read
      // as a double would not equal 0.1f.
      f.x = static_cast<float>(x);
      f.kind = kind;
      faults.push_back(f);
    }
  }
  return faults;
}

ExtendedBits faulty(ExtendedBits bits, const std::string& kind) {
  // The exponent field becomes 16383 + 16000 = 32383, still finite in the extended format, whose
  // special field is 32767, but far above the largest double. The sign of the original result is
  // not kept.
  if (kind == "huge") return {extended_integer_bit, static_cast<std::uint16_t>(extended_bias + 16000)};
  if (kind == "ulp2") {
    bits.significand += 2;  // within the binade for every value the run makes
    return bits;
  }
  // round53: the low 11 bits to nearest, ties to even.
  const std::uint64_t low = bits.significand & 0x7FF;
  std::uint64_t high = bits.significand & ~std::uint64_t{0x7FF};
  // 0x400 is exactly half of the dropped 11 bits, and 0x800 is the last bit kept. A significand
  // ending in 0xC00 is a tie with an odd kept bit and goes up to 0x1000; one ending in 0x400 is a
  // tie with an even kept bit and goes down to 0.
  if (low > 0x400 || (low == 0x400 && (high & 0x800))) high += 0x800;
  if (high == 0) {  // carried out of the significand
    high = extended_integer_bit;
    ++bits.sign_exponent;
  }
  bits.significand = high;
  return bits;
}

long double with_fault(long double unit) {
  // Read once, at the first checked result; later changes to the environment have no effect.
  static const std::vector<Fault> faults = read_faults();
  static int calls_in_pass[primitive_count] = {};
  static CheckPosition counted_at;
  if (faults.empty()) return unit;
  // A change of phase or argument marks a new pass, and the call numbers start again from there.
  if (counted_at.phase != check_position.phase || counted_at.x != check_position.x) {
    counted_at = check_position;
    for (int& calls : calls_in_pass) calls = 0;
  }
  // Incremented before use, so the first call of a primitive in a pass is number 1.
  const int call = ++calls_in_pass[static_cast<int>(in_flight.primitive)];
  for (const Fault& f : faults) {
    if (f.primitive == primitive_name(in_flight.primitive) && f.phase == check_position.phase &&
        f.x == check_position.x && f.call == call) {
      long double altered;
      store_extended_bits(&altered, faulty(bits_of(unit), f.kind));
      return altered;
    }
  }
  return unit;
}
#else
long double with_fault(long double unit) { return unit; }
#endif

}  // namespace

long double check_result(long double unit, const model::Result& model) {
  // Altered before the comparison, so that an injected fault is judged, counted and carried on
  // just like a real result of the unit.
  unit = with_fault(unit);
  const Agreement agreement =
      agreement_of(bits_of(unit), model.value, static_cast<std::int8_t>(model.rounded));
  // A trap expected by the model outweighs the value: even identical bits are then counted as
  // beyond.
  const bool traps = model_traps(model.exceptions);
  if (agreement == Agreement::correctly_rounded && !traps) {
    count(agreement, {}, {});
    return unit;
  }
  // The texts only for the few results that are not the model's.
  count(traps ? Agreement::beyond : agreement, text_of(unit),
        traps ? model_trap_text(model.exceptions) : describe(model.value));
  return unit;
}

// A truth value has no distance in ulps, so a case either agrees or is beyond.
void check_order(bool unit, bool model, std::uint16_t model_exceptions) {
  const bool agree = unit == model && !model_traps(model_exceptions);
  if (agree) {
    count(Agreement::correctly_rounded, {}, {});
    return;
  }
  count(Agreement::beyond, unit ? "true" : "false",
        model_traps(model_exceptions) ? model_trap_text(model_exceptions) : model ? "true" : "false");
}

void check_status(std::uint16_t unit, std::uint16_t model, std::uint16_t mask,
                  std::uint16_t model_exceptions) {
  // Only the bits in the mask are compared; a difference in the others is ignored.
  const bool agree = (unit & mask) == (model & mask) && !model_traps(model_exceptions);
  if (agree) {
    count(Agreement::correctly_rounded, {}, {});
    return;
  }
  count(Agreement::beyond, "status " + std::to_string(unit & mask),
        model_traps(model_exceptions) ? model_trap_text(model_exceptions)
                                      : "status " + std::to_string(model & mask));
}

// Compares the two stored doubles in the double format, after the rounding to 53 bits, not the
// extended value they came from.
double check_store(double unit, const model::DoubleResult& model) {
  const auto unit_bits = std::bit_cast<std::uint64_t>(unit);
  const Agreement agreement =
      agreement_of_doubles(unit_bits, model.bits, static_cast<std::int8_t>(model.rounded));
  const bool traps = model_traps(model.exceptions);
  if (agreement == Agreement::correctly_rounded && !traps) {
    count(agreement, {}, {});
    return unit;
  }
  count(traps ? Agreement::beyond : agreement, describe_double(unit_bits),
        traps ? model_trap_text(model.exceptions) : describe_double(model.bits));
  return unit;
}

// ---- The operations: the unit's instruction, its wait, then the model's answer ----

CheckedReal::CheckedReal(float v) {
  begin(Primitive::load_single);
  const long double r = computed(v);
  // The x87 reports an unmasked exception only at the next waiting instruction. Waiting here takes
  // the trap while in_flight still names this load; without it, the trap would surface in some
  // later operation.
  Processor::fwait();
  // The model gets the original 32 bits, because a denormal or signalling single can no longer be
  // recognised once it is widened.
  value = check_result(r, model::load_single(std::bit_cast<std::uint32_t>(v)));
}

CheckedReal::CheckedReal(double v) {
  begin(Primitive::load_double);
  const long double r = computed(v);
  Processor::fwait();
  value = check_result(r, model::load_double(std::bit_cast<std::uint64_t>(v)));
}

// The model rounds to nearest at 64 bits whatever the control word says. The arithmetic operators
// thus agree with it only while the unit is set to extended precision and rounding to nearest.
CheckedReal operator+(CheckedReal a, CheckedReal b) {
  begin(Primitive::add, a.value, b.value);
  const long double r = computed(a.value + b.value);
  Processor::fwait();
  return CheckedReal::of(check_result(r, model::add(bits_of(a.value), bits_of(b.value))));
}

CheckedReal operator-(CheckedReal a, CheckedReal b) {
  begin(Primitive::subtract, a.value, b.value);
  const long double r = computed(a.value - b.value);
  Processor::fwait();
  return CheckedReal::of(check_result(r, model::subtract(bits_of(a.value), bits_of(b.value))));
}

CheckedReal operator*(CheckedReal a, CheckedReal b) {
  begin(Primitive::multiply, a.value, b.value);
  const long double r = computed(a.value * b.value);
  Processor::fwait();
  return CheckedReal::of(check_result(r, model::multiply(bits_of(a.value), bits_of(b.value))));
}

CheckedReal operator/(CheckedReal a, CheckedReal b) {
  begin(Primitive::divide, a.value, b.value);
  const long double r = computed(a.value / b.value);
  Processor::fwait();
  return CheckedReal::of(check_result(r, model::divide(bits_of(a.value), bits_of(b.value))));
}

// Only the sign changes, and the model reports no exception, even for a NaN.
CheckedReal operator-(CheckedReal a) {
  begin(Primitive::negate, a.value);
  const long double r = computed(-a.value);
  Processor::fwait();
  return CheckedReal::of(check_result(r, model::negate(bits_of(a.value))));
}

namespace {

// The compiler's comparison of two extended values, and the model's of the same.
template <class Compare>
bool compared(CheckedReal a, CheckedReal b, bool ordered, Compare compare, model::Order one,
              model::Order other) {
  begin(Primitive::compare, a.value, b.value);
  bool unit = compare(a.value, b.value);
  // Forces the comparison's result to exist before the wait, so the compiler cannot move the
  // comparison behind it.
  asm volatile("" : "+r"(unit));
  Processor::fwait();
  const model::CompareResult m = model::compare(bits_of(a.value), bits_of(b.value), ordered);
  // The relation holds if the model's order is either of the two given: <= passes below and equal,
  // while < passes below twice. An unordered result matches neither, so a NaN operand makes the
  // model's answer false.
  check_order(unit, m.order == one || m.order == other, m.exceptions);
  return unit;
}

}  // namespace

bool operator<(CheckedReal a, CheckedReal b) {
  return compared(a, b, true, [](long double x, long double y) { return x < y; },
                  model::Order::below, model::Order::below);
}
bool operator<=(CheckedReal a, CheckedReal b) {
  return compared(a, b, true, [](long double x, long double y) { return x <= y; },
                  model::Order::below, model::Order::equal);
}
bool operator>(CheckedReal a, CheckedReal b) {
  return compared(a, b, true, [](long double x, long double y) { return x > y; },
                  model::Order::above, model::Order::above);
}
bool operator>=(CheckedReal a, CheckedReal b) {
  return compared(a, b, true, [](long double x, long double y) { return x >= y; },
                  model::Order::above, model::Order::equal);
}
// Unlike the four relations above, equality is a quiet comparison: an ordinary quiet NaN raises no
// invalid exception in the model, so ordered is false.
bool operator==(CheckedReal a, CheckedReal b) {
  return compared(a, b, false, [](long double x, long double y) { return x == y; },
                  model::Order::equal, model::Order::equal);
}
// Goes through ==, so it counts as one comparison and is true when an operand is a NaN.
bool operator!=(CheckedReal a, CheckedReal b) { return !(a == b); }

CheckedUnit::Remainder CheckedUnit::fprem(Real dividend, Real divisor) {
  begin(Primitive::remainder, dividend.value, divisor.value);
  const Processor::Remainder r = Processor::fprem(dividend.value, divisor.value);
  Processor::fwait();
  const model::RemainderResult m =
      model::partial_remainder(bits_of(dividend.value), bits_of(divisor.value));
  // The condition codes first, counted apart only when the remainder agrees.
  std::uint16_t model_status = m.complete ? 0 : platform::status_c2;
  // The unit scatters the quotient's low three bits over its condition codes: 4 to C0, 2 to C3, 1
  // to C1. For 11 and 2 the quotient is 5, binary 101, which sets C0 and C1 and leaves C3 clear.
  if (m.quotient_bits & 4) model_status |= platform::status_c0;
  if (m.quotient_bits & 2) model_status |= platform::status_c3;
  if (m.quotient_bits & 1) model_status |= platform::status_c1;
  constexpr std::uint16_t codes =
      platform::status_c0 | platform::status_c1 | platform::status_c2 | platform::status_c3;
  // Each call is counted once. Wrong codes are recorded only beside a matching remainder;
  // otherwise the remainder itself is judged below.
  if ((r.status & codes) != model_status && bits_of(r.remainder) == m.remainder.value) {
    check_status(r.status, model_status, codes, m.remainder.exceptions);
    return {Real::of(r.remainder), r.status};
  }
  return {Real::of(check_result(r.remainder, m.remainder)), r.status};
}

CheckedUnit::Tangent CheckedUnit::fptan(Real angle) {
  begin(Primitive::tangent, angle.value);
  const Processor::Tangent pair = Processor::fptan(angle.value);
  Processor::fwait();
  const model::TangentResult m = model::partial_tangent(bits_of(angle.value));
  // Also keeps to one count for each call: when this value is off, the tangent is not compared.
  if (bits_of(pair.x) != model::one) {  // the pushed 1.0 itself is wrong
    check_result(pair.x, model::Result{model::one, model::Rounded::exact, 0});
    return {Real::of(pair.x), Real::of(pair.y)};
  }
  return {Real::of(pair.x), Real::of(check_result(pair.y, m.tangent))};
}

CheckedReal CheckedUnit::fpatan(Real y, Real x) {
  begin(Primitive::arctangent, y.value, x.value);
  const long double r = Processor::fpatan(y.value, x.value);
  Processor::fwait();
  return Real::of(check_result(r, model::partial_arctangent(bits_of(y.value), bits_of(x.value))));
}

// The result is y * log2 x, so y = 3 and x = 8 give exactly 9.
CheckedReal CheckedUnit::fyl2x(Real y, Real x) {
  begin(Primitive::y_log2_x, y.value, x.value);
  const long double r = Processor::fyl2x(y.value, x.value);
  Processor::fwait();
  return Real::of(check_result(r, model::y_log2_x(bits_of(y.value), bits_of(x.value))));
}

// The instruction is defined only for x from -1 to 1, while the model answers for any x; a
// comparison outside that range means nothing.
CheckedReal CheckedUnit::f2xm1(Real x) {
  begin(Primitive::two_to_x, x.value);
  const long double r = Processor::f2xm1(x.value);
  Processor::fwait();
  return Real::of(check_result(r, model::two_to_x_minus_one(bits_of(x.value))));
}

CheckedReal CheckedUnit::fscale(Real x, Real n) {
  begin(Primitive::scale, x.value, n.value);
  const long double r = Processor::fscale(x.value, n.value);
  Processor::fwait();
  return Real::of(check_result(r, model::scale(bits_of(x.value), bits_of(n.value))));
}

CheckedReal CheckedUnit::fsqrt(Real x) {
  begin(Primitive::square_root, x.value);
  const long double r = Processor::fsqrt(x.value);
  Processor::fwait();
  return Real::of(check_result(r, model::square_root(bits_of(x.value))));
}

// Ties go to the even number, so 2.5 gives 2 and 3.5 gives 4. The model raises inexact whenever
// the value changes, which counts as a trap if that exception is unmasked.
CheckedReal CheckedUnit::frndint(Real x) {
  begin(Primitive::round, x.value);
  const long double r = Processor::frndint(x.value);
  Processor::fwait();
  return Real::of(check_result(r, model::round_to_integer(bits_of(x.value))));
}

// Loading a constant raises no arithmetic exception, so no wait follows.
CheckedReal CheckedUnit::fldln2() {
  begin(Primitive::ln_2);
  const long double r = Processor::fldln2();
  return Real::of(check_result(r, model::ln_2()));
}

CheckedReal CheckedUnit::fldl2e() {
  begin(Primitive::log2_e);
  const long double r = Processor::fldl2e();
  return Real::of(check_result(r, model::log2_e()));
}

std::uint16_t CheckedUnit::fcompp(Real a, Real b) {
  begin(Primitive::compare_pop, a.value, b.value);
  const std::uint16_t status = Processor::fcompp(a.value, b.value);
  Processor::fwait();
  const model::CompareResult m = model::compare(bits_of(a.value), bits_of(b.value), true);
  // Starts from the unordered pattern, all three codes set; the lines below replace it when the
  // operands have an order.
  std::uint16_t model_status = platform::status_c3 | platform::status_c2 | platform::status_c0;
  if (m.order == model::Order::above) model_status = 0;
  if (m.order == model::Order::below) model_status = platform::status_c0;
  if (m.order == model::Order::equal) model_status = platform::status_c3;
  check_status(status, model_status, platform::status_c3 | platform::status_c2 | platform::status_c0,
               m.exceptions);
  return status;
}

void CheckedUnit::store(double& variable, Real value) {
  begin(Primitive::store_double, value.value);
  double stored = static_cast<double>(value.value);
  // Forces the rounded value out to memory, so that an overflow or inexact exception from the
  // conversion is pending before the wait.
  asm volatile("" : "+m"(stored));
  Processor::fwait();
  // The caller's variable is written only after the wait, so a trap taken there finds it
  // unchanged.
  variable = check_store(stored, model::store_double(bits_of(value.value)));
}

std::uint16_t CheckedUnit::fxam(Real x) {
  begin(Primitive::examine, x.value);
  const std::uint16_t status = Processor::fxam(x.value);
  constexpr std::uint16_t codes =
      platform::status_c0 | platform::status_c1 | platform::status_c2 | platform::status_c3;
  // Examining a value raises no exception even for a signalling NaN, hence the 0. C1 is compared
  // as well, since it carries the operand's sign.
  check_status(status, ModelUnit::fxam(ModelReal::of_bits(bits_of(x.value))), codes, 0);
  return status;
}

CheckedReal CheckedUnit::whole_frame(const MathFunctionEntry&, Real x) {
  // Puts the operands on record before the pass ends; begin alone counts nothing.
  begin(Primitive::examine, x.value);
  end_pass_with_text("the whole frame (an operand or result off the common path)");
}
CheckedReal CheckedUnit::whole_frame(const MathFunctionEntry&, Real a, Real b) {
  begin(Primitive::examine, a.value, b.value);
  end_pass_with_text("the whole frame (an operand or result off the common path)");
}
void CheckedUnit::unordered_comparison() { end_pass_with_error(6); }

void CheckedUnit::raise_error(int number) { end_pass_with_error(number); }

}  // namespace quillmere::verify
