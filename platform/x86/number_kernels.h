// The number text's kernels: the rounding of a 128-bit product of two significands to a
// 64-bit one, to nearest, ties to even; the choice between two scales by a threshold; and the
// sixteen digit characters of four digit groups, laid out around the point. Each is written
// twice: for x86-64 (assembly that keeps the carries in the flags register and chooses by
// conditional moves, SSE2 lanes that split the groups into digits and place them with whole
// 16-byte stores) and in portable C++. The formatter takes one set as a template argument
// (NativeNumberKernels where it runs, PortableNumberKernels on every other processor and in
// the tests that compare them).
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace quillmere::platform {

inline constexpr std::uint64_t half_less_one = (std::uint64_t{1} << 63) - 1;

// The digits of four groups below 10^4, held times 4 in the 16-bit fields of a word, d1
// first; and where the point windows of a layout are: the 16 bytes from `windows`, from
// windows + 32 and from windows + 64 hold 0xFF in the bytes before the point, 0xFF in the
// bytes after it, and '.' at the point.
inline constexpr int digit_chars_count = 16;
inline constexpr int point_window_stride = 32;

struct PortableNumberKernels {
  using uint128 = unsigned __int128;

  // Sixteen digit characters, d1 first.
  struct Chars {
    unsigned char bytes[digit_chars_count];
  };

  // The digit characters of `groups`, and in `last` the place of the last that is not '0'
  // (one is, at least).
  static Chars digit_chars(std::uint64_t groups, int& last) {
    Chars chars;
    last = -1;
    for (int g = 0; g < 4; ++g) {
      unsigned x = static_cast<unsigned>(groups >> (16 * g) & 0xFFFF) >> 2;
      for (int i = 3; i >= 0; --i) {
        const unsigned digit = x % 10;
        x /= 10;
        chars.bytes[4 * g + i] = static_cast<unsigned char>('0' + digit);
        if (digit != 0 && 4 * g + i > last) last = 4 * g + i;
      }
    }
    assert(last >= 0);
    return chars;
  }

  static void store(char* to, const Chars& chars) { std::memcpy(to, chars.bytes, sizeof chars); }

  // The 16 bytes at `to`: the digits before the point as they are, the point, and the digits
  // after it moved up a byte.
  static void store_with_point(char* to, const Chars& chars, const unsigned char* windows) {
    for (int i = 0; i < digit_chars_count; ++i) {
      const unsigned char before = chars.bytes[i] & windows[i];
      const unsigned char after =
          (i > 0 ? chars.bytes[i - 1] : 0) & windows[point_window_stride + i];
      to[i] = static_cast<char>(before | after | windows[2 * point_window_stride + i]);
    }
  }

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
struct X86NumberKernels {
  using Chars = __m128i;

  // Each group fills four 16-bit lanes, which divide it by 1000, 100, 10 and 1 at once: the
  // high half of a product with a scaled reciprocal, then of one with a power of two:
  //   x / 1000 = ((4x * 8389) >> 16) >> 9    (2^23 / 1000 = 8388.61, rounded up)
  //   x / 100  = ((4x * 5243) >> 16) >> 5    (2^19 / 100  = 5242.88, rounded up)
  //   x / 10   = ((4x * 13108) >> 16) >> 3   (2^17 / 10   = 13107.2, rounded up)
  //   x        = ((4x * 32768) >> 16) >> 1
  // exact for x < 10^4 (the digit test checks every group value in every lane); a digit is
  // then its lane less ten times the lane before.
  static Chars digit_chars(std::uint64_t groups, int& last) {
    const __m128i packed = _mm_cvtsi64_si128(static_cast<long long>(groups));
    const __m128i doubled = _mm_unpacklo_epi16(packed, packed);
    const __m128i reciprocals =
        _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
    const __m128i powers =
        _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768);
    const __m128i tens = _mm_set1_epi16(10);
    const auto digits_of_two_groups = [&](__m128i groups_in_lanes) {
      const __m128i quotients =
          _mm_mulhi_epu16(_mm_mulhi_epu16(groups_in_lanes, reciprocals), powers);
      const __m128i tens_before = _mm_mullo_epi16(_mm_slli_epi64(quotients, 16), tens);
      return _mm_sub_epi16(quotients, tens_before);
    };
    const __m128i values =
        _mm_packus_epi16(digits_of_two_groups(_mm_shuffle_epi32(doubled, 0x50)),   // 1, 2
                         digits_of_two_groups(_mm_shuffle_epi32(doubled, 0xFA)));  // 3, 4
    // A digit of 1..9 plus 127 has its top bit set, 0 plus 127 has not.
    const auto non_zero_digits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_add_epi8(values, _mm_set1_epi8(127))));
    // The highest bit set; some digit is not '0'.
    assert(non_zero_digits != 0);
    last = __builtin_clz(non_zero_digits) ^ 31;
    return _mm_add_epi8(values, _mm_set1_epi8('0'));
  }

  static void store(char* to, Chars chars) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chars);
  }

  static void store_with_point(char* to, Chars chars, const unsigned char* windows) {
    const auto window = [windows](int which) {
      return _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(windows + point_window_stride * which));
    };
    const __m128i before_point = _mm_and_si128(chars, window(0));
    const __m128i after_point = _mm_and_si128(_mm_slli_si128(chars, 1), window(1));
    store(to, _mm_or_si128(_mm_or_si128(before_point, after_point), window(2)));
  }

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
using NativeNumberKernels = X86NumberKernels;
#else
using NativeNumberKernels = PortableNumberKernels;
#endif

}  // namespace quillmere::platform
