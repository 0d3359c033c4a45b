// The x87 unit's instructions as the math methods and the phase bodies call them: every
// member the wrapper of platform/x86/x87.h or the plain long double operation, inline, so
// that the code compiled over them is the code written directly on the wrappers. The math
// frame is added above (runtime/math_inline.h: X87Unit).
#pragma once

#include <cstdint>

#include "platform/extended_format.h"
#include "platform/x86/x87.h"

namespace quillmere::platform {

struct X87Instructions {
  using Real = long double;
  using Remainder = platform::PartialRemainder;
  using Tangent = platform::TangentPair;

  static constexpr Real zero = 0.0L;
  static constexpr Real one = 1.0L;
  static constexpr Real quarter_pi = 0xC.90FDAA22168C235p-4L;  // 0, 3FFE, C90FDAA22168C235
  static constexpr Real half_pi = 0xC.90FDAA22168C235p-3L;     // 0, 3FFF, C90FDAA22168C235
  static constexpr Real default_nan = -__builtin_nanl("");     // 1, 7FFF, C000000000000000
  static constexpr Real positive_infinity = __builtin_infl();  // 0, 7FFF, 8000000000000000
  static constexpr Real scale_limit = 32767.5L;                // 0, 400D, FFFF000000000000
  static constexpr Real pow_quiet_base_high = 0x1p1024L;  // see pow_quiet_base_low

  [[gnu::always_inline]] static Remainder fprem(Real a, Real b) { return platform::fprem(a, b); }
  [[gnu::always_inline]] static Tangent fptan(Real t) { return platform::fptan(t); }
  [[gnu::always_inline]] static Real fpatan(Real y, Real x) { return platform::fpatan(y, x); }
  [[gnu::always_inline]] static Real fyl2x(Real y, Real x) { return platform::fyl2x(y, x); }
  [[gnu::always_inline]] static Real f2xm1(Real x) { return platform::f2xm1(x); }
  [[gnu::always_inline]] static Real fscale(Real x, Real n) { return platform::fscale(x, n); }
  [[gnu::always_inline]] static Real fsqrt(Real x) { return platform::fsqrt(x); }
  [[gnu::always_inline]] static Real frndint(Real x) { return platform::frndint(x); }
  [[gnu::always_inline]] static Real fldln2() { return platform::fldln2(); }
  [[gnu::always_inline]] static Real fldl2e() { return platform::fldl2e(); }
  [[gnu::always_inline]] static std::uint16_t fcompp(Real a, Real b) {
    return platform::fcompp(a, b);
  }
  [[gnu::always_inline]] static std::uint16_t fxam(Real x) { return platform::fxam(x); }
  [[gnu::always_inline]] static Real checked(Real x) { return platform::checked(x); }
  [[gnu::always_inline]] static std::uint16_t fnstcw() { return platform::fnstcw(); }
  [[gnu::always_inline]] static void fldcw(std::uint16_t control) { platform::fldcw(control); }
  [[gnu::always_inline]] static void fnclex() { platform::fnclex(); }
  [[gnu::always_inline]] static void fninit() { platform::fninit(); }
  [[gnu::always_inline]] static void fwait() { platform::fwait(); }
  [[gnu::always_inline]] static void fwait_behind(Real& value, std::uint8_t& code) {
    platform::fwait_behind(value, code);
  }
  [[gnu::always_inline]] static void fnclex_behind(Real& value) {
    platform::fnclex_behind(value);
  }
  [[gnu::always_inline]] static ExtendedBits bits(Real value) {
    return extended_bits_of(&value);
  }

  // The one rounding of a value to double, at its store. A value too large for a double
  // traps at the next waiting x87 instruction; the wait right behind the store makes that
  // the store itself, before anything prints the double that was never written.
  [[gnu::always_inline]] static void store(double& variable, Real value) {
    variable = static_cast<double>(value);
    platform::fwait();
  }
};


}  // namespace quillmere::platform
