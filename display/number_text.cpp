// The number text, in eight steps:
//   1. a single is widened exactly to double;
//   2. zero and the non-finite values are settled at once;
//   3. sixteen digits: the magnitude in the 80-bit extended format, an integer estimate k of
//      its decimal exponent, scaling by at most three table powers of ten and a carry
//      correction, each product rounded to the extended format to nearest, ties to even;
//      round_addend added to a 72-bit fraction g; the digits are those that sixteen
//      multiplications of g by ten would raise above the point, taken four at a time as
//      floor(g * 10^4), floor(g * 10^8), floor(g * 10^12) and floor(g * 10^16); trailing
//      zeros dropped;
//   4. the digits cut to 7 for a single, half up;
//   5-8. fixed notation while |e| <= L and p <= L, exponent notation otherwise.
// The extended products are carried out exactly on the 64-bit significands with 128-bit
// integer products, so the caller's x87 and SSE settings are neither read nor changed. No
// division and no allocation: the text is built in number_text_buffer.
//
// A double that is finite and not zero, every value the benchmark prints, takes a path built
// for a short chain of dependent steps and few instructions: for |k| <= 8 one table product,
// its factor and k read by the exponent, normalised by conditional moves and rounded once; the
// four digit products side by side, the sixteen digits split in vector lanes and laid out with
// whole 16-byte stores, without a branch between fixed and exponent notation. What few values
// need (|k| > 8, the carry) goes out of line to the same steps. Zero, the non-finite values,
// the singles and the rare cases take the general path through a DecimalForm.
#include "display/number_text.h"


#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "display/number_text_internal.h"
#include "platform/x86/number_kernels.h"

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

constexpr std::uint64_t ten_to_4 = 10'000;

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

// ---------------------------------------------------------------------------------------
// Step 3: the extended products.

// A table factor of a product: its significand, and its exponent less extended_bias plus one,
// the product's exponent over f's when the product of the significands reaches 2^127.
struct Factor {
  std::uint64_t significand;
  std::int64_t exponent;
};

constexpr Factor factor_of(Extended power) {
  return {power.significand, power.exponent - extended_bias + 1};
}

// An extended value in full registers: its significand and its biased exponent. A rounding
// that carries out to 2^64 leaves a significand of 0, which every later product keeps: the
// fast path leaves there, and the Extended product below makes it 2^63 a binade higher.
struct WideExtended {
  std::uint64_t significand;
  std::int64_t exponent;
};

// f * factor rounded to the extended format, to nearest, ties to even. The product of the
// significands is shifted up a place when it lies below 2^127, by a variable count rather
// than chosen by a branch, which would go either way about half the time.
inline WideExtended rounded_product(WideExtended f, Factor factor) {
  const uint128 product = uint128{f.significand} * factor.significand;
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  const std::uint64_t below_top = ~high >> 63;
  std::uint64_t rounded = high << below_top | (low >> 63 & below_top);
  const std::uint64_t rest = low << below_top;
  // To nearest, ties to even: up when rest + (rounded & 1) > half, on the carry out of
  // rest + (rounded & 1) + (half - 1).
  constexpr std::uint64_t half = std::uint64_t{1} << 63;
  std::uint64_t ignored;
  rounded += __builtin_add_overflow(rest, (half - 1) + (rounded & 1), &ignored);
  return {rounded, f.exponent + factor.exponent - static_cast<std::int64_t>(below_top)};
}

// a * b rounded to the extended format, to nearest, ties to even: multiply_extended. A
// rounding up to 2^64 is 2^63 one binade higher.
inline Extended rounded_product(Extended a, Extended b) {
  WideExtended product = rounded_product(WideExtended{a.significand, a.exponent}, factor_of(b));
  if (product.significand == 0) [[unlikely]] {
    product = {extended_integer_bit, product.exponent + 1};
  }
  return {static_cast<std::uint16_t>(product.exponent), product.significand};
}

// 10^j for j = -7..7 at entry 7 + j: the factors of an estimate |k| below 8, and of the ones
// digit of any k, one product each. They are pow10_table's entries for 1..7 and -1..-7 with
// the exact 1 between them, by which the product is f itself, so that k = 0 needs no test.
constexpr int powers_near_one_middle = 7;
constexpr auto powers_near_one = [] {
  std::array<Extended, 2 * powers_near_one_middle + 1> powers{};
  powers[powers_near_one_middle] = {extended_bias, extended_integer_bit};
  for (int j = 1; j <= powers_near_one_middle; ++j) {
    powers[powers_near_one_middle + j] = pow10_table[pow10_group_start[0] + j - 1];
    powers[powers_near_one_middle - j] =
        pow10_table[pow10_negative_start + pow10_group_start[0] + j - 1];
  }
  return powers;
}();

