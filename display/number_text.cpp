// The number text, in eight steps:
//   1. a single is widened exactly to double;
//   2. zero and the non-finite values are settled at once;
//   3. sixteen digits: the magnitude in the 80-bit extended format, an integer estimate k of
//      its decimal exponent, scaling by at most three table powers of ten and a carry
//      correction, each product rounded to the extended format to nearest, ties to even;
//      round_addend added to a 72-bit fraction, whose digits rise above the point one at a
//      time as it is multiplied by ten; trailing zeros dropped;
//   4. the digits cut to 7 for a single, half up;
//   5-8. fixed notation while |e| <= L and p <= L, exponent notation otherwise.
// The extended products are carried out exactly on the 64-bit significands with 128-bit
// integer products, so the caller's x87 and SSE settings are neither read nor changed. No
// division and no allocation: the text is built in number_text_buffer.
#include "display/number_text.h"

#include <bit>
#include <cassert>
#include <cstdint>

#include "display/number_text_internal.h"

namespace quillmere {

char number_text_buffer[number_text_capacity];

namespace {

using uint128 = unsigned __int128;

constexpr std::uint64_t double_sign_mask = std::uint64_t{1} << 63;
constexpr std::uint64_t double_fraction_mask = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t double_quiet_bit = std::uint64_t{1} << 51;
constexpr int double_exponent_all_ones = 0x7FF;

// The digit generation reads g as a fraction of 72 bits: 64 bits of f and 8 guard bits.
constexpr int fraction_bits = 72;
constexpr uint128 fraction_mask = (uint128{1} << fraction_bits) - 1;

// Returns floor(n / 10) by a multiply and a shift; exact for every 32-bit n.
constexpr std::uint32_t tenth_of(std::uint32_t n) {
  return static_cast<std::uint32_t>((std::uint64_t{n} * 0xCCCCCCCDu) >> 35);
}

// Returns the body of a non-finite double: the negative quiet NaN with no payload is the
// indefinite value the machine makes for an invalid operation.
std::string_view non_finite_body(std::uint64_t double_bits) {
  std::uint64_t fraction = double_bits & double_fraction_mask;
  if (fraction == 0) return "1.#INF";
  if ((double_bits & double_sign_mask) != 0 && fraction == double_quiet_bit) return "1.#IND";
  return "1.#NAN";
}

// Returns f * 10^-k, each table factor's product rounded to the extended format: the factors
// of the octal digits of |k| in the order ones, eights, sixty-fours; a zero digit is skipped.
Extended scale_by_power_of_ten(Extended f, int k) {
  const int start = k > 0 ? pow10_negative_start : 0;
  int magnitude = k < 0 ? -k : k;
  assert(magnitude < 8 * 8 * 6);
  for (int group = 0; group < 3; ++group, magnitude >>= 3) {
    const int digit = magnitude & 7;
    if (digit != 0)
      f = multiply_extended(f, pow10_table[start + pow10_group_start[group] + digit - 1]);
  }
  return f;
}

bool is_below(Extended a, Extended b) {
  return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

// Returns f in [1/16, 1) as a fraction of 2^72: all its 64 significand bits lie within the
// first 67 places after the binary point, so this is exact.
uint128 to_fraction72(Extended f) {
  const int shift = f.exponent - extended_bias + fraction_bits - 63;  // 5..8
  assert(shift >= 5 && shift <= 8);
  return uint128{f.significand} << shift;
}

// Writes the first 16 digits of the fraction g, truncated, and returns their count once the
// trailing zeros are gone. This chain of dependent products is most of the cost of a call;
// starting the last eight digits from g * 10^8 as a second chain saved only about 4 ns.
int write_sixteen_digits(uint128 g, char* digits) {
  for (int i = 0; i < double_digits; ++i) {
    g *= 10;
    digits[i] = static_cast<char>('0' + static_cast<int>(g >> fraction_bits));
    g &= fraction_mask;
  }
  int count = double_digits;
  while (count > 1 && digits[count - 1] == '0') --count;
  return count;
}

// Step 3 for finite non-zero magnitude bits: the magnitude is 0.d1..dn * 10^k.
void generate_finite_digits(std::uint64_t magnitude_bits, DecimalForm& form) {
  Extended f = to_extended(magnitude_bits);
  int k = estimate_decimal_exponent(f);
  f = scale_by_power_of_ten(f, k);
  // About one value in thirty: the estimate was one too low, or the digits would all carry.
  if (!is_below(f, carry_threshold)) {
    f = multiply_extended(f, one_tenth);
    ++k;
  }
  const uint128 g = to_fraction72(f) + (uint128{round_addend} << (fraction_bits - 64));
  form.digit_count = write_sixteen_digits(g, form.digits);
  form.exponent = k - form.digit_count;
}

void drop_trailing_zeros(DecimalForm& form) {
  while (form.digit_count > 1 && form.digits[form.digit_count - 1] == '0') {
    --form.digit_count;
    ++form.exponent;
  }
}

// Adds one unit at the last digit; a digit that becomes ten is dropped and carries on.
void add_one_to_last_digit(DecimalForm& form) {
  for (int i = form.digit_count - 1;; --i) {
    if (form.digits[i] != '9') {
      ++form.digits[i];
      return;
    }
    --form.digit_count;
    ++form.exponent;
    if (i == 0) {
      form.digits[0] = '1';
      form.digit_count = 1;
      return;
    }
  }
}

char* copy_chars(const char* from, int count, char* out) {
  for (int i = 0; i < count; ++i) *out++ = from[i];
  return out;
}

char* fill_zeros(int count, char* out) {
  for (int i = 0; i < count; ++i) *out++ = '0';
  return out;
}

// Step 6: "100", "41.25", ".0001".
char* write_fixed(const DecimalForm& form, char* out) {
  const int n = form.digit_count;
  const int point = n + form.exponent;
  if (point <= 0) {
    *out++ = '.';
    out = fill_zeros(-point, out);
    return copy_chars(form.digits, n, out);
  }
  if (n <= point) return fill_zeros(point - n, copy_chars(form.digits, n, out));
  out = copy_chars(form.digits, point, out);
  *out++ = '.';
  return copy_chars(form.digits + point, n - point, out);
}

// Step 7: "1D+16", "4.425697988050785D-03", "2.099062256753063D+100".
char* write_exponent(const DecimalForm& form, char letter, char* out) {
  const int n = form.digit_count;
  *out++ = form.digits[0];
  if (n > 1) {
    *out++ = '.';
    out = copy_chars(form.digits + 1, n - 1, out);
  }
  *out++ = letter;
  const int q = n + form.exponent - 1;
  *out++ = q < 0 ? '-' : '+';
  std::uint32_t magnitude = static_cast<std::uint32_t>(q < 0 ? -q : q);
  const std::uint32_t tens = tenth_of(magnitude);
  if (magnitude >= 100) *out++ = static_cast<char>('0' + tenth_of(tens));
  *out++ = static_cast<char>('0' + tens - 10 * tenth_of(tens));
  *out++ = static_cast<char>('0' + magnitude - 10 * tens);
  return out;
}

// Steps 5 and 8: the sign position, then fixed notation while |e| <= L and p <= L.
std::string_view lay_out(const DecimalForm& form, int limit, char letter) {
  char* out = number_text_buffer;
  *out++ = form.sign_position;
  if (!form.non_finite_body.empty()) {
    const std::string_view body = form.non_finite_body;
    out = copy_chars(body.data(), static_cast<int>(body.size()), out);
  } else {
    const int e = form.exponent;
    const bool fixed = e >= -limit && e <= limit && form.digit_count + e <= limit;
    out = fixed ? write_fixed(form, out) : write_exponent(form, letter, out);
  }
  const auto length = static_cast<std::size_t>(out - number_text_buffer);
  assert(length <= longest_number_text);
  return {number_text_buffer, length};
}

// The sign position and the decimal digits of a 32-bit magnitude.
std::string_view lay_out_integer(bool negative, std::uint32_t magnitude) {
  char reversed[10];
  int count = 0;
  do {
    const std::uint32_t rest = tenth_of(magnitude);
    reversed[count++] = static_cast<char>('0' + magnitude - 10 * rest);
    magnitude = rest;
  } while (magnitude != 0);
  char* out = number_text_buffer;
  *out++ = negative ? '-' : ' ';
  while (count > 0) *out++ = reversed[--count];
  return {number_text_buffer, static_cast<std::size_t>(out - number_text_buffer)};
}

}  // namespace

Extended multiply_extended(Extended a, Extended b) {
  const uint128 product = uint128{a.significand} * b.significand;  // in [2^126, 2^128)
  const bool top_bit_set = (product >> 127) != 0;
  const int shift = top_bit_set ? 64 : 63;
  int exponent = a.exponent + b.exponent - extended_bias + (top_bit_set ? 1 : 0);
  std::uint64_t significand = static_cast<std::uint64_t>(product >> shift);
  const uint128 rest = product & ((uint128{1} << shift) - 1);
  const uint128 half = uint128{1} << (shift - 1);
  if (rest > half || (rest == half && (significand & 1) != 0)) {
    if (++significand == 0) {  // rounded up to 2^64
      significand = extended_integer_bit;
      ++exponent;
    }
  }
  return {static_cast<std::uint16_t>(exponent), significand};
}

Extended to_extended(std::uint64_t double_bits) {
  const int biased = static_cast<int>((double_bits >> 52) & 0x7FF);
  const std::uint64_t fraction = double_bits & double_fraction_mask;
  if (biased == 0) {  // subnormal: fraction * 2^-1074
    const int shift = std::countl_zero(fraction);
    return {static_cast<std::uint16_t>(extended_bias + 63 - 1074 - shift), fraction << shift};
  }
  return {static_cast<std::uint16_t>(biased - 1023 + extended_bias),
          (fraction << 11) | extended_integer_bit};
}

int estimate_decimal_exponent(Extended f) {
  const int e = f.exponent;
  const int t = static_cast<int>(f.significand >> 56);
  // An arithmetic shift is the division by 65536 rounding toward minus infinity.
  return (19728 * e + 77 * (e >> 8) + 154 * t - 323162868) >> 16;
}

std::uint64_t widen_single(std::uint32_t single_bits) {
  const std::uint64_t sign = std::uint64_t{single_bits >> 31} << 63;
  const int biased = static_cast<int>((single_bits >> 23) & 0xFF);
  const std::uint64_t fraction = single_bits & 0x7FFFFF;
  if (biased == 0xFF) {
    const std::uint64_t nan_quiet = fraction != 0 ? double_quiet_bit : 0;
    return sign | (std::uint64_t{0x7FF} << 52) | nan_quiet | (fraction << 29);
  }
  if (biased != 0) return sign | (std::uint64_t(biased - 127 + 1023) << 52) | (fraction << 29);
  if (fraction == 0) return sign;
  // A subnormal single, fraction * 2^-149, is a normal double: put its top bit at bit 52.
  const int shift = std::countl_zero(fraction) - 11;
  const int exponent = -149 + 52 - shift;
  return sign | (std::uint64_t(exponent + 1023) << 52) |
         ((fraction << shift) & double_fraction_mask);
}

DecimalForm generate_digits(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t magnitude_bits = bits & ~double_sign_mask;
  DecimalForm form;
  if (magnitude_bits == 0) {  // +0 and -0
    form.digits[0] = '0';
    form.digit_count = 1;
    return form;
  }
  form.sign_position = (bits & double_sign_mask) != 0 ? '-' : ' ';
  if (static_cast<int>(magnitude_bits >> 52) == double_exponent_all_ones) {
    form.non_finite_body = non_finite_body(bits);
    return form;
  }
  generate_finite_digits(magnitude_bits, form);
  return form;
}

void round_to_digits(DecimalForm& form, int limit) {
  if (!form.non_finite_body.empty()) return;
  if (form.digit_count > limit) {
    form.exponent += form.digit_count - limit;
    const bool round_up = form.digits[limit] >= '5';
    form.digit_count = limit;
    if (round_up) add_one_to_last_digit(form);
  }
  drop_trailing_zeros(form);
}

std::string_view format_number(double value) {
  DecimalForm form = generate_digits(value);
  round_to_digits(form, double_digits);
  return lay_out(form, double_digits, 'D');
}

std::string_view format_number(float value) {
  const std::uint64_t widened = widen_single(std::bit_cast<std::uint32_t>(value));
  DecimalForm form = generate_digits(std::bit_cast<double>(widened));
  round_to_digits(form, single_digits);
  return lay_out(form, single_digits, 'E');
}

std::string_view format_number(std::int16_t value) {
  return format_number(std::int32_t{value});
}

std::string_view format_number(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return lay_out_integer(value < 0, value < 0 ? 0u - bits : bits);
}

}  // namespace quillmere
