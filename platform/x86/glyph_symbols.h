// The avx2 drawing of number symbols, for the avx2 cell kernel (glyph_kernels.cpp). Only
// for code compiled for avx2 and reached on the avx2 path.
//
// Numbers are written with 16 symbols, so each can have a 4-bit code, and one byte shuffle
// looks up a pixel row of 16 glyphs at once (32 in a 256-bit register). The codes come from
// the bytes' two nibbles, each looked up in a table of 16 and added:
//
//   symbol  '0'-'9'  ' '   '+'   '-'   '.'   'D'   'E'
//   byte    30-39    20    2B    2D    2E    44    45
//   code    0-9      10    11    12    13    14    15
//
// code = code_by_low[low nibble] + code_by_high[high nibble] for each symbol. Any other
// byte gets some code as well, but the symbol of that code (a byte shuffle reads the index
// mod 16) is another byte: a byte is a symbol exactly when the symbol of its code is the
// byte itself, one more shuffle and a compare. A run with any other byte is drawn by the
// transposes instead. The transposes take 12 shuffles and eight glyph loads per 8 glyphs;
// this takes 8 shuffles for up to 32.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/video.h"

namespace quillmere::platform::glyph_symbols {

inline constexpr int cell_size = platform::VideoMemory::cell_size;
inline constexpr int bytes_per_row = platform::VideoMemory::bytes_per_row;
inline constexpr int symbol_count = 16;
inline constexpr char blank = ' ';

// A table of 16 bytes twice over, once for each 128-bit lane of a byte shuffle.
struct LaneTable {
  alignas(32) std::uint8_t bytes[2 * symbol_count];
};

constexpr LaneTable in_both_lanes(const char (&table)[symbol_count + 1]) {
  LaneTable both{};
  for (int i = 0; i < 2 * symbol_count; ++i) {
    both.bytes[i] = static_cast<std::uint8_t>(table[i % symbol_count]);
  }
  return both;
}

// By code.
inline constexpr char number_symbols[] = "0123456789 +-.DE";
inline constexpr LaneTable symbols_by_code = in_both_lanes(number_symbols);
// By low nibble: the digit's value for 0-9; blank 0, + 1, - 2, . 3, D 4, E 5 before the
// high nibble's part is added.
inline constexpr LaneTable code_by_low =
    in_both_lanes("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x00\x01\x00\x02\x03\x00");
// By high nibble: 10 for the blank, + - . (2) and for D E (4), 0 for the digits (3).
inline constexpr LaneTable code_by_high =
    in_both_lanes("\x00\x00\x0a\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00");

// Row r of the glyphs of the 16 symbols by code, in both lanes; made from the font at
// start-up (glyph_kernels.cpp).
struct SymbolRows {
  alignas(32) std::uint8_t rows[cell_size][2 * symbol_count];
};
extern const SymbolRows symbol_rows;

// 0x0F in every byte: a nibble's mask. Defined in glyph_kernels.cpp, so that the compiler loads
// it where it is used instead of building it from an immediate in three instructions.
extern const LaneTable low_nibble;

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_256(const void* from) {
  return _mm256_load_si256(static_cast<const __m256i*>(from));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i load_128(const void* from) {
  return _mm_loadu_si128(static_cast<const __m128i*>(from));
}
[[gnu::target("avx2"), gnu::always_inline]] inline void store_128(std::uint8_t* to, __m128i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
}

// The code of each of 32 bytes that is a symbol (a code of some other symbol for the rest).
// The byte itself is the index of its low nibble's part: a shuffle reads the low nibble of
// an index, and gives 0 for one with its top bit set, a byte that is no symbol anyway.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i symbol_codes(__m256i bytes) {
  __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), load_256(low_nibble.bytes));
  return _mm256_add_epi8(_mm256_shuffle_epi8(load_256(code_by_low.bytes), bytes),
                         _mm256_shuffle_epi8(load_256(code_by_high.bytes), high));
}
// Whether all 32 bytes are symbols, given their codes: no bit differs from the symbols of
// the codes (a test of the difference, one instruction less than a compare and its mask).
[[gnu::target("avx2"), gnu::always_inline]] inline bool all_symbols(__m256i bytes,
                                                                    __m256i codes) {
  __m256i symbols = _mm256_shuffle_epi8(load_256(symbols_by_code.bytes), codes);
  __m256i differences = _mm256_xor_si256(symbols, bytes);
  return _mm256_testz_si256(differences, differences) != 0;
}

