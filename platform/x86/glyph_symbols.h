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
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_256_unaligned(const void* from) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(from));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i load_128(const void* from) {
  return _mm_loadu_si128(static_cast<const __m128i*>(from));
}
[[gnu::target("avx2"), gnu::always_inline]] inline void store_128(std::uint8_t* to, __m128i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
}
[[gnu::target("avx2"), gnu::always_inline]] inline void store_256(std::uint8_t* to, __m256i bytes) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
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

// ---- A run of 16 to 32 symbols ----------------------------------------------------------
//
// A run of 16 to 32 cells (a number item and its comma's blanks among them) fits one
// 32-byte window of its row: one store a pixel row instead of two 16-byte ones, and fewer
// of the cache's 32-byte blocks touched (a store that touches two costs two cycles). The
// window starts with the run where the row has room for it, else it ends with the row.
// Its bytes outside the run are stored as they were: loaded first, and blended with the
// run's. The loads are placed so that none waits for a store still on its way to the cache
// (a load that overlaps such a store in part waits until it gets there; one wholly inside
// it is answered from the store buffer): the bytes after the run come from the window's
// upper half, which a run drawn just before it to its left does not reach; the bytes in
// front of it (a window at the row's end) from the 16 in front of the run, which lie inside
// a window stored just before for cells that end where this run starts.

// A window: 32 cells of a row, in the two 16-byte lanes of a register; the last column
// offset from which a row has room for a whole one.
inline constexpr int window_size = 32;
inline constexpr int half_window = window_size / 2;
inline constexpr int last_window_start = platform::VideoMemory::text_columns - window_size;

// The tables that a window indexes by a count, in one object, so that one base register
// reaches all three:
//   slide        byte j of slide(offset) is j + offset when that lies in 0-15, else 0x80;
//   blank_after  byte j of blank_after(offset) is a blank where slide(offset) has 0x80;
//   index        byte j is j, for below(count);
//   from_run     byte k is k - 32 from k = 32 on, 127 before: from 32 - offset on, byte j
//                is j's place in a run that starts `offset` bytes into a window, and none
//                in front of it is below a count, for run_cells.
// As a byte shuffle's index, slide moves bytes down by `offset` and clears the rest, which
// blank_after then fills.
struct WindowTables {
  std::uint8_t slide[48];
  std::uint8_t blank_after[48];
  alignas(32) std::uint8_t index[32];
  std::int8_t from_run[64];
};
constexpr WindowTables make_window_tables() {
  WindowTables tables{};
  for (int i = 0; i < 48; ++i) {
    bool in_range = i >= 16 && i < 32;
    tables.slide[i] = static_cast<std::uint8_t>(in_range ? i - 16 : 0x80);
    tables.blank_after[i] = static_cast<std::uint8_t>(in_range ? 0 : blank);
  }
  for (int i = 0; i < 32; ++i) tables.index[i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 64; ++i) {
    tables.from_run[i] = static_cast<std::int8_t>(i >= 32 ? i - 32 : 127);
  }
  return tables;
}
alignas(64) inline constexpr WindowTables window_tables = make_window_tables();

[[gnu::target("avx2"), gnu::always_inline]] inline __m128i slide(std::ptrdiff_t offset) {
  return load_128(window_tables.slide + 16 + offset);
}

// `text` moved down by `offset` (0-16) bytes, blanks filling in behind it. The offset in 64
// bits, so that one made from a count already widened to index memory is not widened again.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i moved_down(__m128i text,
                                                                      std::ptrdiff_t offset) {
  return _mm_or_si128(_mm_shuffle_epi8(text, slide(offset)),
                      load_128(window_tables.blank_after + 16 + offset));
}

// Byte j is all ones when j < count (0-32). A comparison, not a table's bytes, so that the
// compiler knows it for a mask and uses it in a blend as it is (with a table it compares it
// with zero first, in two more instructions).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i below(int count) {
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(count)),
                           load_256(window_tables.index));
}

// Byte j is all ones when offset <= j < offset + count (offset 0-32, count 0-32): the bytes
// of a run of `count` that starts `offset` bytes into a window. One comparison, as below.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i run_cells(std::ptrdiff_t offset,
                                                                     int count) {
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(count)),
                           load_256_unaligned(window_tables.from_run + 32 - offset));
}

// Writes `bytes` into the 32 at `at` where `fresh` is set, keeping the others as they are.
[[gnu::target("avx2"), gnu::always_inline]] inline void store_window(std::uint8_t* at,
                                                                     __m256i bytes,
                                                                     __m256i fresh) {
  // The lower half is all fresh: only the upper one is read.
  __m256i old = _mm256_inserti128_si256(bytes, load_128(at + 16), 1);
  store_256(at, _mm256_blendv_epi8(old, bytes, fresh));
}

