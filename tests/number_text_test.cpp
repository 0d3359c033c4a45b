// The number text: the edge tables, the constants rebuilt in exact arithmetic, the digits
// of random doubles against their exact decimal value, the extended products against the
// x87 unit, the caller's floating-point settings, and the formatter against the plain
// one-digit-at-a-time reference on every value of a run.
#include "display/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "display/number_text_internal.h"
#include "support/float_unit.h"
#include "support/number_text_reference.h"
#include "platform/x86/number_kernels.h"
#include "support/run_values.h"

namespace quillmere {

// Failures show an extended value as its hex encoding.
void PrintTo(const Extended& e, std::ostream* out) {
  char text[32];
  std::snprintf(text, sizeof text, "{0x%04X, 0x%016" PRIX64 "}", e.exponent, e.significand);
  *out << text;
}

namespace {

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 extended format");

double double_from_bits(std::uint64_t bits) {
  return std::bit_cast<double>(bits);
}
float single_from_bits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

std::string hex_of(std::uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIX64, bits);
  return text;
}

// ---------------------------------------------------------------------------------------
// Exact reference arithmetic: natural numbers of any size, 64-bit limbs, least significant
// first, no leading zero limb. Only what the references below need.
class Natural {
 public:
  Natural(std::uint64_t value = 0) {
    if (value != 0) limbs_.push_back(value);
  }

  static Natural power_of_ten(int n) {
    Natural result(1);
    for (; n >= 19; n -= 19) result.multiply(10'000'000'000'000'000'000u);
    std::uint64_t rest = 1;
    while (n-- > 0) rest *= 10;
    return result.multiply(rest);
  }

  Natural& multiply(std::uint64_t factor) {
    unsigned __int128 carry = 0;
    for (auto& limb : limbs_) {
      carry += static_cast<unsigned __int128>(limb) * factor;
      limb = static_cast<std::uint64_t>(carry);
      carry >>= 64;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint64_t>(carry));
    trim();
    return *this;
  }

  Natural& shift_left(int bits) {
    if (limbs_.empty() || bits == 0) return *this;
    const int words = bits / 64, rest = bits % 64;
    std::vector<std::uint64_t> shifted(limbs_.size() + words + 1, 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      shifted[i + words] |= limbs_[i] << rest;
      if (rest != 0) shifted[i + words + 1] |= limbs_[i] >> (64 - rest);
    }
    limbs_ = std::move(shifted);
    trim();
    return *this;
  }

  Natural& shift_right_one() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      limbs_[i] >>= 1;
      if (i + 1 < limbs_.size()) limbs_[i] |= limbs_[i + 1] << 63;
    }
    trim();
    return *this;
  }

  // Requires *this >= other.
  Natural& subtract(const Natural& other) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t b = i < other.limbs_.size() ? other.limbs_[i] : 0;
      const std::uint64_t d = limbs_[i] - b - borrow;
      borrow = (limbs_[i] < b || (limbs_[i] == b && borrow != 0)) ? 1 : 0;
      limbs_[i] = d;
    }
    trim();
    return *this;
  }

  int bit_length() const {
    if (limbs_.empty()) return 0;
    return static_cast<int>(64 * limbs_.size()) - std::countl_zero(limbs_.back());
  }

  bool is_zero() const { return limbs_.empty(); }

  // Requires the value to fit in 64 bits.
  std::uint64_t to_u64() const { return limbs_.empty() ? 0 : limbs_[0]; }

  friend std::strong_ordering operator<=>(const Natural& a, const Natural& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
    }
    return std::strong_ordering::equal;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint64_t> limbs_;
};

Natural shifted_left(Natural n, int bits) {
  return n.shift_left(bits);
}
Natural times(Natural n, std::uint64_t factor) {
  return n.multiply(factor);
}
Natural times_power_of_ten(Natural n, int power) {
  for (; power >= 19; power -= 19) n.multiply(10'000'000'000'000'000'000u);
  return n.multiply(Natural::power_of_ten(power).to_u64());
}

struct Division {
  std::uint64_t quotient;
  Natural remainder;
};

// Returns n / d by shift and subtract. Requires n < d * 2^64.
Division divide(Natural n, const Natural& d) {
  Natural step = shifted_left(d, 63);
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit, step.shift_right_one()) {
    if (step <= n) {
      n.subtract(step);
      quotient |= std::uint64_t{1} << bit;
    }
  }
  return {quotient, std::move(n)};
}

// Returns num / den rounded to the extended format, to nearest, ties to even.
Extended round_to_extended(const Natural& num, const Natural& den) {
  int scale = 63 + den.bit_length() - num.bit_length();  // quotient in [2^62, 2^64)
  auto divide_scaled = [&] {
    return scale >= 0 ? divide(shifted_left(num, scale), den)
                      : divide(num, shifted_left(den, -scale));
  };
  Division division = divide_scaled();
  if (division.quotient < (std::uint64_t{1} << 63)) {
    ++scale;
    division = divide_scaled();
  }
  const Natural divisor = scale >= 0 ? den : shifted_left(den, -scale);
  const auto twice_remainder = shifted_left(division.remainder, 1) <=> divisor;
  std::uint64_t significand = division.quotient;
  if (twice_remainder > 0 || (twice_remainder == 0 && (significand & 1) != 0)) ++significand;
  int exponent = extended_bias + 63 - scale;
  if (significand == 0) {  // carried out to 2^64
    significand = std::uint64_t{1} << 63;
    ++exponent;
  }
  return {static_cast<std::uint16_t>(exponent), significand};
}

std::string entry_line(Extended e, std::string_view label) {
  char line[80];
  std::snprintf(line, sizeof line, "{0x%04X, 0x%016" PRIX64 "},  // %.*s", e.exponent,
                e.significand, static_cast<int>(label.size()), label.data());
  return line;
}

// ---------------------------------------------------------------------------------------
// The edge tables.

struct DoubleCase {
  double value;
  std::string_view text;
};

