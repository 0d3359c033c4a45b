#include "display/glyph_run.h"

#include <cstddef>
#include <cstring>

#include "platform/font.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLMERE_X86_PATHS 1
#endif

namespace quillmere {
namespace {

using platform::VideoMemory;

constexpr int bytes_per_row = VideoMemory::bytes_per_row;
constexpr int cell_size = VideoMemory::cell_size;
constexpr int group = 8;  // glyphs composed together: one 8-byte store per pixel row
constexpr std::uint64_t every_byte = 0x0101010101010101ULL;

// The first byte of a cell's top pixel row, and the cell's index among the cell bytes; row
// and column from 1.
std::uint8_t* cell_pixels(VideoMemory& video, int row, int column) {
  return video.drawn().pixels + (row - 1) * cell_size * bytes_per_row + (column - 1);
}
std::uint8_t* cell_byte(VideoMemory& video, int row, int column) {
  return video.drawn().cell_bytes + (row - 1) * VideoMemory::text_columns + (column - 1);
}

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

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
  const std::uint8_t* glyph = platform::font_glyphs[ch];
  for (int r = 0; r < cell_size; ++r) pixels[r * bytes_per_row] = glyph[r];
}

void draw_each(const std::uint8_t* text, int count, std::uint8_t* pixels) {
  for (int k = 0; k < count; ++k) draw_one(text[k], pixels + k);
}

// The plain way: each glyph on its own, a byte store per pixel row and its cell byte.
void draw_one_by_one(const std::uint8_t* text, int count, std::uint8_t* pixels,
                     std::uint8_t* cells) {
  for (int k = 0; k < count; ++k) {
    draw_one(text[k], pixels + k);
    cells[k] = text[k];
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
  for (int k = 0; k < group; ++k) words[k] = load_word(platform::font_glyphs[text[k]]);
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

// Each pixel row of `count` (2-16) copies of a glyph is its row byte repeated: one store of
// Word at each end of the run, overlapping in the middle, whatever the count within that
// range, so no loop.
template <typename Word>
void draw_repeated_at_ends(const std::uint8_t* glyph, int count, std::uint8_t* pixels) {
  for (int r = 0; r < cell_size; ++r) {
    auto word = static_cast<Word>(glyph[r] * every_byte);
    store(pixels + r * bytes_per_row, word);
    store(pixels + r * bytes_per_row + count - static_cast<int>(sizeof word), word);
  }
}

void draw_repeated_pixels(std::uint8_t ch, int count, std::uint8_t* pixels) {
  const std::uint8_t* glyph = platform::font_glyphs[ch];
  if (count > 2 * group) {
    for (int r = 0; r < cell_size; ++r) {
      std::uint8_t* line = pixels + r * bytes_per_row;
      for (int k = 0; k + group < count; k += group) store(line + k, glyph[r] * every_byte);
      store(line + count - group, glyph[r] * every_byte);
    }
  } else if (count >= 8) {
    draw_repeated_at_ends<std::uint64_t>(glyph, count, pixels);
  } else if (count >= 4) {
    draw_repeated_at_ends<std::uint32_t>(glyph, count, pixels);
  } else if (count >= 2) {
    draw_repeated_at_ends<std::uint16_t>(glyph, count, pixels);
  } else if (count == 1) {
    draw_one(ch, pixels);
  }
}

void fill_bytes(std::uint8_t* to, std::uint8_t value, int count) {
  if (count < group) {
    for (int i = 0; i < count; ++i) to[i] = value;
    return;
  }
  for (int i = 0; i + group < count; i += group) store(to + i, value * every_byte);
  store(to + count - group, value * every_byte);
}

#if defined(QUILLMERE_X86_PATHS)

// ---- Eight glyphs with SSE2 ---------------------------------------------------------------

__m128i load_glyph(std::uint8_t ch) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(platform::font_glyphs[ch]));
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

// ---- Number symbols with AVX2 -------------------------------------------------------------
//
// Numbers are written with 16 symbols, so each can have a 4-bit code, and one byte shuffle
// looks up a pixel row of 16 glyphs at once (32 in a 256-bit register). The codes come from
// the bytes' two nibbles, each looked up in a table of 16 and added:
//
//   symbol  '0'-'9'  ' '   '+'   '-'   '.'   'D'   'E'
//   byte    30-39    20    2B    2D    2E    44    45
//   code    0-9      10    11    12    13    14    15
//
// code = code_by_low[low nibble] + code_by_high[high nibble]. A byte is one of the symbols
// when class_by_low[low] & class_by_high[high] is not 0: a bit for each high nibble (2, 3,
// 4), set in class_by_low for the low nibbles that this high nibble makes a symbol. A run
// with any other byte is drawn by the transposes instead.
//
// Tried first: the transposes alone. A run of 19 took 16 ns, and a phase line 110: the
// glyph loads and the 12 shuffles per 8 glyphs. Here it is 8 shuffles for up to 32 glyphs.

constexpr char number_symbols[] = "0123456789 +-.DE";  // by code
constexpr int symbol_count = 16;
static_assert(sizeof number_symbols - 1 == symbol_count);

alignas(16) constexpr std::uint8_t code_by_low[16] = {0, 1, 2, 3, 4, 5, 6, 7,
                                                      8, 9, 0, 1, 0, 2, 3, 0};
alignas(16) constexpr std::uint8_t code_by_high[16] = {0, 0, 10, 0, 10, 0, 0, 0,
                                                       0, 0, 0,  0, 0,  0, 0, 0};
constexpr std::uint8_t high_2 = 1;  // blank + - .
constexpr std::uint8_t high_3 = 2;  // the digits
constexpr std::uint8_t high_4 = 4;  // D E
alignas(16) constexpr std::uint8_t class_by_high[16] = {0, 0, high_2, high_3, high_4, 0, 0, 0,
                                                        0, 0, 0,      0,      0,      0, 0, 0};
// clang-format off
alignas(16) constexpr std::uint8_t class_by_low[16] = {
    high_2 | high_3, high_3, high_3, high_3, high_3 | high_4, high_3 | high_4, high_3, high_3,
    high_3,          high_3, 0,      high_2, 0,               high_2,          high_2, 0};
// clang-format on

// Row r of the glyphs of the 16 symbols by code, twice: once for each 128-bit lane.
struct SymbolRows {
  alignas(32) std::uint8_t rows[cell_size][2 * symbol_count];
};

SymbolRows make_symbol_rows() {
  SymbolRows table{};
  for (int r = 0; r < cell_size; ++r) {
    for (int code = 0; code < 2 * symbol_count; ++code) {
      auto symbol = static_cast<std::uint8_t>(number_symbols[code % symbol_count]);
      table.rows[r][code] = platform::font_glyphs[symbol][r];
    }
  }
  return table;
}

// The font is constant data, set before any code runs; this is built from it at start-up.
const SymbolRows symbol_rows = make_symbol_rows();

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i table_256(const std::uint8_t (&table)[16]) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The codes of 32 bytes, or false when any of them is no symbol.
[[gnu::target("avx2"), gnu::always_inline]] inline bool symbol_codes(__m256i bytes, __m256i& codes) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i low = _mm256_and_si256(bytes, nibble);
  __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
  __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(table_256(class_by_low), low),
                                     _mm256_shuffle_epi8(table_256(class_by_high), high));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())) != 0) {
    return false;
  }
  codes = _mm256_add_epi8(_mm256_shuffle_epi8(table_256(code_by_low), low),
                          _mm256_shuffle_epi8(table_256(code_by_high), high));
  return true;
}