bool is_near_one(int k) {
  return k >= -powers_near_one_middle && k <= powers_near_one_middle;
}

// f * 10^-k for |k| < 8: the one factor of the ones digit.
inline Extended scale_near_one(Extended f, int k) {
  assert(is_near_one(k));
  return rounded_product(f, powers_near_one[powers_near_one_middle - k]);
}

// f * 10^-k for any k: the ones, eights and sixty-fours factors of |k| in that order, a zero
// digit skipped (a ones digit of zero multiplies by the exact 1, which leaves f as it is).
inline Extended scale_by_power_of_ten(Extended f, int k) {
  if (is_near_one(k)) return scale_near_one(f, k);
  const Extended* const powers = pow10_table + (k > 0 ? pow10_negative_start : 0);
  const int magnitude = k < 0 ? -k : k;
  assert(magnitude < 8 * 8 * 6);
  const int ones = magnitude & 7, eights = (magnitude >> 3) & 7, sixty_fours = magnitude >> 6;
  f = scale_near_one(f, k > 0 ? ones : -ones);
  if (eights != 0) f = rounded_product(f, powers[pow10_group_start[1] + eights - 1]);
  if (sixty_fours != 0) f = rounded_product(f, powers[pow10_group_start[2] + sixty_fours - 1]);
  return f;
}

