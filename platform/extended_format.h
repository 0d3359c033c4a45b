// The x87 unit's 80-bit extended format, the one description that the math functions, the
// number text, the software model and the software unit build on.
//
// In memory (little-endian) a value is ten bytes: a 64-bit significand whose top bit, the
// integer bit, is explicit, then a 16-bit word holding the sign (bit 15) and the 15-bit
// biased exponent field. A finite value is
//     (-1)^sign * significand * 2^(exponent_field - extended_bias - 63),
// exponent field 0 holding zeros and denormals (read with exponent 1), and 7FFF the
// infinities (significand = the integer bit alone) and NaNs.
#pragma once

#include <cstdint>
#include <cstring>

namespace quillmere {

inline constexpr int extended_bias = 16383;
inline constexpr int extended_significand_bits = 64;
inline constexpr std::uint64_t extended_integer_bit = 0x8000000000000000;
inline constexpr std::uint16_t extended_sign_bit = 0x8000;
inline constexpr std::uint16_t extended_exponent_mask = 0x7FFF;
inline constexpr std::uint16_t extended_exponent_special = 0x7FFF;  // infinities and NaNs
inline constexpr int extended_bytes = 10;

struct ExtendedBits {
  std::uint64_t significand;
  std::uint16_t sign_exponent;

  constexpr bool negative() const { return (sign_exponent & extended_sign_bit) != 0; }
  constexpr std::uint16_t exponent_field() const {
    return sign_exponent & extended_exponent_mask;
  }
  friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

// The fields of the ten bytes at `value` (a long double, or a buffer in its layout).
inline ExtendedBits extended_bits_of(const void* value) {
  ExtendedBits bits;
  std::memcpy(&bits.significand, value, sizeof bits.significand);
  std::memcpy(&bits.sign_exponent, static_cast<const unsigned char*>(value) + 8,
              sizeof bits.sign_exponent);
  return bits;
}

// Writes `bits` as the ten bytes at `value`.
inline void store_extended_bits(void* value, ExtendedBits bits) {
  std::memcpy(value, &bits.significand, sizeof bits.significand);
  std::memcpy(static_cast<unsigned char*>(value) + 8, &bits.sign_exponent,
              sizeof bits.sign_exponent);
}

}  // namespace quillmere