// clang-format off
const DoubleCase double_cases[] = {
    {0.0,                     " 0"},
    {-0.0,                    " 0"},
    {1.0,                     " 1"},
    {-1.0,                    "-1"},
    {100.0,                   " 100"},
    {0.5,                     " .5"},
    {-0.25,                   "-.25"},
    {0.1,                     " .1"},
    {0.09,                    " .09"},
    {0.0001,                  " .0001"},
    {-0.0001,                 "-.0001"},
    {0.00001,                 " .00001"},
    {0.0123456789,            " .0123456789"},
    {1.2345678e-7,            " .00000012345678"},
    {1e-16,                   " .0000000000000001"},
    {1.5e-16,                 " 1.5D-16"},
    {1e-17,                   " 1D-17"},
    {41.25,                   " 41.25"},
    {41.2578125,              " 41.2578125"},
    {12345.678,               " 12345.678"},
    {1.5707963267949,         " 1.5707963267949"},
    {1.5707963267948966,      " 1.570796326794897"},     // pi / 2
    {0.8414709848078965,      " .8414709848078965"},     // sin 1
    {-0.4161468365471424,     "-.4161468365471424"},     // cos 2
    {1.5574077246549023,      " 1.557407724654902"},     // tan 1
    {0.004425697988050785,    " 4.425697988050785D-03"}, // cos 11
    {-0.008851309290403876,   "-8.851309290403876D-03"}, // sin 22
    {-3.014435335948845e-5,   "-3.014435335948845D-05"}, // sin 355
    {0.09999999999999999,     " 9.999999999999999D-02"},
    {2.718281828459045,       " 2.718281828459045"},
    {502681.0,                " 502681"},
    {2500000000.0,            " 2500000000"},
    {2500000000.5,            " 2500000000.5"},
    {2500000000.7055473,      " 2500000000.705547"},
    {10686474581524.463,      " 10686474581524.46"},     // exp 30
    {123456789012345.67,      " 123456789012345.7"},
    {1e15,                    " 1000000000000000"},
    {9500000000000000.0,      " 9500000000000000"},
    {9999999999999998.0,      " 9999999999999998"},
    {1e16,                    " 1D+16"},
    {1.1719142372802612e16,   " 1.171914237280261D+16"}, // exp 37
    {2.3538526683702e17,      " 2.3538526683702D+17"},   // exp 40
    {7.722018499983836e99,    " 7.722018499983836D+99"}, // exp 230
    {2.0990622567530634e100,  " 2.099062256753063D+100"},// exp 231
    {3.023383144276055e307,   " 3.023383144276055D+307"},// exp 708
    {DBL_MAX,                 " 1.797693134862316D+308"},
    {4.9406564584124654e-324, " 4.940656458412465D-324"},// smallest subnormal
    {1e23,                    " 9.999999999999999D+22"}, // 99999999999999991611392
    {1e-305,                  " 1D-305"},                // just below 1e-305
    {0.7978787723968293,      " .7978787723968292"},     // remainder just above one half
    {623203260495222.75,      " 623203260495222.7"},     // remainder exactly one half
    {1234567890123456.5,      " 1234567890123456"},      // remainder exactly one half
    {INFINITY,                " 1.#INF"},
    {-INFINITY,               "-1.#INF"},
    {double_from_bits(0xFFF8000000000000), "-1.#IND"},   // the indefinite NaN
    {double_from_bits(0x7FF8000000000000), " 1.#NAN"},
};

struct SingleCase {
  float value;
  std::string_view text;
};

const SingleCase single_cases[] = {
    {0.1f,                    " .1"},
    {0.01f,                   " .01"},
    {0.7055475f,              " .7055475"},
    {0.1234567f,              " .1234567"},
    {0.01234567f,             " 1.234567E-02"},
    {1e-7f,                   " .0000001"},
    {1.5e-7f,                 " 1.5E-07"},
    {1e-8f,                   " 1E-08"},
    {3.1415926f,              " 3.141593"},
    {2.7f,                    " 2.7"},
    {-0.5f,                   "-.5"},
    {12345.678f,              " 12345.68"},
    {86399.9921875f,          " 86399.99"},
    {1234567.0f,              " 1234567"},
    {1234567.5f,              " 1234568"},               // decimal tie rounds up
    {12345678.0f,             " 1.234568E+07"},
    {16777216.0f,             " 1.677722E+07"},
    {FLT_MAX,                 " 3.402823E+38"},
    {1.401298464324817e-45f,  " 1.401298E-45"},          // smallest subnormal
};
// clang-format on

// The formatter and the reference alike.
TEST(NumberText, EdgeTables) {
  for (const auto& c : double_cases) {
    const std::string bits = "double " + hex_of(std::bit_cast<std::uint64_t>(c.value));
    EXPECT_EQ(format_number(c.value), c.text) << bits;
    EXPECT_EQ(reference::text_of(c.value), c.text) << "reference, " << bits;
  }
  for (const auto& c : single_cases) {
    const std::string bits = "single " + hex_of(std::bit_cast<std::uint32_t>(c.value));
    EXPECT_EQ(format_number(c.value), c.text) << bits;
    EXPECT_EQ(reference::text_of(c.value), c.text) << "reference, " << bits;
  }
}

TEST(NumberText, SingleSpecials) {
  struct Case {
    std::uint32_t bits;
    std::string_view text;
  };
  // clang-format off
  const Case cases[] = {
      {0x80000000, " 0"},       // -0
      {0x7F800000, " 1.#INF"},
      {0xFF800000, "-1.#INF"},
      {0xFFC00000, "-1.#IND"},  // widens to the indefinite NaN
      {0x7FC00000, " 1.#NAN"},
      {0xFF800001, "-1.#NAN"},  // signalling: quiet after widening, payload kept
      {0xFFC00001, "-1.#NAN"},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(format_number(single_from_bits(c.bits)), c.text) << hex_of(c.bits);
  }
}