bool is_below(Extended a, Extended b) {
  return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

// ---------------------------------------------------------------------------------------
// Step 3: the digits of g = f + round_addend.
//
// f lies in [1/16, 2) after the scaling (at or above 1 only when it is to carry), in one of
// five binades b = 0..4, [2^(b-4), 2^(b-3)); all 64 bits of its significand then lie within
// the first 68 places after the binary point, so g * 2^72 = significand * 2^(b+5) +
// round_addend * 2^8 is exact, and the first 4i digits of g are the whole part of
// g * 10^4i: what sixteen multiplications of g by ten would have raised above the point by
// the 4i-th, while g < 1. The four products are independent of each other.
constexpr int binade_count = 5;

int binade_of(Extended f) {
  const int binade = f.exponent - (extended_bias - 4);
  assert(binade >= 0 && binade < binade_count);
  return binade;
}

// The factors of the digit products in binade b: g * 2^72 = (significand + addend) * 2^(b+5),
// so that the first 4i digits are ((significand + addend) * powers[i-1]) >> 72, a product
// below 2^127, when the sum does not overflow (the significand then lies within addend of
// 2^64, as f just below 1/8, 1/4, 1/2 or 1 does).
struct BinadeFactors {
  std::uint64_t addend;     // round_addend * 2^8 / 2^(b+5), exact: 922 * 2^8 = 461 * 2^9
  std::uint64_t powers[4];  // 10^4, 10^8, 10^12 and 10^16 times 2^(b+5), below 2^63
};

constexpr auto binade_factors = [] {
  std::array<BinadeFactors, binade_count> factors{};
  for (int b = 0; b < binade_count; ++b) {
    const int shift = b + 5;
    const std::uint64_t addend = round_addend << (fraction_bits - 64);
    if ((addend >> shift) << shift != addend) throw "round_addend not exact in every binade";
    factors[b].addend = addend >> shift;
    std::uint64_t power = 1;
    for (std::uint64_t& scaled_power : factors[b].powers) {
      power *= ten_to_4;
      scaled_power = power << shift;
    }
  }
  return factors;
}();

// The four groups of four digits, d1..d4 first, each times 4 in 16 bits of one word: the
// form digit_register_of splits. Each group is the difference of two digit products.
inline std::uint64_t packed_groups(std::uint64_t first_4, std::uint64_t first_8,
                                   std::uint64_t first_12, std::uint64_t first_16) {
  const std::uint64_t second = first_8 - first_4 * ten_to_4;
  const std::uint64_t third = first_12 - first_8 * ten_to_4;
  const std::uint64_t fourth = first_16 - first_12 * ten_to_4;
  return first_4 << 2 | second << 18 | third << 34 | fourth << 50;
}

// The digit groups of any f in [1/16, 1 - round_addend): the addend goes into each product
// in 128 bits.
std::uint64_t digit_groups_of(Extended f) {
  const BinadeFactors& factors = binade_factors[binade_of(f)];
  const auto first_digits = [&](int i) {
    const uint128 product =
        uint128{f.significand} * factors.powers[i] + uint128{factors.addend} * factors.powers[i];
    return static_cast<std::uint64_t>(product >> fraction_bits);
  };
  return packed_groups(first_digits(0), first_digits(1), first_digits(2), first_digits(3));
}

// Sixteen digit characters in the form of Kernels (a register where it has one), d1 first,
// and the place of the last that is not '0' (one is, at least): their count up to it, less
// one.
template <typename Kernels>
struct DigitRegister {
  typename Kernels::Chars chars;
  int last;

  int count() const { return last + 1; }
};

// The digits of four groups below 10^4, held times 4 in the 16-bit fields of `groups`, d1
// first (platform/x86/number_kernels.h).
template <typename Kernels>
inline DigitRegister<Kernels> digit_register_of(std::uint64_t groups) {
  DigitRegister<Kernels> digits;
  digits.chars = Kernels::digit_chars(groups, digits.last);
  return digits;
}

// Step 3 for finite non-zero magnitude bits, step by step, up to the trailing zeros: the
// magnitude is 0.d1..d16 * 10^k, and d1 is never '0'.
struct SixteenDigits {
  DigitRegister<platform::NativeNumberKernels> digits;
  int k;
};

SixteenDigits sixteen_digits_of(std::uint64_t magnitude_bits) {
  const Extended f = to_extended(magnitude_bits);
  int k = estimate_decimal_exponent(f);
  Extended scaled = scale_by_power_of_ten(f, k);
  if (!is_below(scaled, carry_threshold)) {
    scaled = rounded_product(scaled, one_tenth);
    ++k;
  }
  return {digit_register_of<platform::NativeNumberKernels>(digit_groups_of(scaled)), k};
}

// Step 3 for finite non-zero magnitude bits: the magnitude is 0.d1..dn * 10^k.
void generate_finite_digits(std::uint64_t magnitude_bits, DecimalForm& form) {
  const SixteenDigits sixteen = sixteen_digits_of(magnitude_bits);
  platform::NativeNumberKernels::store(form.digits, sixteen.digits.chars);
  form.digit_count = sixteen.digits.count();
  form.exponent = sixteen.k - sixteen.digits.count();
}

// ---------------------------------------------------------------------------------------
// Steps 4-8 through a DecimalForm.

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

// Steps 1-8 of a double through its DecimalForm: zero, the non-finite values, and the rare
// cases of the finite ones.
[[gnu::noinline]] std::string_view format_through_decimal_form(std::uint64_t bits) {
  DecimalForm form = generate_digits(std::bit_cast<double>(bits));
  round_to_digits(form, double_digits);
  return lay_out(form, double_digits, 'D');
}

// ---------------------------------------------------------------------------------------
// Steps 3 and 5-8 of a finite non-zero double on its own path: the same arithmetic, in
// fewer instructions and with a shorter chain of dependent ones, for every double the
// benchmark prints.

// The estimate of step 3.2 for a normal double of biased exponent E, from its magnitude bits:
// with Ex = E + 15360 its extended exponent, Ex / 256 = E / 256 + 60, and w = bits >> 45 =
// 128 E + t - 128, the estimate's sum is 154 w + 16 E + 77 (E / 256) + the constant below.
// The terms in E alone are a table by E, so that the estimate takes one multiplication.
constexpr int extended_from_double_exponent = extended_bias - 1023;  // 15360 = 60 * 256
static_assert(extended_from_double_exponent % 256 == 0);
constexpr std::int64_t estimate_terms_without_e[] = {
    19728 * std::int64_t{extended_from_double_exponent},  // of 19728 Ex
    77 * (extended_from_double_exponent / 256),           // of 77 (Ex / 256)
    154 * 128,                                            // of 154 t
    -323162868};
constexpr std::int64_t estimate_constant =
    estimate_terms_without_e[0] + estimate_terms_without_e[1] + estimate_terms_without_e[2] +
    estimate_terms_without_e[3];

constexpr auto estimate_terms = [] {
  std::array<std::int32_t, double_exponent_all_ones + 1> terms{};
  for (int e = 1; e < double_exponent_all_ones; ++e) {
    terms[e] = static_cast<std::int32_t>(16 * e + 77 * (e >> 8) + estimate_constant);
  }
  return terms;
}();

inline std::int64_t estimate_of_normal(std::uint64_t magnitude_bits) {
  const auto w = static_cast<std::int64_t>(magnitude_bits >> 45);
  return (estimate_terms[magnitude_bits >> 52] + 154 * w) >> 16;
}

// The factors of a single product, f * 10^-k for |k| <= 8, at entry k + 8, in two arrays of
// 8-byte entries, so that k indexes them directly: the ones' factors near one, and for
// |k| = 8 the eights' first, since the ones digit 0 takes the exact 1.
constexpr int single_product_limit = 8;

struct SingleFactors {
  std::uint64_t significands[2 * single_product_limit + 1];
  std::int64_t exponents[2 * single_product_limit + 1];

  constexpr Factor operator[](std::int64_t k) const {
    return {significands[k + single_product_limit], exponents[k + single_product_limit]};
  }
};

constexpr auto single_factors = [] {
  SingleFactors factors{};
  for (int k = -single_product_limit; k <= single_product_limit; ++k) {
    const int magnitude = k < 0 ? -k : k;
    const Extended power =
        magnitude < 8 ? powers_near_one[powers_near_one_middle - k]
                      : pow10_table[(k > 0 ? pow10_negative_start : 0) + pow10_group_start[1]];
    factors.significands[k + single_product_limit] = factor_of(power).significand;
    factors.exponents[k + single_product_limit] = factor_of(power).exponent;
  }
  return factors;
}();

// The near-one window: the doubles whose biased exponent E admits only estimates within
// single_product_limit of 0. For each E the estimate's sum grows by 154 * 127 < 65536 as t goes
// through 128..255, so that it takes two values at most, k_E and k_E + 1, the second from a
// threshold on w = 128 E + t - 128 = magnitude_bits >> 45 on. The table holds, by E, that
// threshold and for both estimates what their one product needs: a single load after the
// exponent gives the factor (the test rebuilds every (E, t) from the estimate itself).
struct NearOneScale {
  std::uint64_t significand;         // of 10^-k, single_factors[k]
  std::uint64_t below_top_addend;    // round_addend << below_top_shift; 0 where f >= 1
  std::uint64_t overflow_threshold;  // 2^64 - below_top_addend - 2, see format_near_one
  std::uint32_t top_addend;          // below_top_addend / 2, when the product's top bit is set
  std::int8_t below_top_shift;       // 3 - b for f's binade b, the product's top bit not set
  std::int8_t k;
};

struct alignas(64) NearOneExponent {
  std::uint64_t threshold;  // the w from which the estimate is k_E + 1; beyond E's w if never
  NearOneScale scales[2];   // for k_E and k_E + 1
};

// The estimate for the extended exponent e and the top 8 significand bits t: an arithmetic
// shift is the division by 65536 rounding toward minus infinity.
constexpr int estimate_of_extended(int e, int t) {
  return (19728 * e + 77 * (e >> 8) + 154 * t - 323162868) >> 16;
}

// The same for the biased exponent of a double.
constexpr int estimate_of(int double_exponent, int t) {
  return estimate_of_extended(double_exponent + extended_from_double_exponent, t);
}

constexpr bool is_in_near_one_window(int double_exponent) {
  return estimate_of(double_exponent, 128) >= -single_product_limit &&
         estimate_of(double_exponent, 255) <= single_product_limit;
}

constexpr int first_near_one_exponent = [] {
  int e = 1;
  while (!is_in_near_one_window(e)) ++e;
  return e;
}();

constexpr int near_one_exponent_count = [] {
  int count = 0;
  while (is_in_near_one_window(first_near_one_exponent + count)) ++count;
  return count;
}();

constexpr std::uint64_t near_one_window_start = std::uint64_t{first_near_one_exponent} << 7;
constexpr std::uint64_t near_one_window_size = std::uint64_t{near_one_exponent_count} << 7;

// The shift below the top bit: f = significand * 2^(E - 1023 + factor exponent - 64), its
// binade b = E - 1023 + factor exponent + 3, and s = 3 - b, -1 where f >= 1 even so.
constexpr NearOneScale near_one_scale(int double_exponent, int k) {
  const Factor factor = single_factors[k];
  const int shift = 3 - (double_exponent - 1023 + static_cast<int>(factor.exponent) + 3);
  const std::uint64_t below_top_addend = shift >= 0 ? round_addend << shift : 0;
  return {factor.significand,
          below_top_addend,
          ~below_top_addend - 1,
          static_cast<std::uint32_t>(below_top_addend / 2),
          static_cast<std::int8_t>(shift),
          static_cast<std::int8_t>(k)};
}

constexpr auto near_one_exponents = [] {
  std::array<NearOneExponent, near_one_exponent_count> exponents{};
  for (int i = 0; i < near_one_exponent_count; ++i) {
    const int e = first_near_one_exponent + i;
    int t = 128;
    while (t < 256 && estimate_of(e, t) == estimate_of(e, 128)) ++t;
    exponents[i].threshold = std::uint64_t(e) << 7 | std::uint64_t(t - 128);
    exponents[i].scales[0] = near_one_scale(e, estimate_of(e, 128));
    exponents[i].scales[1] = near_one_scale(e, estimate_of(e, 255));
  }
  return exponents;
}();

// The factors far from one, for |k| > 8, by k: for the ones, eights and sixty-fours digits
// of |k| in that order, the positive powers for k < 0; a zero digit takes the exact 1, which
// leaves the product as it is. With them, what the shift s = 3 - b of the scaled f needs
// besides the biased exponent E and the places the products' top bits took: f's exponent is
// E - 1023 + the factors' exponents - those places, from which s = shift_base - E + places.
// The sixty-fours' product is left out where their digit is 0 (|k| below 64).
struct FarFromOneFactors {
  std::uint64_t significands[3];
  std::int32_t shift_base;
  std::int32_t has_sixty_fours;
};

constexpr int lowest_far_estimate = estimate_of(1, 128);
constexpr int highest_far_estimate = estimate_of(double_exponent_all_ones - 1, 255);

constexpr auto factors_far_from_one = [] {
  std::array<FarFromOneFactors, highest_far_estimate - lowest_far_estimate + 1> factors{};
  for (int k = lowest_far_estimate; k <= highest_far_estimate; ++k) {
    const int start = k > 0 ? pow10_negative_start : 0;
    const int magnitude = k < 0 ? -k : k;
    const int digits[3] = {magnitude & 7, magnitude >> 3 & 7, magnitude >> 6};
    FarFromOneFactors& entry = factors[k - lowest_far_estimate];
    int factor_exponents = 0;
    for (int group = 0; group < 3; ++group) {
      const Factor factor = factor_of(
          digits[group] == 0 ? powers_near_one[powers_near_one_middle]
                             : pow10_table[start + pow10_group_start[group] + digits[group] - 1]);
      entry.significands[group] = factor.significand;
      factor_exponents += static_cast<int>(factor.exponent);
    }
    // The third factor's exponent counts only where its product is taken; the exact 1's is 1.
    if (digits[2] == 0) factor_exponents -= 1;
    entry.shift_base = 3 - (extended_from_double_exponent + factor_exponents - (extended_bias - 4));
    entry.has_sixty_fours = digits[2] != 0;
  }
  return factors;
}();

// |x| of a normal double, exactly.
inline WideExtended wide_extended_of_normal(std::uint64_t magnitude_bits) {
  return {magnitude_bits << 11 | extended_integer_bit,
          static_cast<std::int64_t>(magnitude_bits >> 52) + extended_from_double_exponent};
}

// A scaled f on the fast path: its significand and binade (f in [2^(binade-4), 2^(binade-3))).
struct ScaledSignificand {
  std::uint64_t significand;
  std::int64_t binade;
};

inline ScaledSignificand scaled_significand_of(WideExtended f) {
  return {f.significand, f.exponent - (extended_bias - 4)};
}

// The digit products on the fast path: with s = 3 - b the binade's place below the top one,
// g * 2^72 = (significand + addend) * 2^(8 - s) with addend = round_addend << s, and the
// first 4i digits are floor(sum * 10^4i / 2^(64 + s)): the high word of the product by the
// plain power (10^16 < 2^54, so the high word holds it all) shifted by s. No table by the
// binade: the powers are constants and the shift and the addend come from s alone.
inline std::uint64_t shifted_digit_product(std::uint64_t sum, std::uint64_t power, int shift) {
  return static_cast<std::uint64_t>((uint128{sum} * power) >> 64) >> shift;
}

// The four groups of packed_groups from the four digit products, by one sum: each group
// field is the difference of two products, and the fields do not overlap, so the sum of
// every product times its factor below is exact modulo 2^64.
inline std::uint64_t packed_groups_by_factors(std::uint64_t first_4, std::uint64_t first_8,
                                              std::uint64_t first_12, std::uint64_t first_16) {
  constexpr std::uint64_t one = 1;
  return first_4 * ((one << 2) - (ten_to_4 << 18)) + first_8 * ((one << 18) - (ten_to_4 << 34)) +
         first_12 * ((one << 34) - (ten_to_4 << 50)) + (first_16 << 50);
}

// Three windows of 32 bytes. The 16 bytes from 16 - p on hold 0xFF in the bytes before p in
// the first, 0xFF in the bytes after p in the second, and '.' at byte p in the third; every
// other byte is 0.
// clang-format off
alignas(32) constexpr unsigned char point_windows[3][32] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     '.',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};
// clang-format on

