// The software extended unit: the unit's instructions as the math methods and the phase
// bodies use them (the same names as the x87 wrappers), on SoftReal, an extended value kept
// as its bit pattern, each computed by a kernel of platform/soft/soft_kernels.h. It keeps a
// control word and the exception flags as the unit does. An exception that the control word
// leaves unmasked goes to the trap handler, as a trapped exception of the unit would: with
// the place in the program's code from which the instruction was reached.
//
// Every result is correctly rounded to nearest with a 64-bit significand, whatever the
// control word's precision and rounding say (the program never asks for other ones).
#pragma once

#include <bit>
#include <cstdint>

#include "platform/extended_format.h"
#include "platform/soft/soft_kernels.h"
#include "platform/unit_words.h"

namespace quillmere::platform::soft {

// The control and status words, as the unit holds them.
struct UnitState {
  std::uint16_t control_word = 0x037F;  // after a reset: everything masked
  std::uint16_t status_flags = 0;
};
extern UnitState unit_state;

// Receives the exceptions that the control word left unmasked, and the address of the
// instruction that raised them. It does not return to the instruction (it ends the program,
// or, in a check, unwinds out of the pass).
using TrapHandler = void (*)(std::uint16_t exceptions, std::uintptr_t address);
void set_trap_handler(TrapHandler handler);

// Hands the unmasked exceptions to the handler with the caller's address.
[[noreturn, gnu::noinline, gnu::cold]] void trap(std::uint16_t unmasked);

// Takes the exceptions `raised` by one instruction: the sticky flags, then the trap.
[[gnu::always_inline]] inline void raise(std::uint16_t raised) {
  unit_state.status_flags |= raised;
  const std::uint16_t unmasked = raised & ~unit_state.control_word & all_exceptions;
  if (unmasked != 0) [[unlikely]] trap(unmasked);
}

[[gnu::always_inline]] inline ExtendedBits taken(const Result& r) {
  raise(r.exceptions);
  return r.value;
}

// Resets the unit: the control word after a reset, no flags.
inline void reset() { unit_state = UnitState{}; }

// An extended value of the software unit.
class SoftReal {
 public:
  SoftReal() = default;
  // FLD m32 and FLD m64, exact (implicit, as a float or double widens to the unit's format).
  [[gnu::always_inline]] SoftReal(float value)
      : bits_(taken(load_single(std::bit_cast<std::uint32_t>(value)))) {}
  [[gnu::always_inline]] SoftReal(double value)
      : bits_(taken(load_double(std::bit_cast<std::uint64_t>(value)))) {}
  static constexpr SoftReal of_bits(ExtendedBits bits) {
    SoftReal r;
    r.bits_ = bits;
    return r;
  }
  constexpr ExtendedBits bits() const { return bits_; }

 private:
  ExtendedBits bits_{};
};

[[gnu::always_inline]] inline SoftReal operator+(SoftReal a, SoftReal b) {
  return SoftReal::of_bits(taken(add(a.bits(), b.bits())));
}
[[gnu::always_inline]] inline SoftReal operator-(SoftReal a, SoftReal b) {
  return SoftReal::of_bits(taken(subtract(a.bits(), b.bits())));
}
[[gnu::always_inline]] inline SoftReal operator*(SoftReal a, SoftReal b) {
  return SoftReal::of_bits(taken(multiply(a.bits(), b.bits())));
}
[[gnu::always_inline]] inline SoftReal operator/(SoftReal a, SoftReal b) {
  return SoftReal::of_bits(taken(divide(a.bits(), b.bits())));
}
// FCHS: the sign bit flipped, for every encoding, with no exception.
[[gnu::always_inline]] inline SoftReal operator-(SoftReal a) {
  ExtendedBits bits = a.bits();
  bits.sign_exponent ^= extended_sign_bit;
  return SoftReal::of_bits(bits);
}

// The comparisons as C++ writes them: < <= > >= ordered (FCOMI, invalid for every NaN),
// == and != quiet (FUCOMI).
[[gnu::always_inline]] inline Order order_of(SoftReal a, SoftReal b, bool ordered) {
  const Comparison c = compare(a.bits(), b.bits(), ordered);
  raise(c.exceptions);
  return c.order;
}
[[gnu::always_inline]] inline bool operator<(SoftReal a, SoftReal b) {
  return order_of(a, b, true) == Order::below;
}
[[gnu::always_inline]] inline bool operator<=(SoftReal a, SoftReal b) {
  const Order o = order_of(a, b, true);
  return o == Order::below || o == Order::equal;
}
[[gnu::always_inline]] inline bool operator>(SoftReal a, SoftReal b) {
  return order_of(a, b, true) == Order::above;
}
[[gnu::always_inline]] inline bool operator>=(SoftReal a, SoftReal b) {
  const Order o = order_of(a, b, true);
  return o == Order::above || o == Order::equal;
}
[[gnu::always_inline]] inline bool operator==(SoftReal a, SoftReal b) {
  return order_of(a, b, false) == Order::equal;
}
[[gnu::always_inline]] inline bool operator!=(SoftReal a, SoftReal b) { return !(a == b); }

// The unit's instructions as the methods call them, and its constants (their encodings;
// runtime/math_inline.h has their values). The math frame is the caller's to add.
struct SoftInstructions {
  using Real = SoftReal;