// The same for 16 bytes.
[[gnu::target("avx2")]] bool symbol_codes(__m128i bytes, __m128i& codes) {
  __m256i wide_codes;
  if (!symbol_codes(_mm256_castsi128_si256(bytes), wide_codes)) return false;
  codes = _mm256_castsi256_si128(wide_codes);
  return true;
}

// Glyphs first..first+15 and second..second+15 of a run: the two 16-byte windows in the two
// lanes, each pixel row one shuffle and two 16-byte stores. False, and nothing drawn, when
// a byte in them is no symbol.
[[gnu::target("avx2"), gnu::always_inline]] inline bool draw_symbol_windows(const std::uint8_t* text, int first, int second,
                                                 std::uint8_t* pixels, std::uint8_t* cells) {
  __m128i low_bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + first));
  __m128i high_bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + second));
  // The upper lane is filled before the whole register is read.
  __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low_bytes), high_bytes, 1);
  __m256i codes;
  if (!symbol_codes(bytes, codes)) return false;
  for (int r = 0; r < cell_size; ++r) {
    __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(symbol_rows.rows[r]));
    __m256i rows = _mm256_shuffle_epi8(table, codes);
    std::uint8_t* line = pixels + r * bytes_per_row;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + first), _mm256_castsi256_si128(rows));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + second), _mm256_extracti128_si256(rows, 1));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + first), low_bytes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + second), high_bytes);
  return true;
}

