// The number text the plain way, one digit at a time: the reference that the formatter's
// fast paths are checked against, digit for digit. Every step is the simplest form of its
// rule: the table products rounded in 128-bit integers, sixteen multiplications by ten of
// the 72-bit fraction, the digits cut and laid out one character at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/number_text_internal.h"

namespace quillmere::reference {

using uint128 = unsigned __int128;

inline Extended multiply(Extended a, Extended b) {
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

// |x| of a finite non-zero double; a subnormal is normalised.
inline Extended magnitude_of(std::uint64_t bits) {
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) {
    return {static_cast<std::uint16_t>(biased - 1023 + extended_bias),
            (fraction << 11) | extended_integer_bit};
  }
  int exponent = extended_bias - 1074 + 63;
  while ((fraction & extended_integer_bit) == 0) {
    fraction <<= 1;
    --exponent;
  }
  return {static_cast<std::uint16_t>(exponent), fraction};
}

inline int decimal_exponent_estimate(Extended f) {
  const int e = f.exponent;
  const int t = static_cast<int>(f.significand >> 56);
  const int numerator = 19728 * e + 77 * (e / 256) + 154 * t - 323162868;
  // Division rounding toward minus infinity.
  return numerator >= 0 ? numerator / 65536 : -((-numerator + 65535) / 65536);
}

inline Extended scaled(Extended f, int k) {
  const int start = k > 0 ? pow10_negative_start : 0;
  int magnitude = k < 0 ? -k : k;
  for (int group = 0; group < 3; ++group, magnitude /= 8) {
    const int digit = magnitude % 8;
    if (digit != 0) f = multiply(f, pow10_table[start + pow10_group_start[group] + digit - 1]);
  }
  return f;
}

// The digits d1..d16 and k of 0.d1..d16 * 10^k.
struct SixteenDigits {
  std::string digits;
  int k = 0;
};

inline SixteenDigits sixteen_digits(std::uint64_t bits) {
  Extended f = magnitude_of(bits);
  int k = decimal_exponent_estimate(f);
  f = scaled(f, k);
  const bool carries = f.exponent > carry_threshold.exponent ||
                       (f.exponent == carry_threshold.exponent &&
                        f.significand >= carry_threshold.significand);
  if (carries) {
    f = multiply(f, one_tenth);
    ++k;
  }
  // g = f + round_addend as a fraction of 2^72.
  const int shift = f.exponent - extended_bias + 72 - 63;
  uint128 g = (uint128{f.significand} << shift) + (uint128{round_addend} << 8);
  const uint128 fraction_mask = (uint128{1} << 72) - 1;
  SixteenDigits result;
  for (int i = 0; i < double_digits; ++i) {
    g *= 10;
    result.digits += static_cast<char>('0' + static_cast<int>(g >> 72));
    g &= fraction_mask;
  }
  result.k = k;
  return result;
}

// The decimal form of a finite value: digits with magnitude digits * 10^exponent.
struct Form {
  std::string digits;
  int exponent = 0;
};

inline void drop_trailing_zeros(Form& form) {
  while (form.digits.size() > 1 && form.digits.back() == '0') {
    form.digits.pop_back();
    ++form.exponent;
  }
}

// Half up on the decimal digits to at most limit digits.
inline void round_to(Form& form, int limit) {
  if (static_cast<int>(form.digits.size()) > limit) {
    form.exponent += static_cast<int>(form.digits.size()) - limit;
    const bool round_up = form.digits[limit] >= '5';
    form.digits.resize(limit);
    while (round_up) {
      if (form.digits.back() != '9') {
        ++form.digits.back();
        break;
      }
      form.digits.pop_back();
      ++form.exponent;
      if (form.digits.empty()) {
        form.digits = "1";
        break;
      }
    }
  }
  drop_trailing_zeros(form);
}

inline std::string laid_out(const Form& form, int limit, char letter) {
  const int n = static_cast<int>(form.digits.size());
  const int e = form.exponent;
  const int p = n + e;
  std::string body;
  if (e >= -limit && e <= limit && p <= limit) {
    if (p <= 0) {
      body = "." + std::string(-p, '0') + form.digits;
    } else if (n <= p) {
      body = form.digits + std::string(p - n, '0');
    } else {
      body = form.digits.substr(0, p) + "." + form.digits.substr(p);
    }
    return body;
  }
  body = form.digits.substr(0, 1);
  if (n > 1) body += "." + form.digits.substr(1);
  const int q = p - 1;
  const int magnitude = q < 0 ? -q : q;
  body += letter;
  body += q < 0 ? '-' : '+';
  if (magnitude >= 100) body += static_cast<char>('0' + magnitude / 100);
  body += static_cast<char>('0' + magnitude / 10 % 10);
  body += static_cast<char>('0' + magnitude % 10);
  return body;
}

inline std::string text_of_double_bits(std::uint64_t bits, int limit, char letter) {
  const bool negative = (bits >> 63) != 0;
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  if (magnitude == 0) return " 0";
  const std::string sign = negative ? "-" : " ";
  if ((magnitude >> 52) == 0x7FF) {
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (fraction == 0) return sign + "1.#INF";
    if (negative && fraction == (std::uint64_t{1} << 51)) return sign + "1.#IND";
    return sign + "1.#NAN";
  }
  const SixteenDigits sixteen = sixteen_digits(magnitude);
  Form form{sixteen.digits, sixteen.k - double_digits};
  round_to(form, limit);
  return sign + laid_out(form, limit, letter);
}

inline std::string text_of(double value) {
  return text_of_double_bits(std::bit_cast<std::uint64_t>(value), double_digits, 'D');
}

// A single widens exactly to double; the machine's own widening does it.
inline std::string text_of(float value) {
  volatile float single = value;
  const double widened = single;
  return text_of_double_bits(std::bit_cast<std::uint64_t>(widened), single_digits, 'E');
}

}  // namespace quillmere::reference