TEST(NumberText, NonFiniteDoublesBySignAndPayload) {
  struct Case {
    std::uint64_t bits;
    std::string_view text;
  };
  // clang-format off
  const Case cases[] = {
      {0x7FF0000000000001, " 1.#NAN"},  // signalling
      {0xFFF0000000000001, "-1.#NAN"},
      {0xFFF8000000000001, "-1.#NAN"},  // indefinite only without payload
      {0xFFFFFFFFFFFFFFFF, "-1.#NAN"},
      {0x7FFFFFFFFFFFFFFF, " 1.#NAN"},
      {0xFFF4000000000000, "-1.#NAN"},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(format_number(double_from_bits(c.bits)), c.text) << hex_of(c.bits);
}

// Layout limits the edge tables touch only at one side each.
TEST(NumberText, NotationLimits) {
  struct Case {
    double value;
    std::string_view text;
  };
  // clang-format off
  const Case cases[] = {
      {0.1234567890123456,  " .1234567890123456"},     // 16 digits, p = 0
      {0.01234567890123456, " 1.234567890123456D-02"}, // 16 digits, p = -1
      {0.0000000000000012,  " .0000000000000012"},     // last digit at the 16th place
      {0.00000000000000012, " 1.2D-16"},               // ... and at the 17th
      {1234567890123456.0,  " 1234567890123456"},
      {1.5e300,             " 1.5D+300"},
      {-1e-100,             "-1D-100"},
      {1e-99,               " 1D-99"},
      {0.9999999999999999,  " .9999999999999999"},     // sixteen 9s and a small remainder
      {0.99999999999999994, " .9999999999999999"},
      {9.999999999999999e22," 9.999999999999999D+22"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.text;
}

TEST(NumberText, IntegerForms) {
  struct Case {
    std::int32_t value;
    std::string_view text;
  };
  // clang-format off
  const Case wide_cases[] = {
      {0, " 0"}, {7, " 7"}, {-1, "-1"}, {10, " 10"}, {-90, "-90"},
      {1000000000, " 1000000000"},
      {std::numeric_limits<std::int32_t>::max(), " 2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  const Case short_cases[] = {
      {0, " 0"}, {-32768, "-32768"}, {32767, " 32767"}, {1000, " 1000"},
  };
  // clang-format on
  for (const auto& c : wide_cases) EXPECT_EQ(format_number(c.value), c.text);
  for (const auto& c : short_cases)
    EXPECT_EQ(format_number(static_cast<std::int16_t>(c.value)), c.text);

  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const auto value = static_cast<std::int32_t>(random() >> (random() % 32));
    const std::string expected = (value < 0 ? "" : " ") + std::to_string(value);
    ASSERT_EQ(format_number(value), expected);
  }
}

TEST(NumberText, TextStartsTheBufferAndLeavesRoomForTheBlank) {
  const std::string_view text = format_number(-DBL_MAX);
  EXPECT_EQ(text.data(), number_text_buffer);
  EXPECT_EQ(text.size(), longest_number_text);
  EXPECT_LT(text.size(), number_text_capacity);
  EXPECT_EQ(format_number(std::int32_t{5}).data(), number_text_buffer);
}

// ---------------------------------------------------------------------------------------
// The constants, rebuilt in exact arithmetic.

TEST(NumberText, Pow10TableIsTheRoundedPowers) {
  const int groups[3][8] = {
      {1, 2, 3, 4, 5, 6, 7}, {8, 16, 24, 32, 40, 48, 56}, {64, 128, 192, 256, 320}};
  const int group_size[3] = {7, 7, 5};
  std::string corrections;
  for (int negative = 0; negative < 2; ++negative) {
    for (int group = 0; group < 3; ++group) {
      for (int i = 0; i < group_size[group]; ++i) {
        const int k = groups[group][i];
        const Natural power = Natural::power_of_ten(k);
        const Extended expected =
            negative ? round_to_extended(1, power) : round_to_extended(power, 1);
        const int index = (negative ? pow10_negative_start : 0) + pow10_group_start[group] + i;
        const std::string label = (negative ? "1e-" : "1e") + std::to_string(k);
        EXPECT_EQ(pow10_table[index], expected)
            << "entry " << index << " should be " << entry_line(expected, label);
        if (!(pow10_table[index] == expected))
          corrections += "    " + entry_line(expected, label) + "\n";
      }
    }
  }
  if (!corrections.empty()) ADD_FAILURE() << "correct entries:\n" << corrections;
}

TEST(NumberText, RoundingConstants) {
  const Natural two_to_64 = shifted_left(1, 64);
  const Extended threshold = round_to_extended((~std::uint64_t{0}) - round_addend + 1, two_to_64);
  EXPECT_EQ(carry_threshold, threshold) << entry_line(threshold, "1 - 922 * 2^-64");
  const Extended tenth = round_to_extended(1, 10);
  EXPECT_EQ(one_tenth, tenth) << entry_line(tenth, "0.1");
  EXPECT_EQ(round_addend, 922u);
}

// ---------------------------------------------------------------------------------------
// The extended products against the x87 unit.

long double to_long_double(Extended e) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &e.significand, 8);
  std::memcpy(bytes + 8, &e.exponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

Extended from_long_double(long double value) {
  Extended e;
  std::memcpy(&e.significand, &value, 8);
  std::memcpy(&e.exponent, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
  return e;
}

std::uint16_t read_x87_control() {
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

void load_x87_control(std::uint16_t control) {
  asm volatile("fldcw %0" : : "m"(control));
}

std::uint32_t read_sse_control() {
  std::uint32_t control;
  asm volatile("stmxcsr %0" : "=m"(control));
  return control;
}

void load_sse_control(std::uint32_t control) {
  asm volatile("ldmxcsr %0" : : "m"(control));
}

// 64-bit precision, round to nearest, all exceptions masked.
constexpr std::uint16_t x87_extended_nearest = 0x037F;

TEST(NumberText, ExtendedProductsMatchTheFloatingPointUnit) {
  std::mt19937_64 random(2024);
  auto random_extended = [&] {
    // Sparse significands too, so that exact products and ties occur.
    const int zeros = static_cast<int>(random() % 64);
    const std::uint64_t significand = ((random() | (std::uint64_t{1} << 63)) >> zeros) << zeros;
    const auto exponent = static_cast<std::uint16_t>(extended_bias - 1200 + random() % 2400);
    return Extended{exponent, significand | (std::uint64_t{1} << 63)};
  };
  std::vector<std::pair<Extended, Extended>> cases = {
      {{0x3FFF, 0xFFFFFFFFFFFFFFFE}, {0x3FFF, 0x8000000000000001}},  // rounds up to 2^64
      {{0x3FFF, 0xFFFFFFFFFFFFFFFF}, {0x3FFF, 0xFFFFFFFFFFFFFFFF}},
      {{0x3FFF, 0x8000000000000000}, {0x3FFF, 0x8000000000000000}},
      {{0x3FFF, 0x8000000000000001}, {0x3FFF, 0xC000000000000000}},  // tie, odd: up
      {{0x3FFF, 0x8000000000000003}, {0x3FFF, 0xC000000000000000}},  // tie, even: stays
  };
  for (const Extended& entry : pow10_table) cases.push_back({random_extended(), entry});
  for (int i = 0; i < 200000; ++i) cases.push_back({random_extended(), random_extended()});

  const std::uint16_t saved = read_x87_control();
  load_x87_control(x87_extended_nearest);
  std::vector<Extended> machine;
  machine.reserve(cases.size());
  for (const auto& [a, b] : cases)
    machine.push_back(from_long_double(to_long_double(a) * to_long_double(b)));
  load_x87_control(saved);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [a, b] = cases[i];
    const Extended product = multiply_extended(a, b);
    ASSERT_EQ(product, machine[i]) << entry_line(a, "a") << " times " << entry_line(b, "b");
  }
}

// ---------------------------------------------------------------------------------------
// The caller's floating-point settings.

const double settings_values[] = {
    0.1,    1.0 / 3.0,           2.0 / 3.0,          12345.678,          1e300,
    3e-310, -0.7978787723968293, 623203260495222.75, 9999999999999998.0, 0.09999999999999999};

std::vector<std::string> texts_of_settings_values() {
  std::vector<std::string> texts;
  for (double v : settings_values) texts.emplace_back(format_number(v));
  texts.emplace_back(format_number(1.401298464324817e-45f));
  texts.emplace_back(format_number(3.1415926f));
  return texts;
}

TEST(NumberText, X87SettingsOfTheCallerAreKeptAndIgnored) {
  const std::vector<std::string> expected = texts_of_settings_values();
  const std::uint16_t saved = read_x87_control();
  // 24-bit precision and rounding toward zero.
  const std::uint16_t other = static_cast<std::uint16_t>((saved & ~0x0F00) | 0x0C00);
  for (std::uint16_t control : {other, static_cast<std::uint16_t>((saved & ~0x0F00) | 0x0600)}) {
    load_x87_control(control);
    const std::vector<std::string> texts = texts_of_settings_values();
    const std::uint16_t after = read_x87_control();
    load_x87_control(saved);
    EXPECT_EQ(after, control);
    EXPECT_EQ(texts, expected);
  }
}

TEST(NumberText, SseSettingsOfTheCallerAreKeptAndIgnored) {
  const std::vector<std::string> expected = texts_of_settings_values();
  const std::uint32_t saved = read_sse_control();
  // Rounding toward zero, subnormal inputs read as zero, subnormal results flushed.
  const std::uint32_t other = (saved & ~0x6000u) | 0x6000u | 0x0040u | 0x8000u;
  load_sse_control(other);
  const std::vector<std::string> texts = texts_of_settings_values();
  const std::uint32_t after = read_sse_control();
  load_sse_control(saved);
  EXPECT_EQ(after, other);
  EXPECT_EQ(texts, expected);
}

// ---------------------------------------------------------------------------------------
// Digit generation against the exact decimal value.

TEST(NumberText, DecimalExponentEstimateCoversEveryBinade) {
  // From the smallest subnormal double (E = 15309) to the largest double (E = 17406).
  for (int e = extended_bias - 1074; e <= extended_bias + 1023; ++e) {
    for (int t = 128; t < 256; ++t) {
      const Extended f{static_cast<std::uint16_t>(e), std::uint64_t(t) << 56};
      const int k = estimate_decimal_exponent(f);
      const long double scale = std::pow(10.0L, static_cast<long double>(-k));
      const long double lowest =
          std::ldexp(static_cast<long double>(t) / 128, e - extended_bias) * scale;
      const long double beyond =
          std::ldexp(static_cast<long double>(t + 1) / 128, e - extended_bias) * scale;
      ASSERT_GE(lowest, 0.1001L) << "E " << e << " t " << t << " k " << k;
      ASSERT_LE(beyond, 1.0675L) << "E " << e << " t " << t << " k " << k;
    }
  }
}

// The formatter computes the estimate from the bits of a normal double, by tables: the same k
// for every (E, t) and fraction, and where one product scales, the rounded power 10^-k.
TEST(NumberText, ScalingOfNormalDoublesFromTheirBits) {
  const auto power_of_ten = [](int j) {  // 10^j for |j| <= 8, as the table holds it
    if (j == 0) return Extended{extended_bias, extended_integer_bit};
    const int magnitude = j < 0 ? -j : j;
    return pow10_table[(j < 0 ? pow10_negative_start : 0) + magnitude - 1];
  };
  for (std::uint64_t e = 1; e < 0x7FF; ++e) {
    for (std::uint64_t t = 128; t < 256; ++t) {
      for (const std::uint64_t rest : {std::uint64_t{0}, (std::uint64_t{1} << 45) - 1}) {
        const std::uint64_t bits = e << 52 | (t - 128) << 45 | rest;
        const NormalScaling scaling = scaling_of_normal(bits);
        ASSERT_EQ(scaling.k, estimate_decimal_exponent(to_extended(bits))) << hex_of(bits);
        if (!scaling.one_product) continue;
        ASSERT_LE(std::abs(scaling.k), 8) << hex_of(bits);
        ASSERT_EQ(scaling.factor, power_of_ten(-scaling.k)) << hex_of(bits);
      }
    }
  }
  // Well inside the window, and far outside it on both sides.
  EXPECT_TRUE(scaling_of_normal(std::bit_cast<std::uint64_t>(1.0)).one_product);
  EXPECT_FALSE(scaling_of_normal(std::bit_cast<std::uint64_t>(1e20)).one_product);
  EXPECT_FALSE(scaling_of_normal(std::bit_cast<std::uint64_t>(1e-20)).one_product);
}

TEST(NumberText, WidenSingleMatchesTheMachine) {
  std::mt19937 random(99);
  std::vector<std::uint32_t> patterns = {0,          0x80000000, 1,          0x807FFFFF,
                                         0x00800000, 0x7F7FFFFF, 0x7F800000, 0xFFC00000,
                                         0x7F800001, 0xFFBFFFFF};
  for (int i = 0; i < 100000; ++i) patterns.push_back(random());
  for (std::uint32_t bits : patterns) {
    volatile float single = single_from_bits(bits);
    const double machine = single;
    ASSERT_EQ(hex_of(widen_single(bits)), hex_of(std::bit_cast<std::uint64_t>(machine)))
        << hex_of(bits);
  }
}

// The digit split divides by multiplying with scaled reciprocals, which err most at the top
// of the range; every 4-digit group value goes through each of the four groups' lanes.
TEST(NumberText, SixteenDigitCharsOfEveryGroupInEveryPlace) {
  auto check = [](const std::uint16_t(&groups)[4]) {
    char expected[24];  // room for five digits a group, as the compiler counts
    std::snprintf(expected, sizeof expected, "%04u%04u%04u%04u", unsigned{groups[0]},
                  unsigned{groups[1]}, unsigned{groups[2]}, unsigned{groups[3]});
    int expected_count = 16;
    while (expected_count > 0 && expected[expected_count - 1] == '0') --expected_count;
    const SixteenDigitChars digits = sixteen_digit_chars(groups);
    char chars[16];
    std::memcpy(chars, &digits.chars, sizeof chars);
    ASSERT_EQ(std::string_view(chars, 16), std::string_view(expected, 16));
    ASSERT_EQ(digits.count, expected_count) << expected;
  };
  for (std::uint16_t i = 0; i < 10000; ++i) {
    const auto j = static_cast<std::uint16_t>(9999 - i);
    check({i, j, i, j});
    check({j, i, j, i});
  }
  check({1000, 0, 0, 0});  // only d1
  check({9999, 9999, 9999, 9999});
  check({1234, 5678, 9000, 0});
}

// Where the remainder beyond the 16th digit rounds up: r >= 1 - 922 * 2^-64 * 10^16 units.
// The rounded products of the scaling may move the outcome within a band around that point:
// at most three table entries and three products, each within 2^-64 relative, on a fraction
// below 1 make 6 * 2^-64 * 10^16 < 0.0033 units. The check skips remainders within 1/256.
constexpr std::uint64_t round_up_threshold_scaled =
    0 - 9'220'000'000'000'000'000u;  // 2^64 - 922 * 10^16
constexpr int band_log2 = 8;

struct Reference {
  std::string digits;  // trailing zeros dropped
  int exponent = 0;
  bool near_threshold = false;
};

std::string digits_without_trailing_zeros(std::uint64_t n) {
  std::string digits = std::to_string(n);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

// The 16 digits of |x| rounded by the fixed threshold, from the exact value M * 2^Q.
Reference reference_digits(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x) & ~(std::uint64_t{1} << 63);
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int q = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    q = biased - 1075;
  }
  const Natural num = shifted_left(m, q > 0 ? q : 0);
  const Natural den = shifted_left(1, q < 0 ? -q : 0);
  // p: 10^(p-1) <= |x| < 10^p.
  auto below_power = [&](int p) {
    return p >= 0 ? num < times_power_of_ten(den, p) : times_power_of_ten(num, -p) < den;
  };
  int p = static_cast<int>(std::floor((q + 64 - std::countl_zero(m)) * 0.30103));
  while (!below_power(p)) ++p;
  while (below_power(p - 1)) --p;

  const int shift = double_digits - p;
  const Natural scaled_num = shift > 0 ? times_power_of_ten(num, shift) : num;
  const Natural scaled_den = shift < 0 ? times_power_of_ten(den, -shift) : den;
  Division division = divide(scaled_num, scaled_den);

  const Natural remainder_scaled = shifted_left(division.remainder, 64);
  const Natural threshold = times(scaled_den, round_up_threshold_scaled);
  Reference reference;
  if (remainder_scaled >= threshold) {
    Natural distance = remainder_scaled;
    reference.near_threshold =
        distance.subtract(threshold) <= shifted_left(scaled_den, 64 - band_log2);
    ++division.quotient;
  } else {
    Natural distance = threshold;
    reference.near_threshold =
        distance.subtract(remainder_scaled) <= shifted_left(scaled_den, 64 - band_log2);
  }
  if (division.quotient == 10'000'000'000'000'000u) {
    division.quotient = 1'000'000'000'000'000u;
    ++p;
  }
  reference.digits = digits_without_trailing_zeros(division.quotient);
  reference.exponent = p - static_cast<int>(reference.digits.size());
  return reference;
}

// Doubles of the kinds that stress the digits: uniform bit patterns, integers, neighbours
// of powers of ten, subnormals.
std::vector<double> probe_doubles() {
  std::mt19937_64 random(12345);
  std::vector<double> values;
  for (int i = 0; i < 50000; ++i) values.push_back(double_from_bits(random()));
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t n = random() >> (random() % 64);
    values.push_back(static_cast<double>(n) * ((i & 1) ? -1.0 : 1.0));
  }
  for (int p = -323; p <= 308; ++p) {
    const double power = std::strtod(("1e" + std::to_string(p)).c_str(), nullptr);
    double below = power, above = power;
    values.push_back(power);
    for (int step = 0; step < 3; ++step) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, INFINITY);
      values.push_back(below);
      values.push_back(above);
    }
  }
  for (int i = 0; i < 4000; ++i) {
    values.push_back(
        double_from_bits((random() & ((std::uint64_t{1} << 52) - 1)) >> (random() % 52)));
  }
  return values;
}

