// The pieces of format_number, open to the tests: the extended-format arithmetic of the
// digit generation, its constants, and the decimal form between the digit steps and the
// layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/extended_format.h"

namespace quillmere {

// format_number for a double with the portable twins of the carry chains instead of the
// processor's own (the same on a processor that has no others).
std::string_view format_number_portably(double value);

// A positive finite value in the 80-bit extended format, unpacked:
// significand * 2^(exponent - extended_bias - 63). Invariant: the significand's top bit,
// explicit in this format, is set. The sign travels apart from it.
struct Extended {
  std::uint16_t exponent;     // biased by extended_bias
  std::uint64_t significand;  // top bit set

  friend bool operator==(const Extended&, const Extended&) = default;
};

// The significant digits a double's text can hold, and a single's.
inline constexpr int double_digits = 16;
inline constexpr int single_digits = 7;

// 922 * 2^-64, a little under half a unit of the 16th digit of a fraction in [0.1, 1); it
// is added to the scaled fraction as a fixed-point quantity, so it is kept as that integer.
inline constexpr std::uint64_t round_addend = 922;  // times 2^-64

// 1 - round_addend, exactly, and 0.1 rounded to nearest. Hex encoding: exponent, significand.
// clang-format off
inline constexpr Extended carry_threshold = {0x3FFE, 0xFFFFFFFFFFFFFC66};  // 1 - 922 * 2^-64
inline constexpr Extended one_tenth       = {0x3FFB, 0xCCCCCCCCCCCCCCCD};  // 0.1
// clang-format on

// Where the factors of each octal digit of |k| start in pow10_table: digit c of group g
// (c0 counts ones, c1 eights, c2 sixty-fours) is entry group_start[g] + c - 1, plus
// pow10_negative_start for the negative powers.
inline constexpr int pow10_group_start[3] = {0, 7, 14};
inline constexpr int pow10_negative_start = 19;
inline constexpr int pow10_table_size = 38;

// 10^k, then 10^-k, for k = 1..7, 8..56 by 8, 64..320 by 64: each the exact power rounded to
// a 64-bit significand, to nearest, ties to even (the exact power, or 2^n divided by it, in
// exact integer arithmetic; the table test rebuilds every entry the same way). Entries up to
// 10^24 are exact. Hex encoding: exponent, significand.
// clang-format off
inline constexpr Extended pow10_table[pow10_table_size] = {
    {0x4002, 0xA000000000000000},  // 1e1
    {0x4005, 0xC800000000000000},  // 1e2
    {0x4008, 0xFA00000000000000},  // 1e3
    {0x400C, 0x9C40000000000000},  // 1e4
    {0x400F, 0xC350000000000000},  // 1e5
    {0x4012, 0xF424000000000000},  // 1e6
    {0x4016, 0x9896800000000000},  // 1e7
    {0x4019, 0xBEBC200000000000},  // 1e8
    {0x4034, 0x8E1BC9BF04000000},  // 1e16
    {0x404E, 0xD3C21BCECCEDA100},  // 1e24
    {0x4069, 0x9DC5ADA82B70B59E},  // 1e32
    {0x4083, 0xEB194F8E1AE525FD},  // 1e40
    {0x409E, 0xAF298D050E4395D7},  // 1e48
    {0x40B9, 0x82818F1281ED44A0},  // 1e56
    {0x40D3, 0xC2781F49FFCFA6D5},  // 1e64
    {0x41A8, 0x93BA47C980E98CE0},  // 1e128
    {0x427C, 0xE070F78D3927556B},  // 1e192
    {0x4351, 0xAA7EEBFB9DF9DE8E},  // 1e256
    {0x4426, 0x81842F29F2CCE376},  // 1e320
    {0x3FFB, 0xCCCCCCCCCCCCCCCD},  // 1e-1
    {0x3FF8, 0xA3D70A3D70A3D70A},  // 1e-2
    {0x3FF5, 0x83126E978D4FDF3B},  // 1e-3
    {0x3FF1, 0xD1B71758E219652C},  // 1e-4
    {0x3FEE, 0xA7C5AC471B478423},  // 1e-5
    {0x3FEB, 0x8637BD05AF6C69B6},  // 1e-6
    {0x3FE7, 0xD6BF94D5E57A42BC},  // 1e-7
    {0x3FE4, 0xABCC77118461CEFD},  // 1e-8
    {0x3FC9, 0xE69594BEC44DE15B},  // 1e-16
    {0x3FAF, 0x9ABE14CD44753B53},  // 1e-24
    {0x3F94, 0xCFB11EAD453994BA},  // 1e-32
    {0x3F7A, 0x8B61313BBABCE2C6},  // 1e-40
    {0x3F5F, 0xBB127C53B17EC159},  // 1e-48
    {0x3F44, 0xFB158592BE068D2F},  // 1e-56
    {0x3F2A, 0xA87FEA27A539E9A5},  // 1e-64
    {0x3E55, 0xDDD0467C64BCE4A1},  // 1e-128
    {0x3D81, 0x91FF83775423CC06},  // 1e-192
    {0x3CAC, 0xC0314325637A193A},  // 1e-256
    {0x3BD7, 0xFD00B897478238D1},  // 1e-320
};
// clang-format on

// The decimal form of a number: sign position, then either the body of a non-finite value
// or the digits d1..dn with magnitude d1..dn * 10^exponent. Invariant for a finite value:
// 1 <= digit_count <= 16; d1 and dn are not '0' unless the value is zero, whose form is "0"
// with exponent 0.
struct DecimalForm {
  char sign_position = ' ';          // '-' or ' '
  std::string_view non_finite_body;  // "1.#INF", "1.#IND" or "1.#NAN"; empty when finite
  int digit_count = 0;               // n
  int exponent = 0;                  // e
  char digits[double_digits] = {};   // '0'..'9'
};

// Returns a * b rounded to the extended format, to nearest, ties to even. Exact integer
// arithmetic: no floating-point setting is read or changed.
Extended multiply_extended(Extended a, Extended b);

// Sixteen decimal digits as characters, d1 in the lowest byte of chars, so that its 16 bytes
// stored little-endian spell them in order, and their count up to the last digit that is not
// '0' (0 when all are).
struct SixteenDigitChars {
  unsigned __int128 chars;
  int count;
};

// Returns the digits of four groups of four, each below 10^4, the first group first, with
// leading zeros: {1234, 5678, 9000, 0} -> "1234567890000000", count 9. No division: scaled
// reciprocals.
SixteenDigitChars sixteen_digit_chars(const std::uint16_t (&groups)[4]);

// Returns |x| of a finite non-zero double (its bit pattern) in the extended format, exactly;
// a subnormal is normalised.
Extended to_extended(std::uint64_t double_bits);

// Returns the decimal exponent estimate k for f: floor((19728 E + 77 floor(E / 256) + 154 t
// - 323162868) / 65536), t being the top 8 bits of the significand. Tested on every (E, t)
// of a finite non-zero double: f * 10^-k lies in [0.1001, 1.0675].
int estimate_decimal_exponent(Extended f);

// The scaling the formatter takes for the magnitude bits of a normal double, by its own
// tables: the estimate k, and for a double whose exponent admits only |k| <= 8 the factor
// 10^-k of its one product, read from the table by the exponent.
struct NormalScaling {
  int k;
  bool one_product;
  Extended factor;  // when one_product
};

NormalScaling scaling_of_normal(std::uint64_t magnitude_bits);

// Returns the bit pattern of the double that a single widens to, exactly as the machine
// widens (a NaN keeps its payload and becomes quiet), without touching floating-point state.
std::uint64_t widen_single(std::uint32_t single_bits);

// Steps 1-3 of the number text: the sign position and the 16-digit decimal form of x (trailing
// zeros dropped), or the body of a non-finite value. 0.1 -> "1" e -1; 1e23 -> "9999999999999999"
// e 7.
DecimalForm generate_digits(double x);

// Step 4 of the number text: cuts the digit string to at most limit digits, half up on the decimal
// digits, then drops trailing zeros. "12345675" e -7, limit 7 -> "1234568" e -6.
void round_to_digits(DecimalForm& form, int limit);

}  // namespace quillmere
