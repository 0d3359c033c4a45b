// The x87 floating-point unit: one small wrapper per instruction, on the unit's 80-bit
// extended format, which `long double` is on this host.
//
// Every wrapper is `asm volatile`: the result of an x87 instruction depends on the control
// word (precision, rounding) and it may raise exceptions, neither of which the compiler
// sees. Volatile keeps the wrappers in program order relative to each other and to the
// control-word wrappers, and stops the compiler from merging two calls with equal operands
// across a change of the settings.
//
// Operand constraints: "t" is st(0), "u" is st(1). An input that the instruction pops is
// listed as clobbered; an extra value the instruction pushes is taken as a second output.
#pragma once

// First, before any header that could fail on such a host for reasons of its own.
#if !(defined(__x86_64__) || defined(__i386__))
#error "Quillmere computes with the x87 floating-point unit, which this host does not have."
#endif

#include <cfloat>
#include <cstdint>

#include "platform/unit_words.h"

static_assert(LDBL_MANT_DIG == 64,
              "long double must be the x87 80-bit extended format with a 64-bit significand");

namespace quillmere::platform {

// ---- Arithmetic primitives ----

// The result of FPREM and the status word read straight after it.
struct PartialRemainder {
  long double remainder;  // dividend - q * divisor, q the quotient truncated to a whole number
  std::uint16_t status;   // C2 set: incomplete; clear: complete, C0 C3 C1 = q's bits 2 1 0
};

// Partial remainder of dividend / divisor (FPREM). Completes in one step when the
// exponents differ by less than 64; otherwise C2 is set and the caller repeats with the
// remainder. Two instructions in one asm, because the condition codes that carry the
// quotient bits are defined only until the next x87 instruction.
inline PartialRemainder fprem(long double dividend, long double divisor) {
  long double remainder;
  std::uint16_t status;
  // in:  st(0) = dividend, st(1) = divisor
  asm volatile(
      "fprem\n\t"    // st(0) = remainder, st(1) = divisor
      "fnstsw %%ax"  // ax = status: C2 and the quotient bits
      : "=t"(remainder), "=a"(status)
      : "0"(dividend), "u"(divisor));
  return {remainder, status};
}

// A pair whose ratio y / x is tan(angle); FPTAN gives x = 1.0, the value it pushes.
struct TangentPair {
  long double x;
  long double y;
};

// Partial tangent (FPTAN) of angle, |angle| < 2^63; outside that range C2 is set and the
// operand is left unreduced.
inline TangentPair fptan(long double angle) {
  long double x;
  long double y;
  // in: st(0) = angle;  out: st(0) = 1.0 (pushed), st(1) = tan(angle)
  asm volatile("fptan" : "=t"(x), "=u"(y) : "0"(angle));
  return {x, y};
}

// Partial arctangent (FPATAN): the angle of (x, y), arctan(y / x) for x > 0.
inline long double fpatan(long double y, long double x) {
  long double result;
  // in: st(0) = x, st(1) = y;  out: st(0) = arctan(y / x), y popped
  asm volatile("fpatan" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
  return result;
}

// y * log2(x) in one operation with one rounding (FYL2X); x > 0.
inline long double fyl2x(long double y, long double x) {
  long double result;
  // in: st(0) = x, st(1) = y;  out: st(0) = y * log2(x), y popped
  asm volatile("fyl2x" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
  return result;
}

// 2^x - 1 (F2XM1), defined for -1 <= x <= 1.
inline long double f2xm1(long double x) {
  long double result;
  asm volatile("f2xm1" : "=t"(result) : "0"(x));
  return result;
}

// x * 2^n with n truncated toward zero to a whole number (FSCALE); exact unless the
// result leaves the extended range.
inline long double fscale(long double x, long double n) {
  long double result;
  // in: st(0) = x, st(1) = n;  out: st(0) = x * 2^trunc(n), st(1) = n (not popped)
  asm volatile("fscale" : "=t"(result) : "0"(x), "u"(n));
  return result;
}

// Square root, rounded once (FSQRT).
inline long double fsqrt(long double x) {
  long double result;
  asm volatile("fsqrt" : "=t"(result) : "0"(x));
  return result;
}

// x rounded to a whole number by the control word's rounding (FRNDINT).
inline long double frndint(long double x) {
  long double result;
  asm volatile("frndint" : "=t"(result) : "0"(x));
  return result;
}

// Exact comparison of a with b that pops both (FCOMPP), and the status word read straight
// after it. C3 C2 C0: a > b 000, a < b 001, a = b 100, unordered 111. Every NaN, quiet ones
// included, raises invalid operation; with it unmasked the trap is pending when this
// returns and arrives at the next waiting x87 instruction (see fwait).
inline std::uint16_t fcompp(long double a, long double b) {
  std::uint16_t status;
  // in: st(0) = a, st(1) = b;  out: stack two shorter
  asm volatile(
      "fcompp\n\t"   // compare st(0) with st(1), pop both
      "fnstsw %%ax"  // ax = status: C3 C2 C0
      : "=a"(status)
      : "t"(a), "u"(b)
      : "st", "st(1)");
  return status;
}

// The class of x (FXAM) and the status word read straight after it: C3 C2 C0 give the class
// (000 an encoding the unit does not support, 001 NaN, 010 normal, 011 infinity, 100 zero,
// 101 empty, 110 denormal), C1 the sign bit. Raises no exception, not even for a signalling
// NaN, and leaves x in place.
inline std::uint16_t fxam(long double x) {
  std::uint16_t status;
  // in: st(0) = x;  out: st(0) = x
  asm volatile(
      "fxam\n\t"     // C3 C2 C0 = class, C1 = sign
      "fnstsw %%ax"  // ax = status
      : "=a"(status)
      : "t"(x));
  return status;
}

// x itself, as a value the compiler cannot have before this point. A test of x's class
// ahead of it then guards every operation on the result: a compiler that takes
// floating-point operations to be free of traps (clang does by default) may otherwise move a
// comparison of x above the test that keeps a NaN away from it, and an unmasked invalid
// operation would trap there. Emits nothing.
inline long double checked(long double x) {
  asm volatile("" : "+t"(x));
  return x;
}

// ---- Built-in constants, rounded to 64 bits by the control word's rounding ----

// ln 2 (FLDLN2); to nearest: 0, 3FFE, B17217F7D1CF79AC.
inline long double fldln2() {
  long double result;
  asm volatile("fldln2" : "=t"(result));
  return result;
}

// log2 e (FLDL2E); to nearest: 0, 3FFF, B8AA3B295C17F0BC.
inline long double fldl2e() {
  long double result;
  asm volatile("fldl2e" : "=t"(result));
  return result;
}

// pi (FLDPI); to nearest: 0, 4000, C90FDAA22168C235.
inline long double fldpi() {
  long double result;
  asm volatile("fldpi" : "=t"(result));
  return result;
}

// ---- Settings and status ----

// Loads the control word (FLDCW). Waits first, so a pending unmasked exception traps here.
inline void fldcw(std::uint16_t control) {
  asm volatile("fldcw %0" : : "m"(control) : "memory");
}

// The control word (FNSTCW).
inline std::uint16_t fnstcw() {
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control) : : "memory");
  return control;
}

// The status word (FNSTSW AX): exception flags, condition codes, stack top.
inline std::uint16_t fnstsw() {
  std::uint16_t status;
  asm volatile("fnstsw %%ax" : "=a"(status) : : "memory");
  return status;
}

// Clears the exception flags, the error summary and the stack-fault bit (FNCLEX), without
// first waiting for a pending exception: one that is pending is discarded unreported, and
// the instruction that raised it has neither delivered its result nor popped. Wait first
// (fwait) where such an exception must trap.
inline void fnclex() {
  asm volatile("fnclex" : : : "memory");
}

// FWAIT and FNCLEX behind a computation: `value`, and `code` (an integer the same work
// produced, e.g. an error kind), pass through unchanged, so every instruction they come
// from runs before the wait, and any exception it raised traps there or is cleared with
// the flags. On plain fwait and fnclex the compiler is free to move register arithmetic
// past them: an inlined method's last division after the FNCLEX would leave its flags set,
// or have its division by zero cleared unreported.
inline void fwait_behind(long double& value, std::uint8_t& code) {
  asm volatile("fwait" : "+t"(value), "+r"(code) : : "memory");
}
inline void fnclex_behind(long double& value) {
  asm volatile("fnclex" : "+t"(value) : : "memory");
}

// Resets the unit (FNINIT): empty register stack, flags clear, control word 037F (all
// exceptions masked, 64 bits, to nearest). Clobbers all eight registers, so the compiler
// keeps no extended value in them across the call.
inline void fninit() {
  asm volatile("fninit"
               :
               :
               : "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

// Delivers a pending unmasked exception now (FWAIT), so that its trap comes from here
// rather than from whatever x87 instruction happens to run next.
inline void fwait() {
  asm volatile("fwait" : : : "memory");
}

}  // namespace quillmere::platform