// What follows the digits for each point position p a double's text can have, from the
// smallest subnormal's -323 to the largest double's 309: for 0 <= p <= 16 nothing, the
// digits in fixed notation with the point after p of them; for every other p the point after
// d1 and the exponent field "D+16", "D-03", "D+100" for q = p - 1. The whole 8 bytes are
// stored behind the digits; the text counts only the field.
struct PointLayout {
  char exponent_field[5];
  std::uint8_t point;
  std::uint8_t window_start;  // 16 - point
  std::uint8_t exponent_field_length;
};
static_assert(sizeof(PointLayout) == 8);

constexpr int lowest_point_position = -323;
constexpr int highest_point_position = 309;

constexpr auto point_layouts = [] {
  std::array<PointLayout, highest_point_position - lowest_point_position + 1> layouts{};
  for (int p = lowest_point_position; p <= highest_point_position; ++p) {
    PointLayout& layout = layouts[p - lowest_point_position];
    layout.point = p >= 0 && p <= double_digits ? static_cast<std::uint8_t>(p) : 1;
    layout.window_start = static_cast<std::uint8_t>(16 - layout.point);
    if (p >= 0 && p <= double_digits) continue;
    const int q = p - 1, magnitude = q < 0 ? -q : q;
    int length = 0;
    layout.exponent_field[length++] = 'D';
    layout.exponent_field[length++] = q < 0 ? '-' : '+';
    if (magnitude >= 100) {
      layout.exponent_field[length++] = static_cast<char>('0' + magnitude / 100);
    }
    layout.exponent_field[length++] = static_cast<char>('0' + magnitude / 10 % 10);
    layout.exponent_field[length++] = static_cast<char>('0' + magnitude % 10);
    layout.exponent_field_length = static_cast<std::uint8_t>(length);
  }
  return layouts;
}();

