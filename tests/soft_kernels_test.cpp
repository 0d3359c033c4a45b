// The software unit's kernels against the model of the unit (verify/model.h): every
// primitive gives the model's result and exceptions, bit for bit, over the format's edge
// values, every pair of them, and random operands of every size, with the exact ties,
// the denormal and overflow boundaries and the partial-remainder steps sought out.
#include "platform/soft/soft_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "verify/model.h"

namespace quillmere::platform::soft {
namespace {

constexpr ExtendedBits X(std::uint16_t sign_exponent, std::uint64_t significand) {
  return {significand, sign_exponent};
}

std::string hex(ExtendedBits x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return text;
}

// The values where the format's rules change: zeros, denormals (and a pseudo-denormal), the
// normal range's ends, ones and halves, infinities, NaNs and the unsupported encodings.
const std::vector<ExtendedBits> edge_values = {
    X(0x0000, 0),                   X(0x8000, 0),
    X(0x0000, 1),                   X(0x8000, 0x7FFFFFFFFFFFFFFF),
    X(0x0000, 0x4000000000000000),  X(0x0000, 0x8000000000000000),  // pseudo-denormal
    X(0x0001, 0x8000000000000000),  X(0x8001, 0xFFFFFFFFFFFFFFFF),
    X(0x3FFF, 0x8000000000000000),  X(0xBFFF, 0x8000000000000000),
    X(0x3FFF, 0x8000000000000001),  X(0x3FFE, 0xFFFFFFFFFFFFFFFF),
    X(0x3FFE, 0x8000000000000000),  X(0xBFFE, 0x8000000000000000),
    X(0x4000, 0xC000000000000000),  X(0xC000, 0xA000000000000000),  // 3, -2.5
    X(0x4001, 0xE000000000000000),  X(0x3FFE, 0xC90FDAA22168C235),  // 7, pi/4
    X(0x403E, 0x8000000000000000),  X(0x403D, 0xFFFFFFFFFFFFFFFF),  // 2^63, below
    X(0x43FE, 0xFFFFFFFFFFFFF800),  X(0x43FF, 0x8000000000000000),  // double max, 2^1024
    X(0x3C00, 0x8000000000000000),  X(0x3BCD, 0x8000000000000000),  // 2^-1023, 2^-1074
    X(0x3BCC, 0xC000000000000000),  X(0x3BCC, 0x8000000000000000),  // 1.5, 1 * 2^-1075
    X(0x7FFE, 0xFFFFFFFFFFFFFFFF),  X(0xFFFE, 0x8000000000000000),
    X(0x400D, 0xFFFF000000000000),  X(0x4013, 0x8000000000000000),  // 32767.5, 2^20
    X(0x7FFF, 0x8000000000000000),  X(0xFFFF, 0x8000000000000000),  // +-inf
    X(0x7FFF, 0xC000000000000000),  X(0xFFFF, 0xC000000000000001),  // quiet NaNs
    X(0x7FFF, 0x8000000000000001),  X(0x7FFF, 0xA000000000000000),  // signalling NaNs
    X(0xFFFF, 0xC000000000000000),                                  // the default NaN
    X(0x7FFF, 0x0000000000000000),  X(0x4000, 0x4000000000000000),  // pseudo-inf, unnormal
};

// A random value with its exponent field drawn from one of several ranges: all over the
// format, near the denormals, near overflow, and near 1 where the program computes.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : generator_(seed) {}

  std::uint64_t bits() { return generator_(); }

  ExtendedBits finite() {
    const std::uint64_t choice = bits() % 8;
    std::uint16_t field;
    switch (choice) {
      case 0: field = static_cast<std::uint16_t>(bits() % 0x7FFF); break;
      case 1: field = static_cast<std::uint16_t>(bits() % 80); break;
      case 2: field = static_cast<std::uint16_t>(0x7FFE - bits() % 80); break;
      default: field = static_cast<std::uint16_t>(0x3FFF - 70 + bits() % 140); break;
    }
    std::uint64_t significand = bits();
    if (bits() % 4 == 0) significand &= ~std::uint64_t{0} << (bits() % 64);  // short ones
    if (field != 0) significand |= extended_integer_bit;
    const std::uint16_t sign = (bits() & 1) ? extended_sign_bit : 0;
    return X(static_cast<std::uint16_t>(sign | field), significand);
  }

  // b placed against a so that a + b or a * b lands on a tie or just beside it.
  ExtendedBits near_tie(ExtendedBits a) {
    const int shift = 63 + static_cast<int>(bits() % 3);  // half an ulp of a, and near it
    const int field = a.exponent_field() - shift;
    if (field < 1) return finite();
    std::uint64_t significand = extended_integer_bit | (bits() % 3 == 0 ? 0 : bits() >> 40);
    return X(static_cast<std::uint16_t>((bits() & 1 ? extended_sign_bit : 0) | field),
             significand);
  }