// A run of 8-15: the 8-byte windows at its two ends in the two halves of one register.
[[gnu::target("avx2"), gnu::always_inline]] inline bool draw_short_symbol_run(const std::uint8_t* text, int count,
                                                   std::uint8_t* pixels, std::uint8_t* cells) {
  int last = count - group;
  __m128i bytes =
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + last)));
  __m128i codes;
  if (!symbol_codes(bytes, codes)) return false;
  for (int r = 0; r < cell_size; ++r) {
    __m128i table = _mm_load_si128(reinterpret_cast<const __m128i*>(symbol_rows.rows[r]));
    std::uint8_t* line = pixels + r * bytes_per_row;
    store_halves(line, line + last, _mm_shuffle_epi8(table, codes));
  }
  store_halves(cells, cells + last, bytes);
  return true;
}

// A run of 8 or more symbols; false when it holds another byte (then part of it may be
// drawn, and the caller draws it all another way).
[[gnu::target("avx2")]] bool draw_symbol_run(const std::uint8_t* text, int count,
                                             std::uint8_t* pixels, std::uint8_t* cells) {
  constexpr int window = 16;
  if (count < group) return false;
  if (count < window) return draw_short_symbol_run(text, count, pixels, cells);
  int first = 0;
  for (; first + 2 * window < count; first += 2 * window) {
    if (!draw_symbol_windows(text, first, first + window, pixels, cells)) return false;
  }
  // The last two windows end the run, overlapping what is drawn before them.
  if (count > 2 * window) first = count - 2 * window;
  return draw_symbol_windows(text, first, count - window, pixels, cells);
}

// An item of 16 or more symbols and the blanks after it, 32 cells at most: the first window
// is the item's first 16 bytes, the second its last 16 - blanks bytes moved to the front and
// the blanks behind them.
[[gnu::target("avx2")]] bool draw_symbol_run_and_blanks(const std::uint8_t* text, int count,
                                                        int blanks, std::uint8_t* pixels,
                                                        std::uint8_t* cells) {
  constexpr int window = 16;
  int total = count + blanks;
  if (count < window || total > 2 * window) return false;
  // 0..15 then 16 bytes out of range: a shuffle by the 16 from `blanks` on moves the window
  // down by `blanks` and clears what comes in behind, which the blanks then fill.
  alignas(16) static constexpr std::uint8_t moved[2 * window] = {
      0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(moved + blanks));
  __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + count - window));
  __m128i cleared = _mm_cmpeq_epi8(index, _mm_set1_epi8(static_cast<char>(0x80)));
  __m128i high_bytes = _mm_or_si128(_mm_shuffle_epi8(last, index),
                                    _mm_and_si128(cleared, _mm_set1_epi8(' ')));
  __m128i low_bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low_bytes), high_bytes, 1);
  __m256i codes;
  if (!symbol_codes(bytes, codes)) return false;
  int second = total - window;
  for (int r = 0; r < cell_size; ++r) {
    __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(symbol_rows.rows[r]));
    __m256i rows = _mm256_shuffle_epi8(table, codes);
    std::uint8_t* line = pixels + r * bytes_per_row;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line), _mm256_castsi256_si128(rows));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + second), _mm256_extracti128_si256(rows, 1));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), low_bytes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + second), high_bytes);
  return true;
}

