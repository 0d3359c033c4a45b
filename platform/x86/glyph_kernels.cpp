#include "platform/x86/glyph_kernels.h"

#include <cstddef>
#include <cstring>

#include "platform/font.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "platform/x86/glyph_symbols.h"
#define QUILLMERE_X86_KERNELS 1
#endif

namespace quillmere::platform {
namespace {

constexpr int bytes_per_row = VideoFrame::bytes_per_row;
constexpr int cell_size = VideoFrame::cell_size;
constexpr int group = 8;  // glyphs composed together: one 8-byte store per pixel row
constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
constexpr std::uint8_t blank = ' ';

template <typename Word>
void store(std::uint8_t* to, Word word) {
  std::memcpy(to, &word, sizeof word);
}
std::uint64_t load_word(const std::uint8_t* from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

// `count` bytes from `from` to `to`, 8 at a time, the last 8 overlapping the ones before
// (a memcpy of a length not known here is a call).
void copy_bytes(std::uint8_t* to, const std::uint8_t* from, int count) {
  if (count < group) {
    for (int i = 0; i < count; ++i) to[i] = from[i];
    return;
  }
  for (int i = 0; i + group < count; i += group) store(to + i, load_word(from + i));
  store(to + count - group, load_word(from + count - group));
}

// ---- One glyph at a time ----------------------------------------------------------------

// One glyph, one byte store a pixel row.
void draw_one(std::uint8_t ch, std::uint8_t* pixels) {
  const std::uint8_t* glyph = font_glyphs[ch];
  for (int r = 0; r < cell_size; ++r) pixels[r * bytes_per_row] = glyph[r];
}

void draw_each(const std::uint8_t* text, int count, std::uint8_t* pixels) {
  for (int k = 0; k < count; ++k) draw_one(text[k], pixels + k);
}

// The plain way: each glyph on its own, a byte store per pixel row and its cell byte.
void draw_cells_one_by_one(std::uint8_t* pixels, std::uint8_t* cells, int /*column_offset*/,
                           const std::uint8_t* text, int count, int blanks) {
  for (int k = 0; k < count; ++k) {
    draw_one(text[k], pixels + k);
    cells[k] = text[k];
  }
  for (int k = count; k < count + blanks; ++k) {
    draw_one(blank, pixels + k);
    cells[k] = blank;
  }
}

// ---- Eight glyphs, portably -------------------------------------------------------------

// Swaps, between words k and k + s (k with bit s clear), the bytes whose position has bit s
// set in word k with those whose position has it clear in word k + s: one of the three
// steps of an 8x8 byte transpose. `keep` selects the byte positions with bit s clear.
void swap_byte_blocks(std::uint64_t words[group], int s, std::uint64_t keep) {
  for (int k = 0; k < group; ++k) {
    if ((k & s) != 0) continue;
    std::uint64_t t = ((words[k] >> (8 * s)) ^ words[k + s]) & keep;
    words[k + s] ^= t;
    words[k] ^= t << (8 * s);
  }
}

// Word k holds glyph k's rows (row r in byte r); after the transpose word r holds row r of
// glyphs 0-7 (glyph k in byte k), the order of the cells in video memory.
void draw_eight_portably(const std::uint8_t* text, std::uint8_t* pixels) {
  std::uint64_t words[group];
  for (int k = 0; k < group; ++k) words[k] = load_word(font_glyphs[text[k]]);
  swap_byte_blocks(words, 4, 0x00000000FFFFFFFFULL);
  swap_byte_blocks(words, 2, 0x0000FFFF0000FFFFULL);
  swap_byte_blocks(words, 1, 0x00FF00FF00FF00FFULL);
  for (int r = 0; r < cell_size; ++r) store(pixels + r * bytes_per_row, words[r]);
}

// A run of 8 or more glyphs as groups of eight, the last group overlapping the one before
// when the length is no multiple of 8 (its overlap is drawn twice, the same both times).
template <void (*draw_eight)(const std::uint8_t*, std::uint8_t*)>
void draw_groups(const std::uint8_t* text, int count, std::uint8_t* pixels) {
  if (count < group) {
    draw_each(text, count, pixels);
    return;
  }
  for (int k = 0; k + group < count; k += group) draw_eight(text + k, pixels + k);
  draw_eight(text + count - group, pixels + count - group);
}

// ---- Repeated glyphs --------------------------------------------------------------------

// Each pixel row of `count` copies of a glyph is its row byte repeated, and so are their
// cell bytes: for a count from the size of Word to twice that, one store of Word at each end
// of the run, overlapping in the middle (the same place twice when the count is the Word's
// size), so no loop.
template <typename Word>
void draw_repeated_at_ends(const std::uint8_t* glyph, std::uint8_t ch, int count,
                           std::uint8_t* pixels, std::uint8_t* cells) {
  const int last = count - static_cast<int>(sizeof(Word));
  auto store_at_ends = [last](std::uint8_t* to, std::uint64_t bytes) {
    auto word = static_cast<Word>(bytes);
    store(to, word);
    store(to + last, word);
  };
#pragma GCC unroll 8
  for (int r = 0; r < cell_size; ++r) {
    store_at_ends(pixels + r * bytes_per_row, glyph[r] * every_byte);
  }
  store_at_ends(cells, ch * every_byte);
}

void draw_repeated(std::uint8_t ch, int count, std::uint8_t* pixels, std::uint8_t* cells) {
  const std::uint8_t* glyph = font_glyphs[ch];
  if (count > 2 * group) {
    for (int r = 0; r < cell_size; ++r) {
      std::uint8_t* line = pixels + r * bytes_per_row;
      for (int k = 0; k + group < count; k += group) store(line + k, glyph[r] * every_byte);
      store(line + count - group, glyph[r] * every_byte);
    }
    for (int k = 0; k + group < count; k += group) store(cells + k, ch * every_byte);
    store(cells + count - group, ch * every_byte);
  } else if (count >= 8) {
    draw_repeated_at_ends<std::uint64_t>(glyph, ch, count, pixels, cells);
  } else if (count >= 4) {
    draw_repeated_at_ends<std::uint32_t>(glyph, ch, count, pixels, cells);
  } else if (count >= 2) {
    draw_repeated_at_ends<std::uint16_t>(glyph, ch, count, pixels, cells);
  } else if (count == 1) {
    draw_repeated_at_ends<std::uint8_t>(glyph, ch, count, pixels, cells);
  }
}

// A kernel from a way of drawing eight glyphs: the text in groups of eight, its cell bytes
// copied, then the blanks as one repeated glyph.
template <void (*draw_eight)(const std::uint8_t*, std::uint8_t*)>
void draw_cells_by_groups(std::uint8_t* pixels, std::uint8_t* cells, int /*column_offset*/,
                          const std::uint8_t* text, int count, int blanks) {
  draw_groups<draw_eight>(text, count, pixels);
  copy_bytes(cells, text, count);
  draw_repeated(blank, blanks, pixels + count, cells + count);
}

#if defined(QUILLMERE_X86_KERNELS)

// ---- Eight glyphs with SSE2 ---------------------------------------------------------------

__m128i load_glyph(std::uint8_t ch) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(font_glyphs[ch]));
}

// Stores the low 8 bytes of `rows` at `low` and the high 8 at `high`.
void store_halves(std::uint8_t* low, std::uint8_t* high, __m128i rows) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(low), rows);
  _mm_storeh_pi(reinterpret_cast<__m64*>(high), _mm_castsi128_ps(rows));
}
void store_two_rows(std::uint8_t* pixels, int r, __m128i rows) {
  store_halves(pixels + r * bytes_per_row, pixels + (r + 1) * bytes_per_row, rows);
}

