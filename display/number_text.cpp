// The number text, in eight steps:
//   1. a single is widened exactly to double;
//   2. zero and the non-finite values are settled at once;
//   3. sixteen digits: the magnitude in the 80-bit extended format, an integer estimate k of
//      its decimal exponent, scaling by at most three table powers of ten and a carry
//      correction, each product rounded to the extended format to nearest, ties to even;
//      round_addend added to a 72-bit fraction g; the digits are those that sixteen
//      multiplications of g by ten would raise above the point, taken eight and sixteen at
//      a time as floor(g * 10^8) and floor(g * 10^16); trailing zeros dropped;
//   4. the digits cut to 7 for a single, half up;
//   5-8. fixed notation while |e| <= L and p <= L, exponent notation otherwise.
// The extended products are carried out exactly on the 64-bit significands with 128-bit
// integer products, so the caller's x87 and SSE settings are neither read nor changed. No
// division and no allocation: the text is built in number_text_buffer. A double that is
// finite and not zero, every value the benchmark prints, takes a path that makes the sixteen
// digits as one 16-byte group and lays them out with whole 16-byte stores; zero, the
// non-finite values and the singles take the general path through a DecimalForm.
#include "display/number_text.h"

#include <emmintrin.h>

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "display/number_text_internal.h"

namespace quillmere {

char number_text_buffer[number_text_buffer_size];

namespace {

using uint128 = unsigned __int128;

constexpr std::uint64_t double_sign_mask = std::uint64_t{1} << 63;
constexpr std::uint64_t double_fraction_mask = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t double_quiet_bit = std::uint64_t{1} << 51;
constexpr int double_exponent_all_ones = 0x7FF;

// The digit generation reads g as a fraction of 72 bits: 64 bits of f and 8 guard bits.
constexpr int fraction_bits = 72;

constexpr std::uint64_t ten_to_8 = 100'000'000;
constexpr std::uint64_t ten_to_16 = 10'000'000'000'000'000;
constexpr std::uint64_t eight_ascii_zeros = 0x3030303030303030;  // "00000000"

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

// a * b rounded to the extended format, to nearest, ties to even: multiply_extended.
inline Extended rounded_product(Extended a, Extended b) {
  const uint128 product = uint128{a.significand} * b.significand;  // in [2^126, 2^128)
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  // Normalised to [2^127, 2^128) without a branch, which would go either way about half the
  // time: the significand is then the high word, the low word what is rounded off.
  const int below_top = static_cast<int>(high >> 63) ^ 1;
  std::uint64_t significand = (high << below_top) | ((low >> 63) & below_top);
  const std::uint64_t rest = low << below_top;
  int exponent = a.exponent + b.exponent - extended_bias + 1 - below_top;
  // To nearest, ties to even: up when rest + (significand & 1) > half a unit.
  constexpr std::uint64_t half = std::uint64_t{1} << 63;
  significand += rest > half - (significand & 1) ? 1 : 0;
  if (significand == 0) {  // rounded up to 2^64
    significand = extended_integer_bit;
    ++exponent;
  }
  return {static_cast<std::uint16_t>(exponent), significand};
}

// Returns f * 10^-k, each table factor's product rounded to the extended format: the factors
// of the octal digits of |k| in the order ones, eights, sixty-fours; a zero digit is skipped.
// The eights and sixty-fours, which few of the run's values need (|k| >= 8), are out of line,
// so that the common path stays small enough to be inlined.
[[gnu::noinline]] Extended scale_by_larger_powers(Extended f, const Extended* powers,
                                                  unsigned magnitude) {
  const unsigned eights = (magnitude >> 3) & 7, sixty_fours = magnitude >> 6;
  if (eights != 0) f = rounded_product(f, powers[pow10_group_start[1] + eights - 1]);
  if (sixty_fours != 0) f = rounded_product(f, powers[pow10_group_start[2] + sixty_fours - 1]);
  return f;
}

inline Extended scale_by_power_of_ten(Extended f, int k) {
  const Extended* const powers = pow10_table + (k > 0 ? pow10_negative_start : 0);
  const unsigned magnitude = static_cast<unsigned>(k < 0 ? -k : k);
  assert(magnitude < 8 * 8 * 6);
  const unsigned ones = magnitude & 7;
  if (ones != 0) f = rounded_product(f, powers[pow10_group_start[0] + ones - 1]);
  if (magnitude >= 8) f = scale_by_larger_powers(f, powers, magnitude);
  return f;
}

// f * one_tenth, out of line: about one value in thirty needs it.
[[gnu::noinline]] Extended tenth_of_extended(Extended f) {
  return rounded_product(f, one_tenth);
}

bool is_below(Extended a, Extended b) {
  return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

// g = f + round_addend as a fraction of 2^72, and k: the magnitude is g * 10^k to sixteen
// digits, with g in [0.1, 1). g is kept as f's significand and its place: in units of 2^-72
// it is significand * 2^shift + round_addend * 2^8.
struct ScaledFraction {
  std::uint64_t significand;
  int shift;  // 5..8: f is in [1/16, 1)
  int k;
};

// Steps 3.1-3.4 for finite non-zero magnitude bits.
inline ScaledFraction scale_to_fraction(std::uint64_t magnitude_bits) {
  Extended f = to_extended(magnitude_bits);
  int k = estimate_decimal_exponent(f);
  f = scale_by_power_of_ten(f, k);
  // About one value in thirty: the estimate was one too low, or the digits would all carry.
  if (!is_below(f, carry_threshold)) {
    f = tenth_of_extended(f);
    ++k;
  }
  // f in [1/16, 1): all its 64 significand bits lie within the first 67 places after the
  // binary point, so g is exact in 72.
  const int shift = f.exponent - extended_bias + fraction_bits - 63;
  assert(shift >= 5 && shift <= 8);
  return {f.significand, shift, k};
}

// Returns floor(g * 10^i) for i = 8 or 16 (step 3.5 folded in): the product is exact in 128
// bits, below 2^126, and its whole part is what sixteen multiplications of g by ten would
// have raised above the point by the i-th.
template <std::uint64_t power_of_ten>
std::uint64_t whole_part_of_product(ScaledFraction g) {
  static_assert(power_of_ten <= ten_to_16);
  constexpr uint128 addend = uint128{round_addend << (fraction_bits - 64)} * power_of_ten;
  const uint128 product = uint128{g.significand} * (power_of_ten << g.shift) + addend;
  return static_cast<std::uint64_t>(product >> fraction_bits);
}

// Returns the decimal digits of two numbers below 10^8, a in the low and b in the high
// 64-bit lane, as sixteen byte values 0-9 in order, the first in the lowest byte. All four
// 4-digit groups, then all eight 2-digit groups, are split at once, each division by a
// multiplication with a scaled reciprocal, exact over the range it meets (the digit test
// checks every group value in every lane):
//   v / 10^4 = (v * 109951163) >> 40  for v < 10^8 (2^40 / 10^4 = 109951162.78, rounded up)
//   w / 100  = (w * 5243) >> 19       for w < 10^4 (2^19 / 100 = 5242.88, rounded up)
//   w / 10   = (w * 6554) >> 16       for w < 100  (2^16 / 10 = 6553.6, rounded up)
// SSE2 is part of every x86-64 processor, so this needs no other path.
inline __m128i sixteen_digit_values(std::uint64_t a, std::uint64_t b) {
  const __m128i eights = _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a));
  const __m128i high_fours =
      _mm_srli_epi64(_mm_mul_epu32(eights, _mm_set1_epi32(109951163)), 40);
  const __m128i low_fours =
      _mm_sub_epi64(eights, _mm_mul_epu32(high_fours, _mm_set1_epi32(10000)));
  const __m128i fours = _mm_or_si128(high_fours, _mm_slli_epi64(low_fours, 32));  // 4 x 32
  const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(5243)), 3);
  const __m128i below_hundred =
      _mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
  const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(below_hundred, 16));  // 8 x 16
  const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  return _mm_or_si128(tens, _mm_slli_epi16(ones, 8));  // 16 x 8
}