bool avx2_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif  // QUILLMERE_X86_PATHS

GlyphPath fastest_glyph_path() {
#if defined(QUILLMERE_X86_PATHS)
  return avx2_supported() ? GlyphPath::avx2 : GlyphPath::sse2;
#else
  return GlyphPath::portable;
#endif
}

}  // namespace

GlyphPath glyph_path = fastest_glyph_path();

bool glyph_path_available(GlyphPath path) {
  switch (path) {
#if defined(QUILLMERE_X86_PATHS)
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

void draw_glyph_run(VideoMemory& video, int row, int column, std::string_view text) {
  const std::uint8_t* bytes = bytes_of(text);
  int count = static_cast<int>(text.size());
  std::uint8_t* pixels = cell_pixels(video, row, column);
  std::uint8_t* cells = cell_byte(video, row, column);
  switch (glyph_path) {
    case GlyphPath::one_by_one:
      draw_one_by_one(bytes, count, pixels, cells);
      return;
    case GlyphPath::portable:
      draw_groups<draw_eight_portably>(bytes, count, pixels);
      break;
#if defined(QUILLMERE_X86_PATHS)
    case GlyphPath::avx2:
      // A run of fewer than 8 (a line's closing blank) is no symbol run: no call for it.
      if (count >= group && draw_symbol_run(bytes, count, pixels, cells)) return;
      [[fallthrough]];
    case GlyphPath::sse2:
      draw_groups<draw_eight_sse2>(bytes, count, pixels);
      break;
#else
    case GlyphPath::avx2:
    case GlyphPath::sse2:
      draw_groups<draw_eight_portably>(bytes, count, pixels);
      break;
#endif
  }
  copy_bytes(cells, bytes, count);
}

bool draw_symbol_run(VideoMemory& video, int row, int column, std::string_view text, int blanks) {
#if defined(QUILLMERE_X86_PATHS)
  // A text under 8 bytes is refused here, without a call into the avx2 code.
  if (glyph_path != GlyphPath::avx2 || text.size() < group) return false;
  const std::uint8_t* bytes = bytes_of(text);
  int count = static_cast<int>(text.size());
  std::uint8_t* pixels = cell_pixels(video, row, column);
  std::uint8_t* cells = cell_byte(video, row, column);
  if (blanks == 0) return draw_symbol_run(bytes, count, pixels, cells);
  return draw_symbol_run_and_blanks(bytes, count, blanks, pixels, cells);
#else
  static_cast<void>(video), static_cast<void>(row), static_cast<void>(column);
  static_cast<void>(text), static_cast<void>(blanks);
  return false;
#endif
}

void draw_repeated_glyph(VideoMemory& video, int row, int column, std::uint8_t ch, int count) {
  std::uint8_t* pixels = cell_pixels(video, row, column);
  std::uint8_t* cells = cell_byte(video, row, column);
  if (glyph_path == GlyphPath::one_by_one) {
    std::uint8_t same[VideoMemory::text_columns];
    for (int k = 0; k < count; ++k) same[k] = ch;
    draw_one_by_one(same, count, pixels, cells);
    return;
  }
  draw_repeated_pixels(ch, count, pixels);
  fill_bytes(cells, ch, count);
}

}  // namespace quillmere
