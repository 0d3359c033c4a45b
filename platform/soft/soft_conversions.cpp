// Loads, stores and comparisons, in integer arithmetic on the encodings.
#include "platform/soft/soft_integer_internal.h"
#include "platform/soft/soft_kernels.h"

namespace quillmere::platform::soft {
namespace {

// A binary interchange format: the widths that a load and a store need.
struct Narrow {
  int fraction_bits;   // 52 or 23
  int exponent_bits;   // 11 or 8
  int bias;            // 1023 or 127
  std::uint64_t sign;  // the sign bit in the format's word
};
constexpr Narrow double_format{52, 11, 1023, std::uint64_t{1} << 63};
constexpr Narrow single_format{23, 8, 127, std::uint64_t{1} << 31};

constexpr std::uint64_t field_mask(const Narrow& f) { return (std::uint64_t{1} << f.exponent_bits) - 1; }
constexpr std::uint64_t fraction_mask(const Narrow& f) {
  return (std::uint64_t{1} << f.fraction_bits) - 1;
}

// FLD: exact. A narrow denormal is a normal extended value; a signalling NaN is made quiet.
Result load(const Narrow& f, std::uint64_t bits) {
  const bool negative = (bits & f.sign) != 0;
  const auto field = static_cast<int>((bits >> f.fraction_bits) & field_mask(f));
  const std::uint64_t fraction = bits & fraction_mask(f);
  const int shift = 63 - f.fraction_bits;  // the fraction's place below the integer bit
  ExtendedBits x{};
  std::uint16_t flags = 0;
  if (field == static_cast<int>(field_mask(f))) {
    x = {extended_integer_bit | (fraction << shift), extended_exponent_special};
    if (fraction != 0 && (fraction >> (f.fraction_bits - 1)) == 0) {
      x = quieted(x);
      flags = invalid;
    }
  } else if (field == 0) {
    if (fraction != 0) {
      // fraction * 2^(1 - bias - fraction_bits), normalised
      const int lead = std::countl_zero(fraction);
      const int exponent = 63 - lead + 1 - f.bias - f.fraction_bits;
      x = {fraction << lead, static_cast<std::uint16_t>(exponent + extended_bias)};
      flags = denormal;
    }
  } else {
    x = {extended_integer_bit | (fraction << shift),
         static_cast<std::uint16_t>(field - f.bias + extended_bias)};
  }
  return {with_sign(x, negative), flags};
}

// FST: the value rounded once to the narrow format, its denormals included; beyond its
// largest finite value, an infinity with overflow. Underflow is a rounded result below the
// smallest normal value.
struct Stored {
  std::uint64_t bits;
  std::uint16_t exceptions;
};
Stored store(const Narrow& f, ExtendedBits a) {
  const Kind ka = kind_of(a);
  const std::uint64_t sign = a.negative() ? f.sign : 0;
  const std::uint64_t infinity_bits = field_mask(f) << f.fraction_bits;
  const std::uint64_t quiet_bit = std::uint64_t{1} << (f.fraction_bits - 1);
  if (ka == Kind::unsupported) return {f.sign | infinity_bits | quiet_bit, invalid};
  if (ka == Kind::quiet_nan || ka == Kind::signalling_nan) {
    const std::uint64_t fraction = ((a.significand << 1) >> (64 - f.fraction_bits)) | quiet_bit;
    return {sign | infinity_bits | fraction, ka == Kind::signalling_nan ? invalid : std::uint16_t{0}};
  }
  if (ka == Kind::infinity) return {sign | infinity_bits, 0};
  if (ka == Kind::zero) return {sign, 0};
  const std::uint16_t flags = denormal_flag(ka);
  const Unpacked u = unpack(a);
  const int largest_exponent = f.bias;
  const int smallest_exponent = 1 - f.bias;
  if (u.exponent > largest_exponent) {
    return {sign | infinity_bits, static_cast<std::uint16_t>(flags | overflow | inexact)};
  }
  // The kept bits: the significand's top fraction_bits + 1 for a normal result; for a
  // denormal, fewer, on the grid of the smallest denormal. The encoding of a normal result
  // is (field - 1) * 2^fraction_bits + significand, so that a carry into 2^(fraction_bits
  // + 1) moves on to the next field, and a denormal that rounds up to 2^fraction_bits is the
  // smallest normal encoding.
  const long drop = 63 - f.fraction_bits +
                    (u.exponent < smallest_exponent ? smallest_exponent - u.exponent : 0);
  const Wide m = shift_right_jamming(Wide{u.significand} << 64, drop);
  std::uint64_t kept = static_cast<std::uint64_t>(m >> 64);
  const auto dropped = static_cast<std::uint64_t>(m);
  if (rounds_up(kept, dropped)) ++kept;
  const std::uint64_t normal_bit = std::uint64_t{1} << f.fraction_bits;
  std::uint64_t bits = kept;
  if (u.exponent >= smallest_exponent) {
    bits = (static_cast<std::uint64_t>(u.exponent + f.bias - 1) << f.fraction_bits) + kept;
  }
  std::uint16_t all = flags;
  if (dropped != 0) {
    all |= inexact;
    if (bits >= infinity_bits) all |= overflow;
    if (bits < normal_bit) all |= underflow;
  }
  return {sign | bits, all};
}

// The extended values in order, as integers: a normal value continues the denormals
// (field * 2^63 + fraction), +0 and -0 are both 0, the infinities one step beyond.
__int128 ordinal(ExtendedBits x) {
  const std::uint64_t fraction = x.significand & ~extended_integer_bit;
  const __int128 magnitude =
      x.exponent_field() == 0
          ? static_cast<__int128>(x.significand)
          : (static_cast<__int128>(x.exponent_field()) << 63) + static_cast<__int128>(fraction);
  return x.negative() ? -magnitude : magnitude;
}

}  // namespace

Result load_double(std::uint64_t bits) { return load(double_format, bits); }
Result load_single(std::uint32_t bits) { return load(single_format, bits); }

DoubleResult store_double(ExtendedBits a) {
  const Stored s = store(double_format, a);
  return {s.bits, s.exceptions};
}
SingleResult store_single(ExtendedBits a) {
  const Stored s = store(single_format, a);
  return {static_cast<std::uint32_t>(s.bits), s.exceptions};
}

Comparison compare(ExtendedBits a, ExtendedBits b, bool ordered) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (is_nan_kind(ka) || is_nan_kind(kb)) {
    const bool loud = ordered || ka == Kind::signalling_nan || kb == Kind::signalling_nan ||
                      ka == Kind::unsupported || kb == Kind::unsupported;
    return {Order::unordered, loud ? invalid : std::uint16_t{0}};
  }
  const __int128 oa = ordinal(a);
  const __int128 ob = ordinal(b);
  const Order order = oa < ob ? Order::below : oa > ob ? Order::above : Order::equal;
  return {order, denormal_flag(ka, kb)};
}

}  // namespace quillmere::platform::soft