// The same transpose by interleaving: bytes of glyph pairs, then 16-bit pairs of those,
// then 32-bit pairs, 12 shuffles in all.
void draw_eight_sse2(const std::uint8_t* text, std::uint8_t* pixels) {
  // Row r of glyphs 2j and 2j + 1 in bytes 2r and 2r + 1.
  __m128i pair0 = _mm_unpacklo_epi8(load_glyph(text[0]), load_glyph(text[1]));
  __m128i pair1 = _mm_unpacklo_epi8(load_glyph(text[2]), load_glyph(text[3]));
  __m128i pair2 = _mm_unpacklo_epi8(load_glyph(text[4]), load_glyph(text[5]));
  __m128i pair3 = _mm_unpacklo_epi8(load_glyph(text[6]), load_glyph(text[7]));
  // Rows 0-3 (low) and 4-7 (high) of glyphs 0-3 and of glyphs 4-7, four bytes a row.
  __m128i low_rows_0_3 = _mm_unpacklo_epi16(pair0, pair1);
  __m128i high_rows_0_3 = _mm_unpackhi_epi16(pair0, pair1);
  __m128i low_rows_4_7 = _mm_unpacklo_epi16(pair2, pair3);
  __m128i high_rows_4_7 = _mm_unpackhi_epi16(pair2, pair3);
  // Two whole rows of the eight glyphs in each.
  store_two_rows(pixels, 0, _mm_unpacklo_epi32(low_rows_0_3, low_rows_4_7));
  store_two_rows(pixels, 2, _mm_unpackhi_epi32(low_rows_0_3, low_rows_4_7));
  store_two_rows(pixels, 4, _mm_unpacklo_epi32(high_rows_0_3, high_rows_4_7));
  store_two_rows(pixels, 6, _mm_unpackhi_epi32(high_rows_0_3, high_rows_4_7));
}