bool is_finite_non_zero(double x) {
  return std::isfinite(x) && x != 0.0;
}

TEST(NumberText, SixteenDigitsAreTheExactValueRounded) {
  int checked = 0, near_threshold = 0;
  for (double x : probe_doubles()) {
    if (!is_finite_non_zero(x)) continue;
    const Reference reference = reference_digits(x);
    if (reference.near_threshold) {
      ++near_threshold;
      continue;
    }
    ++checked;
    const DecimalForm form = generate_digits(x);
    ASSERT_EQ(std::string_view(form.digits, form.digit_count), reference.digits)
        << hex_of(std::bit_cast<std::uint64_t>(x));
    ASSERT_EQ(form.exponent, reference.exponent) << hex_of(std::bit_cast<std::uint64_t>(x));
    ASSERT_EQ(form.sign_position, std::signbit(x) ? '-' : ' ');
  }
  // The band is narrow: were it to take in many values, the check would say little.
  EXPECT_LT(near_threshold, checked / 50);
}

// The band the check above skips: a remainder beyond the 16th digit within about 0.002 units
// of the rounding point, where the last digit depends on the rounding of each table product,
// so on which entries are taken, in which order, and on round_addend to the unit. An exact
// half may go either way. Texts worked out apart from this code, step by step in exact
// rational arithmetic; rem is the exact remainder in units of the 16th digit.
TEST(NumberText, NearTheRoundingPointTheRoundedProductsDecide) {
  struct Case {
    std::uint64_t bits;
    std::string_view text;
  };
  // clang-format off
  const Case cases[] = {
      {0x42BEE7CD9FEE84A0, " 33980936089220.63"},      // 33980936089220.625, carried up
      {0x430803A17CFA09A2, " 844923945304372.2"},      // 844923945304372.25
      {0xC2D10D55F82A9B38, "-74995898296940.87"},      // -74995898296940.875
      {0x50F10F0E03B1EBD0, " 8.090726281723964D+81"},  // rem 0.500555, still down
      {0x6AE85CF41C3BB9F2, " 9.777314458842651D+206"}, // rem 0.500953
      {0xDF8FB68D915115B0, "-2.076187119949113D+152"}, // rem 0.500027
      {0x2758AA344FE3AF04, " 3.820677608021913D-119"}, // rem 0.500169
      {0x8E9429770DFEAE5D, "-1.935158175364523D-238"}, // rem 0.500107
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(format_number(double_from_bits(c.bits)), c.text) << hex_of(c.bits);
}

TEST(NumberText, SevenDigitsOfSinglesAreTheSixteenRoundedHalfUp) {
  std::mt19937 random(4321);
  int checked = 0;
  for (int i = 0; i < 30000; ++i) {
    const float single = single_from_bits(random());
    if (!std::isfinite(single) || single == 0.0f) continue;
    const Reference sixteen = reference_digits(single);
    if (sixteen.near_threshold) continue;
    ++checked;
    // Back to the 16-digit integer, then half up at the 8th digit.
    std::uint64_t digits16 = std::stoull(sixteen.digits);
    int exponent = sixteen.exponent;
    for (auto n = sixteen.digits.size(); n < 16; ++n) {
      digits16 *= 10;
      --exponent;
    }
    std::uint64_t digits7 = (digits16 + 500'000'000) / 1'000'000'000;
    exponent += 9;
    if (digits7 == 10'000'000) {
      digits7 = 1'000'000;
      ++exponent;
    }
    const std::string expected = digits_without_trailing_zeros(digits7);
    exponent += 7 - static_cast<int>(expected.size());

    DecimalForm form = generate_digits(single);
    round_to_digits(form, single_digits);
    ASSERT_EQ(std::string_view(form.digits, form.digit_count), expected)
        << hex_of(std::bit_cast<std::uint32_t>(single));
    ASSERT_EQ(form.exponent, exponent) << hex_of(std::bit_cast<std::uint32_t>(single));
  }
  EXPECT_GT(checked, 20000);
}

TEST(NumberText, RoundToDigits) {
  struct Case {
    std::string_view digits;
    int exponent;
    std::string_view rounded;
    int rounded_exponent;
  };
  // clang-format off
  const Case cases[] = {
      {"12345675",         -7, "1234568", -6},  // half rounds up
      {"12345674999",     -10, "1234567", -6},
      {"99999995",         -8, "1",        0},  // carries through every digit
      {"12999996",         -8, "13",      -2},  // carries, then trailing zeros go
      {"1200000",           0, "12",       5},
      {"1000000000000001",  0, "1",       15},
      {"9999999",           0, "9999999",  0},
      {"0",                 0, "0",        0},
  };
  // clang-format on
  for (const auto& c : cases) {
    DecimalForm form;
    form.digit_count = static_cast<int>(c.digits.size());
    form.exponent = c.exponent;
    std::memcpy(form.digits, c.digits.data(), c.digits.size());
    round_to_digits(form, single_digits);
    EXPECT_EQ(std::string_view(form.digits, form.digit_count), c.rounded) << c.digits;
    EXPECT_EQ(form.exponent, c.rounded_exponent) << c.digits;
  }
}

// Reads a finite text back into its digits and exponent, checking its form on the way.
struct ParsedText {
  char sign_position = 0;
  std::string digits;
  int exponent = 0;
  bool exponent_notation = false;
};

ParsedText parse_text(std::string_view text, char letter) {
  ParsedText parsed;
  parsed.sign_position = text[0];
  std::string_view body = text.substr(1);
  int written_exponent = 0;
  if (const auto at = body.find(letter); at != std::string_view::npos) {
    parsed.exponent_notation = true;
    const std::string_view exponent_text = body.substr(at + 1);
    EXPECT_TRUE(exponent_text[0] == '+' || exponent_text[0] == '-') << text;
    EXPECT_TRUE(exponent_text.size() == 3 || (exponent_text.size() == 4 && exponent_text[1] != '0'))
        << text;
    written_exponent = std::stoi(std::string(exponent_text));
    body = body.substr(0, at);
  }
  std::string digits;
  int point = static_cast<int>(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '.') {
      point = static_cast<int>(i);
    } else {
      EXPECT_TRUE(body[i] >= '0' && body[i] <= '9') << text;
      digits += body[i];
    }
  }
  EXPECT_NE(body.back(), '.') << text;
  const bool has_point = point < static_cast<int>(body.size());
  if (parsed.exponent_notation) {
    EXPECT_TRUE(has_point ? point == 1 : digits.size() == 1) << text;
  }
  if (point > 0 && body != "0") {
    EXPECT_NE(digits[0], '0') << text << ": no zero before the point";
  }
  const int places_after_point = static_cast<int>(digits.size()) - point;
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) first = digits.size() - 1;
  digits = digits.substr(first);
  int exponent = written_exponent - places_after_point;
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  parsed.digits = digits;
  parsed.exponent = exponent;
  return parsed;
}