// The layout of a double's sixteen digits d1..d16 (n significant, the rest '0') with the point
// after p of them. The writers store whole groups of 16 and 8 bytes, which may reach past the
// end of the text: at most to the end of the 8 bytes of the PointLayout behind the sign, 16
// digits and the point.
constexpr std::size_t farthest_store_end = 1 + double_digits + 1 + sizeof(PointLayout);
static_assert(number_text_buffer_size >= farthest_store_end);

// Steps 5-8 for the sixteen digits with the point after p of them; fixed notation with p < 0
// goes to the general path. The body is d1..dp, the '0's past dn filling the integer part,
// then '.' and d(p+1)..dn when n > p: "41.25", "100", ".5", or in exponent notation "1.5"
// and the field. The digits go to the body's second byte first, where d16 stays; then the
// first 16 bytes: d1..dp as they are, the point, and after it the digits moved up a byte.
template <typename Kernels>
inline std::string_view lay_out_digits(std::uint64_t bits, DigitRegister<Kernels> digits,
                                       std::int64_t p) {
  assert(p >= lowest_point_position && p <= highest_point_position);
  const PointLayout& layout = point_layouts[p - lowest_point_position];
  number_text_buffer[0] = (bits & double_sign_mask) != 0 ? '-' : ' ';
  char* const body = number_text_buffer + 1;
  Kernels::store(body + 1, digits.chars);
  Kernels::store_with_point(body, digits.chars, &point_windows[0][layout.window_start]);
  // The body is the point and the digits up to the last significant one when that lies
  // beyond the point, d1..dp otherwise; the sign and the field come on top. The lengths of
  // both forms are worked out before the digit count comes, the last step of the chain.
  const int point = layout.point, field_length = layout.exponent_field_length;
  const int with_fraction = 3 + field_length, without_fraction = 1 + point + field_length;
  // A store whose address waits for the digit count holds back the loads behind it, so the
  // field is stored only where there is one.
  if (field_length != 0) {
    const int body_length = digits.last >= point ? digits.last + 2 : point;
    std::memcpy(body + body_length, &layout, sizeof layout);
  }
  const auto length = static_cast<std::size_t>(digits.last >= point ? digits.last + with_fraction
                                                                    : without_fraction);
  assert(length <= longest_number_text);
  return {number_text_buffer, length};
}