// ---- A run of 16 to 32 symbols as two halves ---------------------------------------------
//
// A run of 16 to 32 cells (a number item and its comma's blanks among them) is its first 16
// cells and its last 16, overlapping in the middle (the same bytes twice there): each pixel
// row two 16-byte stores, both inside the run, and nothing outside it read or rewritten (so
// no load waits for the stores of a run drawn just before). The two halves' bytes lie in the
// two lanes of one register, so that one shuffle a pixel row looks up the glyph rows of both.

inline constexpr int half_run = 16;
inline constexpr int longest_run = 2 * half_run;

// The tables that moved_down indexes by a count, in one object, so that one base register
// reaches both:
//   slide        byte j of slide(offset) is j + offset when that lies in 0-15, else 0x80;
//   blank_after  byte j of blank_after(offset) is a blank where slide(offset) has 0x80.
// As a byte shuffle's index, slide moves bytes down by `offset` and clears the rest, which
// blank_after then fills.
struct SlideTables {
  std::uint8_t slide[48];
  std::uint8_t blank_after[48];
};
constexpr SlideTables make_slide_tables() {
  SlideTables tables{};
  for (int i = 0; i < 48; ++i) {
    bool in_range = i >= 16 && i < 32;
    tables.slide[i] = static_cast<std::uint8_t>(in_range ? i - 16 : 0x80);
    tables.blank_after[i] = static_cast<std::uint8_t>(in_range ? 0 : blank);
  }
  return tables;
}
alignas(64) inline constexpr SlideTables slide_tables = make_slide_tables();

// `text` moved down by `offset` (0-16) bytes, blanks filling in behind it. The offset in 64
// bits, so that one made from a count already widened to index memory is not widened again.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i moved_down(__m128i text,
                                                                      std::ptrdiff_t offset) {
  return _mm_or_si128(_mm_shuffle_epi8(text, load_128(slide_tables.slide + 16 + offset)),
                      load_128(slide_tables.blank_after + 16 + offset));
}

// Whether a run of `count` symbols and `blanks` blanks after them is one for two halves.
inline bool fits_two_halves(int count, int blanks) {
  return count >= half_run && count + blanks <= longest_run;
}

[[gnu::target("avx2"), gnu::always_inline]] inline void store_halves(std::uint8_t* at,
                                                                     std::ptrdiff_t last_half,
                                                                     __m256i halves) {
  store_128(at, _mm256_castsi256_si128(halves));
  store_128(at + last_half, _mm256_extracti128_si256(halves, 1));
}

// Draws the `count` symbols of `text` and `blanks` blanks after them (16 <= count, count +
// blanks <= 32) at `pixels` (the top pixel row of its first cell) and `cells` (its cell
// byte). False, and nothing drawn, when a byte of `text` is no symbol.
[[gnu::target("avx2"), gnu::always_inline]] inline bool draw_run_as_halves(
    const std::uint8_t* text, int count, int blanks, std::uint8_t* pixels, std::uint8_t* cells) {
  // In 64 bits, as the offsets into the tables and the video memory made from them.
  const std::ptrdiff_t text_size = count;
  const std::ptrdiff_t blank_count = blanks;  // 0-16
  const std::ptrdiff_t last_half = text_size + blank_count - half_run;
  // The last 16 cells: the text's last 16 - blanks bytes, then the blanks.
  __m128i last = moved_down(load_128(text + text_size - half_run), blank_count);
  __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(load_128(text)), last, 1);
  __m256i codes = symbol_codes(bytes);
  if (!all_symbols(bytes, codes)) return false;
#pragma GCC unroll 8
  for (int r = 0; r < cell_size; ++r) {
    store_halves(pixels + r * bytes_per_row, last_half,
                 _mm256_shuffle_epi8(load_256(symbol_rows.rows[r]), codes));
  }
  store_halves(cells, last_half, bytes);
  return true;
}

}  // namespace quillmere::platform::glyph_symbols

#endif  // __x86_64__