TEST(NumberText, TextSpellsTheDecimalForm) {
  for (double x : probe_doubles()) {
    if (!std::isfinite(x)) continue;
    const DecimalForm form = generate_digits(x);
    const std::string text(format_number(x));
    const ParsedText parsed = parse_text(text, 'D');
    const int n = form.digit_count, e = form.exponent;
    ASSERT_EQ(parsed.sign_position, form.sign_position) << text;
    ASSERT_EQ(parsed.digits, std::string_view(form.digits, n)) << text;
    ASSERT_EQ(parsed.exponent, e) << text;
    ASSERT_EQ(parsed.exponent_notation, !(e >= -16 && e <= 16 && n + e <= 16)) << text;
  }
}

// ---------------------------------------------------------------------------------------
// The formatter against the plain reference, digit for digit.

using RunValues = testing_support::ProgramSettingsFixture;

TEST_F(RunValues, EveryValueOfARunHasTheReferenceText) {
  const std::vector<double> values = testing_support::run_values();
  ASSERT_EQ(values.size(), std::size_t{3} * phase_count * testing_support::passes_per_phase);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string expected = reference::text_of(values[i]);
    ASSERT_EQ(format_number(values[i]), expected)
        << "value " << i << " of the run, " << hex_of(std::bit_cast<std::uint64_t>(values[i]));
    ASSERT_EQ(format_number_portably(values[i]), expected)
        << "portably: value " << i << " of the run, "
        << hex_of(std::bit_cast<std::uint64_t>(values[i]));
  }
}