// Steps 3.5-3.7 and 5-8 of a finite non-zero double, from the sum of f's significand and
// its addend, s = 3 - b for f's binade b: the digit products side by side, then the layout.
// Fixed notation with p < 0 (a magnitude below 0.1 with few digits) leaves the path.
template <typename Kernels>
[[gnu::always_inline]] inline std::string_view format_sum(std::uint64_t bits, std::uint64_t sum,
                                                          int shift, std::int64_t k) {
  assert(shift >= 0 && shift < binade_count - 1);
  constexpr std::uint64_t ten_to_8 = ten_to_4 * ten_to_4;
  const DigitRegister<Kernels> digits = digit_register_of<Kernels>(packed_groups_by_factors(
      shifted_digit_product(sum, ten_to_4, shift), shifted_digit_product(sum, ten_to_8, shift),
      shifted_digit_product(sum, ten_to_8 * ten_to_4, shift),
      shifted_digit_product(sum, ten_to_8 * ten_to_8, shift)));
  if (k < 0 && digits.count() - k <= double_digits) [[unlikely]] {
    return format_through_decimal_form(bits);
  }
  return lay_out_digits(bits, digits, k);
}

template <typename Kernels>
std::string_view format_after_carry_threshold(std::uint64_t bits, ScaledSignificand scaled,
                                              std::int64_t k);