  static constexpr Real zero = Real::of_bits(positive_zero);
  static constexpr Real one = Real::of_bits(soft::one);
  static constexpr Real quarter_pi = Real::of_bits({0xC90FDAA22168C235, 0x3FFE});
  static constexpr Real half_pi = Real::of_bits({0xC90FDAA22168C235, 0x3FFF});
  static constexpr Real default_nan = Real::of_bits(indefinite);
  static constexpr Real positive_infinity = Real::of_bits(soft::positive_infinity);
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

  [[gnu::always_inline]] static Remainder fprem(Real dividend, Real divisor) {
    const soft::Remainder r = partial_remainder(dividend.bits(), divisor.bits());
    const Real remainder = Real::of_bits(taken(r.remainder));
    std::uint16_t status = r.complete ? 0 : status_c2;
    if (r.quotient_bits & 4) status |= status_c0;
    if (r.quotient_bits & 2) status |= status_c3;
    if (r.quotient_bits & 1) status |= status_c1;
    return {remainder, status};
  }
  [[gnu::always_inline]] static Tangent fptan(Real angle) {
    const soft::Tangent t = partial_tangent(angle.bits());
    return {one, Real::of_bits(taken(t.tangent))};
  }
  [[gnu::always_inline]] static Real fpatan(Real y, Real x) {
    return Real::of_bits(taken(partial_arctangent(y.bits(), x.bits())));
  }
  [[gnu::always_inline]] static Real fyl2x(Real y, Real x) {
    return Real::of_bits(taken(y_log2_x(y.bits(), x.bits())));
  }
  [[gnu::always_inline]] static Real f2xm1(Real x) {
    return Real::of_bits(taken(two_to_x_minus_one(x.bits())));
  }
  [[gnu::always_inline]] static Real fscale(Real x, Real n) {
    return Real::of_bits(taken(scale(x.bits(), n.bits())));
  }
  [[gnu::always_inline]] static Real fsqrt(Real x) {
    return Real::of_bits(taken(square_root(x.bits())));
  }
  [[gnu::always_inline]] static Real frndint(Real x) {
    return Real::of_bits(taken(round_to_integer(x.bits())));
  }
  [[gnu::always_inline]] static Real fldln2() { return Real::of_bits(taken(ln_2)); }
  [[gnu::always_inline]] static Real fldl2e() { return Real::of_bits(taken(log2_e)); }

  // FCOMPP's condition codes: C3 C2 C0 000 above, 001 below, 100 equal, 111 unordered.
  [[gnu::always_inline]] static std::uint16_t fcompp(Real a, Real b) {
    switch (order_of(a, b, true)) {
      case Order::above: return 0;
      case Order::below: return status_c0;
      case Order::equal: return status_c3;
      case Order::unordered: break;
    }
    return status_c3 | status_c2 | status_c0;
  }
  // FXAM: C3 C2 C0 the class, C1 the sign; no exception.
  [[gnu::always_inline]] static std::uint16_t fxam(Real x) {
    const ExtendedBits b = x.bits();
    const std::uint16_t sign = b.negative() ? status_c1 : 0;
    switch (kind_of(b)) {
      case Kind::unsupported: return sign;
      case Kind::quiet_nan:
      case Kind::signalling_nan: return sign | status_c0;
      case Kind::normal: return sign | status_c2;
      case Kind::infinity: return sign | status_c2 | status_c0;
      case Kind::zero: return sign | status_c3;
      case Kind::denormal: return sign | status_c3 | status_c2;
    }
    return sign;
  }

  static void fldcw(std::uint16_t control) { unit_state.control_word = control; }
  static std::uint16_t fnstcw() { return unit_state.control_word; }
  static std::uint16_t fnstsw() { return unit_state.status_flags; }
  static void fnclex() { unit_state.status_flags = 0; }
  static void fninit() { reset(); }
  // The unit's traps are taken at the instruction itself: nothing is ever pending.
  static void fwait() {}
  static Real checked(Real x) { return x; }
  static void fwait_behind(Real&, std::uint8_t&) {}
  static void fnclex_behind(Real&) { fnclex(); }

  // FST m64: the one rounding of a value to double, at its store. An unmasked exception
  // traps before the variable is written.
  [[gnu::always_inline]] static void store(double& variable, Real value) {
    const DoubleResult r = store_double(value.bits());
    raise(r.exceptions);
    variable = std::bit_cast<double>(r.bits);
  }
  static ExtendedBits bits(Real value) { return value.bits(); }
  static Real of_bits(ExtendedBits bits) { return Real::of_bits(bits); }
};

}  // namespace quillmere::platform::soft