TEST(NumberText, ProbeDoublesHaveTheReferenceText) {
  for (double x : probe_doubles()) {
    const std::string expected = reference::text_of(x);
    ASSERT_EQ(format_number(x), expected) << hex_of(std::bit_cast<std::uint64_t>(x));
    ASSERT_EQ(format_number(-x), reference::text_of(-x))
        << hex_of(std::bit_cast<std::uint64_t>(-x));
    ASSERT_EQ(format_number_portably(x), expected)
        << "portably: " << hex_of(std::bit_cast<std::uint64_t>(x));
  }
}

// The scaled fraction f just below 1/8, 1/4, 1/2 or 1, where the digit products' sum of
// significand and addend overflows 64 bits (25 scales to just below 1/4), and just above:
// the doubles within a few units of 2^-j * 10^k.
TEST(NumberText, DoublesNearATopOfTheScaledBinadesHaveTheReferenceText) {
  for (int k = -30; k <= 30; ++k) {
    for (int j = 0; j <= 3; ++j) {
      double below = std::ldexp(std::pow(10.0, k), -j), above = below;
      for (int step = 0; step < 4; ++step) {
        for (const double x : {below, above}) {
          ASSERT_EQ(format_number(x), reference::text_of(x))
              << hex_of(std::bit_cast<std::uint64_t>(x));
          ASSERT_EQ(format_number_portably(x), reference::text_of(x))
              << "portably: " << hex_of(std::bit_cast<std::uint64_t>(x));
        }
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, INFINITY);
      }
    }
  }
  for (const double x : {25.0, 250.0, 0.25, 2.5e-5, 125.0, 0.0625}) {
    ASSERT_EQ(format_number(x), reference::text_of(x)) << x;
  }
}