// Steps 3.4-3.7 and 5-8 of a finite non-zero double, f scaled by 10^-k. f reached
// carry_threshold when significand + addend overflows in binade 3, [1/2, 1), or f is at or
// above 1, binade 4; the overflow of the sum in a lower binade, just below 1/8, 1/4 or 1/2,
// is no carry. Both leave this path.
template <typename Kernels>
[[gnu::always_inline]] inline std::string_view format_scaled(std::uint64_t bits,
                                                             ScaledSignificand scaled,
                                                             std::int64_t k) {
  assert(scaled.binade >= 0 && scaled.binade < binade_count);
  const int shift = static_cast<int>(binade_count - 2 - scaled.binade);
  std::uint64_t sum;
  if (shift < 0 || __builtin_add_overflow(scaled.significand, round_addend << shift, &sum))
      [[unlikely]] {
    return format_after_carry_threshold<Kernels>(bits, scaled, k);
  }
  return format_sum<Kernels>(bits, sum, shift, k);
}

// The estimate was one too low, or the digits would all carry: f * one_tenth is below
// carry_threshold, with k one higher.
template <typename Kernels>
[[gnu::noinline]] std::string_view format_after_carry_threshold(std::uint64_t bits,
                                                                ScaledSignificand scaled,
                                                                std::int64_t k) {
  const Extended f = {static_cast<std::uint16_t>(scaled.binade + extended_bias - 4),
                      scaled.significand};
  if (is_below(f, carry_threshold)) return format_through_decimal_form(bits);
  const Extended tenth = rounded_product(f, one_tenth);
  return format_scaled<Kernels>(bits, {tenth.significand, binade_of(tenth)}, k + 1);
}

// The product of a significand and a factor far from one rounded to the extended format, to
// nearest, ties to even, as rounded_product does, with one added to places when the product
// lies below 2^127: the carry chain of Kernels (platform/x86/number_kernels.h).
template <typename Kernels>
inline std::uint64_t far_product(std::uint64_t significand, std::uint64_t factor,
                                 std::int64_t& places) {
  const uint128 product = uint128{significand} * factor;
  return Kernels::rounded_high(static_cast<std::uint64_t>(product >> 64),
                               static_cast<std::uint64_t>(product), places);
}

// Zero, the non-finite values, the subnormals and the doubles outside the near-one window:
// those take a table product for each octal digit of |k|, ones first, the factors read by k.
// Below 64 the sixty-fours digit is 0 and takes the exact 1: that product is left out, by a
// test that goes the same way for long stretches of similar values.
template <typename Kernels>
[[gnu::noinline]] std::string_view format_away_from_one(std::uint64_t bits) {
  const std::uint64_t magnitude_bits = bits & ~double_sign_mask;
  const std::uint64_t biased = magnitude_bits >> 52;
  if (biased - 1 >= double_exponent_all_ones - 1) return format_through_decimal_form(bits);
  const std::int64_t k = estimate_of_normal(magnitude_bits);
  assert(k >= lowest_far_estimate && k <= highest_far_estimate);
  const FarFromOneFactors& factors = factors_far_from_one[k - lowest_far_estimate];
  // The shift counts the places the products' top bits take from its start on, which leaves
  // the fewest values to keep through the products.
  std::int64_t shift = factors.shift_base - static_cast<std::int64_t>(biased);
  std::uint64_t significand = magnitude_bits << 11 | extended_integer_bit;
  significand = far_product<Kernels>(significand, factors.significands[0], shift);
  significand = far_product<Kernels>(significand, factors.significands[1], shift);
  if (factors.has_sixty_fours)
    significand = far_product<Kernels>(significand, factors.significands[2], shift);
  if (significand == 0) [[unlikely]]
    return format_through_decimal_form(bits);
  std::uint64_t sum;
  if (shift < 0 || __builtin_add_overflow(significand, round_addend << shift, &sum)) [[unlikely]] {
    return format_after_carry_threshold<Kernels>(bits, {significand, binade_count - 2 - shift},
                                                 k);
  }
  return format_sum<Kernels>(bits, sum, static_cast<int>(shift), k);
}

// The rare cases of a double in the near-one window, by the general steps: the estimate of
// the table, the product rounded out to 2^64, f at or above 1 and the sums that overflow.
template <typename Kernels>
[[gnu::noinline]] std::string_view format_near_one_in_general(std::uint64_t bits, std::int64_t k) {
  const WideExtended f =
      rounded_product(wide_extended_of_normal(bits & ~double_sign_mask), single_factors[k]);
  if (f.significand == 0) [[unlikely]]
    return format_through_decimal_form(bits);
  return format_scaled<Kernels>(bits, scaled_significand_of(f), k);
}

// The factor and the scale of a double in the near-one window, chosen by its w against the
// threshold: the comparison goes either way for many exponents, so the native kernels choose
// with conditional moves where the compiler would branch on it.
struct ChosenScale {
  std::uint64_t factor;
  const NearOneScale* scale;
};