// ---- Number symbols with AVX2 (glyph_symbols.h) -------------------------------------

// Number symbols by shuffles: 16 to 32 cells of symbols and blanks as two halves, and up to
// 8 copies of one glyph, inline (CellsByAvx2); any other run as sse2 draws it.
[[gnu::target("avx2")]] void draw_cells_avx2(std::uint8_t* pixels, std::uint8_t* cells,
                                             int column_offset, const std::uint8_t* text,
                                             int count, int blanks) {
  CellsByAvx2::draw(pixels, cells, column_offset, text, count, blanks);
}

}  // namespace

void glyph_kernel_detail::draw_other_cells_avx2(std::uint8_t* pixels, std::uint8_t* cells,
                                                int column_offset, const std::uint8_t* text,
                                                int count, int blanks) {
  draw_cells_by_groups<draw_eight_sse2>(pixels, cells, column_offset, text, count, blanks);
}


namespace {

bool avx2_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif  // QUILLMERE_X86_KERNELS

GlyphPath fastest_glyph_path() {
#if defined(QUILLMERE_X86_KERNELS)
  return avx2_supported() ? GlyphPath::avx2 : GlyphPath::sse2;
#else
  return GlyphPath::portable;
#endif
}

}  // namespace

GlyphPath glyph_path = fastest_glyph_path();

bool glyph_path_available(GlyphPath path) {
  switch (path) {
#if defined(QUILLMERE_X86_KERNELS)
    case GlyphPath::avx2: return avx2_supported();
    case GlyphPath::sse2: return true;
#else
    case GlyphPath::avx2:
    case GlyphPath::sse2: return false;
#endif
    case GlyphPath::portable:
    case GlyphPath::one_by_one: return true;
  }
  return false;
}

const CellKernel cell_kernels[glyph_path_count] = {
#if defined(QUILLMERE_X86_KERNELS)
    draw_cells_avx2,
    draw_cells_by_groups<draw_eight_sse2>,
#else
    draw_cells_by_groups<draw_eight_portably>,
    draw_cells_by_groups<draw_eight_portably>,
#endif
    draw_cells_by_groups<draw_eight_portably>,
    draw_cells_one_by_one,
};

#if defined(QUILLMERE_X86_KERNELS)
const glyph_symbols::LaneTable glyph_symbols::low_nibble =
    glyph_symbols::in_both_lanes("\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0f");

// The font is constant data, set before any code runs; this is built from it at start-up.
const glyph_symbols::SymbolRows glyph_symbols::symbol_rows = [] {
  SymbolRows table{};
  for (int r = 0; r < cell_size; ++r) {
    for (int code = 0; code < 2 * symbol_count; ++code) {
      auto symbol = static_cast<std::uint8_t>(number_symbols[code % symbol_count]);
      table.rows[r][code] = font_glyphs[symbol][r];
    }
  }
  return table;
}();
#endif

}  // namespace quillmere::platform