// Every layout: n significant digits with the point after p of them, for every n and for p
// through both notations and the edges between them.
TEST(NumberText, EveryDigitCountAndPointPositionHasTheReferenceText) {
  const std::string_view digit_pool = "7182818284590452";  // ends in a non-zero digit
  for (int n = 1; n <= double_digits; ++n) {
    // d1..dn with the last one non-zero, so that n digits stay significant.
    std::string digits(digit_pool.substr(0, n));
    if (digits.back() == '0') digits.back() = '3';
    for (int p = -40; p <= 40; ++p) {
      const std::string decimal = digits + "e" + std::to_string(p - n);
      const double x = std::strtod(decimal.c_str(), nullptr);
      ASSERT_EQ(format_number(x), reference::text_of(x)) << decimal;
      ASSERT_EQ(format_number(-x), reference::text_of(-x)) << "-" << decimal;
      ASSERT_EQ(format_number_portably(x), reference::text_of(x)) << "portably: " << decimal;
    }
  }
}

// The carry chains' two forms give the same over the edges of their rounding: the product's
// top bit set and clear, the part below the kept one exactly half (a tie, up only from an odd
// kept part), just below and just above half, zero, and all ones (the carry into the kept
// part, which may carry on through it); then random products.
TEST(NumberKernels, TheAssemblyCarryChainsAreTheirPortableTwins) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the assembly carry chains are x86-64 only; the portable ones run here";
#else
  using platform::X86NumberKernels;
  using platform::PortableNumberKernels;
  constexpr std::uint64_t half = std::uint64_t{1} << 63;
  std::vector<std::uint64_t> highs, lows;
  for (std::uint64_t top : {half, std::uint64_t{1} << 62}) {
    for (std::uint64_t rest : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2},
                               ~std::uint64_t{0} >> 2, (~std::uint64_t{0} >> 2) - 1}) {
      highs.push_back(top | rest);
      highs.push_back(top | (rest & ~std::uint64_t{1}));
    }
  }
  highs.push_back(~std::uint64_t{0});
  for (std::uint64_t low : {std::uint64_t{0}, half, half - 1, half + 1, half >> 1,
                            (half >> 1) - 1, (half >> 1) + 1, ~std::uint64_t{0},
                            ~std::uint64_t{0} - 1, std::uint64_t{1}}) {
    lows.push_back(low);
  }
  std::mt19937_64 random(4711);
  for (int i = 0; i < 20000; ++i) {
    highs.push_back(random() | std::uint64_t{1} << (62 + random() % 2));
    lows.push_back(random());
  }
  for (std::size_t h = 0; h < highs.size(); ++h) {
    for (std::size_t l = 0; l < lows.size(); l += h < 32 ? 1 : 997) {
      const std::uint64_t high = highs[h], low = lows[l];
      std::int64_t places_asm = 5, places_portable = 5;
      ASSERT_EQ(X86NumberKernels::rounded_high(high, low, places_asm),
                PortableNumberKernels::rounded_high(high, low, places_portable))
          << hex_of(high) << ":" << hex_of(low);
      ASSERT_EQ(places_asm, places_portable) << hex_of(high) << ":" << hex_of(low);
      // Addends small enough that the sum does not overflow, as the callers see to.
      if (high >= ~std::uint64_t{0} - 4096) continue;
      const std::uint64_t below_top_addend = 922 << (h % 4), top_addend = below_top_addend / 2;
      ASSERT_EQ(X86NumberKernels::rounded_sum(high, high << 1, low, top_addend, below_top_addend),
                PortableNumberKernels::rounded_sum(high, high << 1, low, top_addend,
                                                   below_top_addend))
          << hex_of(high) << ":" << hex_of(low);
    }
  }
  const int scales[2] = {0, 1};
  for (std::uint64_t threshold : {std::uint64_t{0}, std::uint64_t{100}, ~std::uint64_t{0}}) {
    for (std::uint64_t w : {std::uint64_t{0}, std::uint64_t{99}, std::uint64_t{100},
                            std::uint64_t{101}, ~std::uint64_t{0}}) {
      std::uint64_t value_asm = 7, value_portable = 7;
      const int* chosen_asm = &scales[0];
      const int* chosen_portable = &scales[0];
      X86NumberKernels::choose_at_or_above(w, threshold, value_asm, std::uint64_t{9}, chosen_asm,
                                           &scales[1]);
      PortableNumberKernels::choose_at_or_above(w, threshold, value_portable, std::uint64_t{9},
                                                chosen_portable, &scales[1]);
      ASSERT_EQ(value_asm, value_portable) << w << " against " << threshold;
      ASSERT_EQ(chosen_asm, chosen_portable) << w << " against " << threshold;
      ASSERT_EQ(value_asm, w >= threshold ? 9u : 7u);
    }
  }