template <typename Kernels>
inline ChosenScale chosen_scale(const NearOneExponent& exponent, std::uint64_t w) {
  ChosenScale chosen = {exponent.scales[0].significand, &exponent.scales[0]};
  Kernels::choose_at_or_above(w, exponent.threshold, chosen.factor,
                              exponent.scales[1].significand, chosen.scale, &exponent.scales[1]);
  return chosen;
}

// The sum of significand and addend for a product high:low of the significands, given 2 high
// too: the product normalised for either place of its top bit, with the addend for that
// place, then its significand rounded to nearest, ties to even. The caller has made sure that
// the sum does not overflow.
template <typename Kernels>
inline std::uint64_t near_one_sum(std::uint64_t high, std::uint64_t doubled_high, std::uint64_t low,
                                  const NearOneScale& scale) {
  return Kernels::rounded_sum(high, doubled_high, low, scale.top_addend, scale.below_top_addend);
}

// Steps 3 and 5-8 of a double in the near-one window: its sign, then the sixteen digits laid
// out with the point after p = k of them (for a double the rounding of step 4 changes
// nothing). The place of the product's top bit decides both its rounding and f's binade:
// the product is normalised for it by conditional moves, with the addend of that binade, and
// rounded once.
template <typename Kernels>
inline std::string_view format_near_one(std::uint64_t bits, std::uint64_t w) {
  const NearOneExponent& exponent = near_one_exponents[(w - near_one_window_start) >> 7];
  const auto [factor, scale] = chosen_scale<Kernels>(exponent, w);
  const uint128 product = uint128{bits << 11 | extended_integer_bit} * factor;
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  // With the top bit set, f lies a binade higher.
  const int shift = scale->below_top_shift - static_cast<int>(high >> 63);
  // Out of line: f at or above 1 (shift -1), and every sum that might overflow, the rounding
  // out to 2^64 with it. With the top bit set the sum stays below 2^64 when high is below
  // 2^64 - top_addend - 1, else when 2 high is below 2^64 - below_top_addend - 2: both are
  // high << 1 (the top bit dropped) below overflow_threshold, since top_addend is half the
  // other wherever the top bit can be set without f >= 1.
  const std::uint64_t doubled_high = high << 1;
  if (shift < 0 || doubled_high >= scale->overflow_threshold) [[unlikely]] {
    return format_near_one_in_general<Kernels>(bits, scale->k);
  }
  return format_sum<Kernels>(bits, near_one_sum<Kernels>(high, doubled_high, low, *scale), shift,
                    scale->k);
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

SixteenDigitChars sixteen_digit_chars(const std::uint16_t (&groups)[4]) {
  std::uint64_t packed = 0;
  for (int i = 3; i >= 0; --i) packed = packed << 16 | std::uint64_t{groups[i]} << 2;
  if (packed == 0) {
    uint128 zeros;
    std::memset(&zeros, '0', sizeof zeros);
    return {zeros, 0};
  }
  const auto digits = digit_register_of<platform::NativeNumberKernels>(packed);
  uint128 chars;
  platform::NativeNumberKernels::store(reinterpret_cast<char*>(&chars), digits.chars);
  return {chars, digits.count()};
}

NormalScaling scaling_of_normal(std::uint64_t magnitude_bits) {
  const std::uint64_t w = magnitude_bits >> 45;
  if (w - near_one_window_start >= near_one_window_size) {
    return {static_cast<int>(estimate_of_normal(magnitude_bits)), false, {}};
  }
  const NearOneExponent& exponent = near_one_exponents[(w - near_one_window_start) >> 7];
  const auto [factor, scale] = chosen_scale<platform::NativeNumberKernels>(exponent, w);
  // The factor's exponent from the shift, which near_one_scale made from it and E = w >> 7.
  const int factor_exponent = 1023 - static_cast<int>(w >> 7) - scale->below_top_shift;
  return {
      scale->k, true, {static_cast<std::uint16_t>(factor_exponent - 1 + extended_bias), factor}};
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
  return estimate_of_extended(f.exponent, static_cast<int>(f.significand >> 56));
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

template <typename Kernels>
std::string_view format_double(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // w: the biased exponent and the top 7 bits of the fraction; a window of w holds the
  // estimates k within single_product_limit of 0, and neither zero nor the non-finite values.
  const std::uint64_t w = bits << 1 >> 46;
  if (w - near_one_window_start < near_one_window_size) return format_near_one<Kernels>(bits, w);
  return format_away_from_one<Kernels>(bits);
}

std::string_view format_number(double value) {
  return format_double<platform::NativeNumberKernels>(value);
}

std::string_view format_number_portably(double value) {
  return format_double<platform::PortableNumberKernels>(value);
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
