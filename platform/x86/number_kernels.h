// The number text's carry chains: the rounding of a 128-bit product of two significands to
// a 64-bit one, to nearest, ties to even, and the choice between two scales by a threshold.
// Each is written twice: in x86-64 assembly, which keeps the carries in the flags register
// and chooses by conditional moves, and in portable C++, which the compiler builds with a
// shift by a variable count, a carry kept in a register of its own, and maybe a branch. The
// formatter takes one set of them as a template argument (NativeNumberKernels where it runs,
// PortableNumberKernels on every other processor and in the tests that compare them).
#pragma once

#include <cstdint>

namespace quillmere::platform {

inline constexpr std::uint64_t half_less_one = (std::uint64_t{1} << 63) - 1;

struct PortableNumberKernels {
  using uint128 = unsigned __int128;

  // high:low, a product below 2^128 and at or above 2^126, rounded to its top 64 bits: first
  // moved up one place when its top bit is clear (and one added to `places`), then rounded up
  // on the carry out of low + (half - 1) + the kept part's lowest bit.
  static std::uint64_t rounded_high(std::uint64_t high, std::uint64_t low, std::int64_t& places) {
    if ((high >> 63) == 0) {
      high = high << 1 | low >> 63;
      low <<= 1;
      ++places;
    }
    const auto carry = static_cast<std::uint64_t>(
        (uint128{low} + half_less_one + (high & 1)) >> 64);
    return high + carry;
  }

  // The same for a product whose kept part is added to: `top_addend` when its top bit is
  // set, else `below_top_addend` after the move up (`doubled_high` is high << 1). The caller
  // has made sure that the sum does not overflow.
  static std::uint64_t rounded_sum(std::uint64_t high, std::uint64_t doubled_high,
                                   std::uint64_t low, std::uint64_t top_addend,
                                   std::uint64_t below_top_addend) {
    std::uint64_t addend = top_addend;
    if ((high >> 63) == 0) {
      high = doubled_high | low >> 63;
      low <<= 1;
      addend = below_top_addend;
    }
    const auto carry = static_cast<std::uint64_t>(
        (uint128{low} + half_less_one + (high & 1)) >> 64);
    return high + addend + carry;
  }

  // `higher` and `higher_value` when w >= threshold, else `lower` and `lower_value`.
  template <typename T>
  static void choose_at_or_above(std::uint64_t w, std::uint64_t threshold, std::uint64_t& value,
                                 std::uint64_t higher_value, const T*& chosen, const T* higher) {
    if (w >= threshold) {
      value = higher_value;
      chosen = higher;
    }
  }
};

#if defined(__x86_64__)
struct AsmNumberKernels {
  static std::uint64_t rounded_high(std::uint64_t high, std::uint64_t low, std::int64_t& places) {
    std::uint64_t shifted_high, shifted_low;
    asm("mov %[low], %[shifted_low]\n\t"
        "add %[shifted_low], %[shifted_low]\n\t"
        "mov %[high], %[shifted_high]\n\t"
        "adc %[shifted_high], %[shifted_high]\n\t"
        "bt $63, %[high]\n\t"
        "cmovae %[shifted_high], %[high]\n\t"
        "cmovae %[shifted_low], %[low]\n\t"
        "sbb $-1, %[places]\n\t"
        "bt $0, %[high]\n\t"
        "adc %[half_less_one], %[low]\n\t"
        "adc $0, %[high]"
        : [high] "+&r"(high), [low] "+&r"(low), [places] "+&r"(places),
          [shifted_high] "=&r"(shifted_high), [shifted_low] "=&r"(shifted_low)
        : [half_less_one] "m"(half_less_one)
        : "cc");
    return high;
  }

  static std::uint64_t rounded_sum(std::uint64_t high, std::uint64_t doubled_high,
                                   std::uint64_t low, std::uint64_t top_addend,
                                   const std::uint64_t& below_top_addend) {
    std::uint64_t addend = top_addend, shifted_low;
    asm("mov %[low], %[shifted_low]\n\t"
        "add %[shifted_low], %[shifted_low]\n\t"
        "adc $0, %[doubled_high]\n\t"
        "bt $63, %[high]\n\t"
        "cmovae %[doubled_high], %[high]\n\t"
        "cmovae %[shifted_low], %[low]\n\t"
        "cmovae %[below_top_addend], %[addend]\n\t"
        "bt $0, %[high]\n\t"
        "adc %[half_less_one], %[low]\n\t"
        "adc %[addend], %[high]"
        : [high] "+&r"(high), [low] "+&r"(low), [addend] "+&r"(addend),
          [doubled_high] "+&r"(doubled_high), [shifted_low] "=&r"(shifted_low)
        : [half_less_one] "m"(half_less_one), [below_top_addend] "m"(below_top_addend)
        : "cc");
    return high;
  }

  template <typename T>
  static void choose_at_or_above(std::uint64_t w, const std::uint64_t& threshold,
                                 std::uint64_t& value, const std::uint64_t& higher_value,
                                 const T*& chosen, const T* higher) {
    asm("cmp %[threshold], %[w]\n\t"
        "cmovae %[higher_value], %[value]\n\t"
        "cmovae %[higher], %[chosen]"
        : [value] "+r"(value), [chosen] "+r"(chosen)
        : [w] "r"(w), [threshold] "m"(threshold), [higher_value] "m"(higher_value),
          [higher] "r"(higher)
        : "cc");
  }
};
using NativeNumberKernels = AsmNumberKernels;
#else
using NativeNumberKernels = PortableNumberKernels;
#endif

}  // namespace quillmere::platform