#endif
}

// The digit characters of every group value in every group, and their layout around the point
// for every place of the point windows, by both forms.
TEST(NumberKernels, TheSse2DigitsAreTheirPortableTwins) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the SSE2 digits are x86-64 only; the portable ones run here";
#else
  using platform::PortableNumberKernels;
  using platform::X86NumberKernels;
  alignas(32) unsigned char windows[3 * platform::point_window_stride + 32];
  std::mt19937 random(99);
  for (unsigned char& byte : windows) byte = static_cast<unsigned char>(random());
  for (int g = 0; g < 4; ++g) {
    for (std::uint64_t x = 0; x < 10000; ++x) {
      // The other groups random, and some digit not '0'.
      std::uint64_t groups = 0;
      for (int other = 0; other < 4; ++other) {
        const std::uint64_t value = other == g ? x : random() % 10000;
        groups |= (value << 2) << (16 * other);
      }
      if (groups == 0) continue;
      int last_x86 = -2, last_portable = -2;
      const auto x86 = X86NumberKernels::digit_chars(groups, last_x86);
      const auto portable = PortableNumberKernels::digit_chars(groups, last_portable);
      char x86_text[16], portable_text[16];
      X86NumberKernels::store(x86_text, x86);
      PortableNumberKernels::store(portable_text, portable);
      ASSERT_EQ(std::string(x86_text, 16), std::string(portable_text, 16)) << hex_of(groups);
      ASSERT_EQ(last_x86, last_portable) << hex_of(groups);
      const int start = static_cast<int>(x % 32);
      X86NumberKernels::store_with_point(x86_text, x86, windows + start);
      PortableNumberKernels::store_with_point(portable_text, portable, windows + start);
      ASSERT_EQ(std::string(x86_text, 16), std::string(portable_text, 16))
          << hex_of(groups) << ", windows from " << start;
    }
  }
#endif
}

TEST(NumberText, RandomSinglesHaveTheReferenceText) {
  std::mt19937 random(8642);
  for (int i = 0; i < 200000; ++i) {
    const float single = single_from_bits(random() >> (i % 8 == 0 ? random() % 32 : 0));
    ASSERT_EQ(format_number(single), reference::text_of(single))
        << hex_of(std::bit_cast<std::uint32_t>(single));
  }
}

}  // namespace
}  // namespace quillmere