  // A value whose low 11 or 40 bits are exactly half of the double's or single's last
  // place, or one off from it.
  ExtendedBits store_tie(int dropped_bits, int field) {
    std::uint64_t significand = extended_integer_bit | bits();
    significand &= ~((std::uint64_t{1} << dropped_bits) - 1);
    significand |= std::uint64_t{1} << (dropped_bits - 1);
    significand += bits() % 3 - 1;
    return X(static_cast<std::uint16_t>((bits() & 1 ? extended_sign_bit : 0) | field),
             significand);
  }

 private:
  std::mt19937_64 generator_;
};

std::string name_of(std::initializer_list<ExtendedBits> operands) {
  std::string text;
  for (ExtendedBits o : operands) text += " " + hex(o);
  return text;
}

void expect_same(const Result& soft, const model::Result& model, const std::string& what) {
  EXPECT_EQ(hex(soft.value), hex(model.value)) << what;
  EXPECT_EQ(soft.exceptions, model.exceptions) << what;
}

struct Binary {
  const char* name;
  Result (*soft)(ExtendedBits, ExtendedBits);
  model::Result (*model)(ExtendedBits, ExtendedBits);
};
const Binary integer_binaries[] = {
    {"add", add, model::add},
    {"subtract", subtract, model::subtract},
    {"multiply", multiply, model::multiply},
    {"divide", divide, model::divide},
    {"scale", scale, model::scale},
};
const Binary transcendental_binaries[] = {
    {"y_log2_x", y_log2_x, model::y_log2_x},
    {"partial_arctangent", partial_arctangent, model::partial_arctangent},
};

struct Unary {
  const char* name;
  Result (*soft)(ExtendedBits);
  model::Result (*model)(ExtendedBits);
};
Result soft_tangent(ExtendedBits a) { return partial_tangent(a).tangent; }
model::Result model_tangent(ExtendedBits a) { return model::partial_tangent(a).tangent; }
const Unary integer_unaries[] = {
    {"square_root", square_root, model::square_root},
    {"round_to_integer", round_to_integer, model::round_to_integer},
};
const Unary transcendental_unaries[] = {
    {"two_to_x_minus_one", two_to_x_minus_one, model::two_to_x_minus_one},
    {"partial_tangent", soft_tangent, model_tangent},
};

// The model's y * log2 x never settles its rounding when the product lies among the
// denormals (a y of magnitude below 2^-16300 and an x not a power of two): its precision
// grows without end there. Such pairs are left out; nothing the methods compute comes near.
bool model_answers(const Binary& p, ExtendedBits y, ExtendedBits x) {
  const bool tiny_y = y.exponent_field() < 83 && (y.significand != 0 || y.exponent_field() != 0);
  return p.soft != y_log2_x || !tiny_y || std::popcount(x.significand) <= 1 ||
         x.exponent_field() == 0x7FFF;
}

void expect_binary_same(const Binary& p, ExtendedBits a, ExtendedBits b) {
  if (!model_answers(p, a, b)) return;
  expect_same(p.soft(a, b), p.model(a, b), p.name + name_of({a, b}));
}
void expect_unary_same(const Unary& p, ExtendedBits a) {
  expect_same(p.soft(a), p.model(a), p.name + name_of({a}));
}

void expect_remainder_same(ExtendedBits a, ExtendedBits b) {
  const Remainder soft = partial_remainder(a, b);
  const model::RemainderResult model = model::partial_remainder(a, b);
  const std::string what = "partial_remainder" + name_of({a, b});
  expect_same(soft.remainder, model.remainder, what);
  EXPECT_EQ(soft.complete, model.complete) << what;
  EXPECT_EQ(soft.quotient_bits, model.quotient_bits) << what;
}

void expect_store_same(ExtendedBits a) {
  const DoubleResult d = store_double(a);
  const model::DoubleResult md = model::store_double(a);
  EXPECT_EQ(d.bits, md.bits) << "store_double" << name_of({a});
  EXPECT_EQ(d.exceptions, md.exceptions) << "store_double" << name_of({a});
  const SingleResult s = store_single(a);
  const model::SingleResult ms = model::store_single(a);
  EXPECT_EQ(s.bits, ms.bits) << "store_single" << name_of({a});
  EXPECT_EQ(s.exceptions, ms.exceptions) << "store_single" << name_of({a});
}

void expect_compare_same(ExtendedBits a, ExtendedBits b) {
  for (bool ordered : {true, false}) {
    const Comparison soft = compare(a, b, ordered);
    const model::CompareResult m = model::compare(a, b, ordered);
    EXPECT_EQ(static_cast<int>(soft.order), static_cast<int>(m.order)) << name_of({a, b});
    EXPECT_EQ(soft.exceptions, m.exceptions) << name_of({a, b}) << " ordered " << ordered;
  }
}

TEST(SoftKernelsTest, EveryPrimitiveOnEveryPairOfEdgeValues) {
  for (ExtendedBits a : edge_values) {
    for (const Unary& p : integer_unaries) expect_unary_same(p, a);
    for (const Unary& p : transcendental_unaries) expect_unary_same(p, a);
    expect_store_same(a);
    for (ExtendedBits b : edge_values) {
      for (const Binary& p : integer_binaries) expect_binary_same(p, a, b);
      for (const Binary& p : transcendental_binaries) expect_binary_same(p, a, b);
      expect_remainder_same(a, b);
      expect_compare_same(a, b);
    }
  }
}

TEST(SoftKernelsTest, IntegerPrimitivesOnRandomOperands) {
  Operands random(29);
  for (int i = 0; i < 200000; ++i) {
    const ExtendedBits a = random.finite();
    const ExtendedBits b = random.finite();
    for (const Binary& p : integer_binaries) expect_binary_same(p, a, b);
    for (const Unary& p : integer_unaries) expect_unary_same(p, a);
    expect_compare_same(a, b);
    const ExtendedBits tie = random.near_tie(a);
    expect_binary_same(integer_binaries[0], a, tie);
    expect_binary_same(integer_binaries[1], a, tie);
    if (::testing::Test::HasFailure()) return;  // one operand's report is enough
  }
}

// Differences of exponents from -2 to 200: one complete step below 64, the partial steps
// above it, and remainders that land among the denormals.
TEST(SoftKernelsTest, PartialRemaindersCompleteOrStepAsTheModels) {
  Operands random(2929);
  for (int i = 0; i < 100000; ++i) {
    ExtendedBits b = random.finite();
    const int difference = static_cast<int>(random.bits() % 203) - 2;
    const int field = b.exponent_field() + difference;
    if (field < 1 || field > 0x7FFE) continue;
    ExtendedBits a = X(static_cast<std::uint16_t>((random.bits() & 1 ? extended_sign_bit : 0) | field),
                       extended_integer_bit | random.bits());
    expect_remainder_same(a, b);
    if (::testing::Test::HasFailure()) return;
  }
  for (std::uint16_t field = 1; field < 70; ++field) {  // remainders among the denormals
    expect_remainder_same(X(field, extended_integer_bit | random.bits()),
                          X(0x0000, random.bits() >> (random.bits() % 60)));
  }
}

// Stores on the ties of the double and the single, in the normal ranges, at the denormal
// boundaries and at overflow; loads of every kind of double and single.
TEST(SoftKernelsTest, StoresRoundAndLoadsWidenAsTheModels) {
  Operands random(292929);
  const int double_fields[] = {0x3FFF, 0x3C01, 0x3C00, 0x3BFF, 0x3BCD, 0x3BCC, 0x3BCB, 0x43FE};
  const int single_fields[] = {0x3FFF, 0x3F81, 0x3F80, 0x3F7F, 0x3F6A, 0x3F69, 0x3F68, 0x407E};
  for (int i = 0; i < 20000; ++i) {
    for (int field : double_fields) expect_store_same(random.store_tie(11, field));
    for (int field : single_fields) expect_store_same(random.store_tie(40, field));
    expect_store_same(random.finite());
    const std::uint64_t double_bits = random.bits();
    const auto single_bits = static_cast<std::uint32_t>(random.bits());
    for (std::uint64_t bits : {double_bits, double_bits & 0x800FFFFFFFFFFFFF,
                               double_bits | 0x7FF0000000000000}) {
      const Result soft = load_double(bits);
      const model::Result model = model::load_double(bits);
      expect_same(soft, model, "load_double " + std::to_string(bits));
    }
    for (std::uint32_t bits : {single_bits, single_bits & 0x807FFFFF, single_bits | 0x7F800000}) {
      expect_same(load_single(bits), model::load_single(bits), "load_single " + std::to_string(bits));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// MPFR's calls are the slow part: fewer operands, over the ranges the methods use and
// beyond them.
TEST(SoftKernelsTest, TranscendentalPrimitivesOnRandomOperands) {
  Operands random(29292929);
  for (int i = 0; i < 3000; ++i) {
    const ExtendedBits a = random.finite();
    const ExtendedBits b = random.finite();
    for (const Binary& p : transcendental_binaries) expect_binary_same(p, a, b);
    for (const Unary& p : transcendental_unaries) expect_unary_same(p, a);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(SoftKernelsTest, TheConstantsAreTheModels) {
  expect_same(ln_2, model::ln_2(), "ln_2");
  expect_same(log2_e, model::log2_e(), "log2_e");
}

}  // namespace
}  // namespace quillmere::platform::soft