// The same for a window whose lower half is not all fresh: the bytes in front of the run
// read from the 16 in front of it, moved into place by `move_before`.
[[gnu::target("avx2"), gnu::always_inline]] inline void store_window_at_row_end(
    std::uint8_t* at, std::ptrdiff_t before_offset, __m256i bytes, __m256i fresh,
    __m128i move_before) {
  __m128i before = _mm_shuffle_epi8(load_128(at + before_offset), move_before);
  __m256i old = _mm256_inserti128_si256(_mm256_castsi128_si256(before), load_128(at + 16), 1);
  store_256(at, _mm256_blendv_epi8(old, bytes, fresh));
}

// The 32 cell bytes of a window whose first 16 are the text's first 16 and whose upper 16
// are the text's bytes from 16 on, then blanks: `count` (16-32) symbols at `text`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i window_from_run(const std::uint8_t* text,
                                                                           int count) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(load_128(text)),
                                 moved_down(load_128(text + count - half_window),
                                            window_size - std::ptrdiff_t{count}),
                                 1);
}

// Whether a run of `count` symbols and `blanks` blanks after them fits one window.
inline bool fits_one_window(int count, int blanks) {
  return count >= half_window && count + blanks <= window_size;
}

// Draws the `count` symbols of `text` and `blanks` blanks after them (16 <= count, count +
// blanks <= 32) at `pixels` (the top pixel row of its first cell) and `cells` (its cell
// byte), in a window that starts with the run: the row has room for 32 cells from there.
// False, and nothing drawn, when a byte of `text` is no symbol.
[[gnu::target("avx2"), gnu::always_inline]] inline bool draw_window_from_run(
    const std::uint8_t* text, int count, int blanks, std::uint8_t* pixels, std::uint8_t* cells) {
  __m256i bytes = window_from_run(text, count);
  __m256i codes = symbol_codes(bytes);
  if (!all_symbols(bytes, codes)) return false;
  __m256i fresh = below(count + blanks);
#pragma GCC unroll 8
  for (int r = 0; r < cell_size; ++r) {
    __m256i rows = _mm256_shuffle_epi8(load_256(symbol_rows.rows[r]), codes);
    store_window(pixels + r * bytes_per_row, rows, fresh);
  }
  store_window(cells, bytes, fresh);
  return true;
}

// The same for a run whose first cell is `column_offset` cells into its row, where the row
// has no room for 32 from there: the window ends with the row, and the run starts
// `run_offset` (1-16) bytes into it. The window's bytes in front of the run come from the 16
// bytes in front of the run.
[[gnu::target("avx2"), gnu::always_inline]] inline bool draw_window_at_row_end(
    const std::uint8_t* text, int count, int blanks, int column_offset, std::uint8_t* pixels,
    std::uint8_t* cells) {
  // In 64 bits, as the offsets into the tables and the video memory that come from it.
  const std::ptrdiff_t run_offset = std::ptrdiff_t{column_offset} - last_window_start;
  const std::ptrdiff_t text_size = count;
  __m128i lower = moved_down(load_128(text), -run_offset);
  __m128i upper = moved_down(load_128(text + text_size - half_window),
                             window_size - run_offset - text_size);
  __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(lower), upper, 1);
  __m256i codes = symbol_codes(bytes);
  if (!all_symbols(bytes, codes)) return false;
  __m256i fresh = run_cells(run_offset, count + blanks);
  std::uint8_t* window_pixels = pixels - run_offset;
  std::uint8_t* window_cells = cells - run_offset;
  __m128i move_before = slide(half_window - run_offset);
  const std::ptrdiff_t before_offset = run_offset - half_window;
#pragma GCC unroll 8
  for (int r = 0; r < cell_size; ++r) {
    store_window_at_row_end(window_pixels + r * bytes_per_row, before_offset,
                            _mm256_shuffle_epi8(load_256(symbol_rows.rows[r]), codes), fresh,
                            move_before);
  }
  store_window_at_row_end(window_cells, before_offset, bytes, fresh, move_before);
  return true;
}

// Either of the two, by the run's place in its row; false also when the run does not fit
// one window.
[[gnu::target("avx2"), gnu::always_inline]] inline bool draw_symbols_and_blanks(
    const std::uint8_t* text, int count, int blanks, int column_offset, std::uint8_t* pixels,
    std::uint8_t* cells) {
  if (!fits_one_window(count, blanks)) return false;
  if (column_offset <= last_window_start) {
    return draw_window_from_run(text, count, blanks, pixels, cells);
  }
  return draw_window_at_row_end(text, count, blanks, column_offset, pixels, cells);
}

}  // namespace quillmere::platform::glyph_symbols

#endif  // __x86_64__