// sixteen_digit_chars, inline here.
inline SixteenDigitChars digit_chars_of(std::uint64_t high_eight, std::uint64_t low_eight) {
  const __m128i values = sixteen_digit_values(high_eight, low_eight);
  const auto zero_digits =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(values, _mm_setzero_si128())));
  const int count = std::bit_width(~zero_digits & 0xFFFF);  // one past the last non-zero
  const __m128i chars = _mm_add_epi8(values, _mm_set1_epi8('0'));
  const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(chars));
  const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(chars, 8)));
  return {uint128{high} << 64 | low, count};
}

// The digits of g * 10^8 and g * 10^16 above the point are exactly the first 8 and 16 that
// multiplying g by ten sixteen times would raise one at a time; the two products are
// independent of each other. d1 is never '0'.
inline SixteenDigitChars sixteen_digits(ScaledFraction g) {
  const std::uint64_t first_eight = whole_part_of_product<ten_to_8>(g);
  const std::uint64_t last_eight = whole_part_of_product<ten_to_16>(g) - first_eight * ten_to_8;
  return digit_chars_of(first_eight, last_eight);
}

void store_sixteen(char* at, uint128 chars) {
  std::memcpy(at, &chars, sizeof chars);
}

// Step 3 for finite non-zero magnitude bits: the magnitude is 0.d1..dn * 10^k.
void generate_finite_digits(std::uint64_t magnitude_bits, DecimalForm& form) {
  const ScaledFraction scaled = scale_to_fraction(magnitude_bits);
  const SixteenDigitChars sixteen = sixteen_digits(scaled);
  store_sixteen(form.digits, sixteen.chars);
  form.digit_count = sixteen.count;
  form.exponent = scaled.k - sixteen.count;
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

// The end of step 7: the letter and the exponent q, "D+16", "D-03", "D+100".
char* write_exponent_field(int q, char letter, char* out) {
  *out++ = letter;
  *out++ = q < 0 ? '-' : '+';
  std::uint32_t magnitude = static_cast<std::uint32_t>(q < 0 ? -q : q);
  const std::uint32_t tens = tenth_of(magnitude);
  if (magnitude >= 100) *out++ = static_cast<char>('0' + tenth_of(tens));
  *out++ = static_cast<char>('0' + tens - 10 * tenth_of(tens));
  *out++ = static_cast<char>('0' + magnitude - 10 * tens);
  return out;
}

// Step 7: "1D+16", "4.425697988050785D-03", "2.099062256753063D+100".
char* write_exponent(const DecimalForm& form, char letter, char* out) {
  const int n = form.digit_count;
  *out++ = form.digits[0];
  if (n > 1) {
    *out++ = '.';
    out = copy_chars(form.digits + 1, n - 1, out);
  }
  return write_exponent_field(n + form.exponent - 1, letter, out);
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

// The layout of a double's sixteen digits d1..d16 (n significant, the rest '0') with the point
// after p of them. Each writer stores whole 16-byte groups, which may reach past the end of
// the text: at most to the end of the second group of write_fixed_from_digits, behind the
// sign, 16 digits and the point.
constexpr std::size_t farthest_store_end = 1 + double_digits + 1 + 16;
static_assert(number_text_buffer_size >= farthest_store_end);

// Fixed notation, 1 <= p <= 16: d1..dp, the '0's past dn filling the integer part, then '.'
// and d(p+1)..dn when n > p. The point and the digits from d(p+1) on go over the digits
// stored first.
char* write_fixed_from_digits(uint128 chars, int n, int p, char* out) {
  store_sixteen(out, chars);
  out[p] = '.';
  store_sixteen(out + p + 1, (chars >> (8 * p - 8)) >> 8);  // two shifts: p may be 16
  return out + (n > p ? n + 1 : p);
}

// Fixed notation, p <= 0 and n - p <= 16: '.', -p times '0', d1..dn.
char* write_fraction_from_digits(uint128 chars, int n, int p, char* out) {
  *out++ = '.';
  constexpr uint128 sixteen_ascii_zeros = (uint128{eight_ascii_zeros} << 64) | eight_ascii_zeros;
  store_sixteen(out, sixteen_ascii_zeros);
  store_sixteen(out - p, chars);
  return out - p + n;
}

// Exponent notation: d1, then '.' and d2..dn when n > 1, then the exponent p - 1.
char* write_exponent_from_digits(uint128 chars, int n, int p, char* out) {
  out[0] = static_cast<char>(chars);
  out[1] = '.';
  store_sixteen(out + 2, chars >> 8);
  return write_exponent_field(p - 1, 'D', out + (n > 1 ? n + 1 : 1));
}

// Steps 3 and 5-8 of a finite non-zero double: its sign, then the sixteen digits laid out
// with the point after p = k of them (for a double the rounding of step 4 changes nothing).
std::string_view format_finite_double(std::uint64_t bits) {
  const ScaledFraction scaled = scale_to_fraction(bits & ~double_sign_mask);
  const SixteenDigitChars sixteen = sixteen_digits(scaled);
  const int n = sixteen.count;
  const int p = scaled.k;
  number_text_buffer[0] = (bits & double_sign_mask) != 0 ? '-' : ' ';
  char* const out = number_text_buffer + 1;
  char* end;
  if (p >= 1 && p <= double_digits) {
    end = write_fixed_from_digits(sixteen.chars, n, p, out);
  } else if (p <= 0 && n - p <= double_digits) {
    end = write_fraction_from_digits(sixteen.chars, n, p, out);
  } else {
    end = write_exponent_from_digits(sixteen.chars, n, p, out);
  }
  const auto length = static_cast<std::size_t>(end - number_text_buffer);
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
  return rounded_product(a, b);
}

SixteenDigitChars sixteen_digit_chars(std::uint64_t high_eight, std::uint64_t low_eight) {
  return digit_chars_of(high_eight, low_eight);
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
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t magnitude_bits = bits & ~double_sign_mask;
  constexpr std::uint64_t infinity_bits = std::uint64_t{double_exponent_all_ones} << 52;
  // Zero wraps round to the top: one test leaves zero and the non-finite values out.
  if (magnitude_bits - 1 < infinity_bits - 1) return format_finite_double(bits);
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
