// The floating-point unit's status and control words, bit by bit, and the reading of the
// condition codes that the math methods use: the same on every unit the methods run on, the
// x87 itself (platform/x86/x87.h) or the software unit (platform/soft/soft_unit.h).
#pragma once

#include <cstdint>

namespace quillmere::platform {

// Exception bits: flags in the status word, masks in the control word, same positions.
inline constexpr std::uint16_t exception_invalid = 0x0001;
inline constexpr std::uint16_t exception_denormal = 0x0002;
inline constexpr std::uint16_t exception_zero_divide = 0x0004;
inline constexpr std::uint16_t exception_overflow = 0x0008;
inline constexpr std::uint16_t exception_underflow = 0x0010;
inline constexpr std::uint16_t exception_inexact = 0x0020;
inline constexpr std::uint16_t exception_all = 0x003F;

// Status word, further bits.
inline constexpr std::uint16_t status_stack_fault = 0x0040;
inline constexpr std::uint16_t status_error_summary = 0x0080;
inline constexpr std::uint16_t status_c0 = 0x0100;
inline constexpr std::uint16_t status_c1 = 0x0200;
inline constexpr std::uint16_t status_c2 = 0x0400;
inline constexpr std::uint16_t status_c3 = 0x4000;
inline constexpr std::uint16_t status_stack_top = 0x3800;  // TOP, the register that is st(0)

// Control word fields. Bit 6 is reserved and always reads back as 1; bits 13-15 always
// read back as 0. Bit 12 chooses affine infinity; units since the 387 keep it but ignore it.
inline constexpr std::uint16_t control_precision_field = 0x0300;  // 00 24, 10 53, 11 64 bits
inline constexpr std::uint16_t control_rounding_field = 0x0C00;   // 00 nearest, 01 down,
                                                                  // 10 up, 11 toward zero
inline constexpr std::uint16_t control_infinity_affine = 0x1000;
inline constexpr std::uint16_t control_reserved_one = 0x0040;
inline constexpr std::uint16_t control_kept_bits = 0x1F7F;  // the bits FNSTCW gives back

// The low three bits of FPREM's quotient from its status word: C0 is bit 2, C3 bit 1,
// C1 bit 0. Meaningful only when C2 is clear.
constexpr unsigned fprem_quotient_bits(std::uint16_t status) {
  return ((status & status_c0) ? 4u : 0u) | ((status & status_c3) ? 2u : 0u) |
         ((status & status_c1) ? 1u : 0u);
}

// The class of a value as FXAM gives it in C3 C2 C0 (000 an encoding the unit does not
// support, 001 NaN, 010 normal, 011 infinity, 100 zero, 101 empty, 110 denormal), C1 the sign.
inline constexpr std::uint16_t fxam_class_bits = status_c3 | status_c2 | status_c0;
inline constexpr std::uint16_t fxam_class_normal = status_c2;  // 010

// Whether FXAM's status says normal: finite, non-zero, exponent field 1-7FFE, integer bit set.
constexpr bool fxam_normal(std::uint16_t status) {
  return (status & fxam_class_bits) == fxam_class_normal;
}
constexpr bool fxam_negative(std::uint16_t status) {
  return (status & status_c1) != 0;
}

}  // namespace quillmere::platform
