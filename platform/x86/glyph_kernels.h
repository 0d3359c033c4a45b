// Drawing glyphs into the text cells of the video memory: one small interface over kernels
// for several instruction sets, each beside its portable twin.
//
// A glyph replaces its whole cell: the glyph's set pixels in colour 1, every other pixel of
// the cell 0, and the cell byte set to the byte drawn. A cell is one byte wide, so pixel row
// y of a run of n cells is n consecutive bytes of video memory, and a kernel may draw a
// pixel row of many glyphs with one wide store.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/font.h"
#include "platform/video.h"

#if defined(__x86_64__)
#include "platform/x86/glyph_symbols.h"
#endif

namespace quillmere::platform {

// How cells are drawn:
//   avx2        runs of 16 to 32 number symbols (digits, blank, + - . D E) by byte
//               shuffles, a pixel row two 16-byte stores; runs of up to 8 copies of one
//               glyph, a pixel row two stores; any other run as sse2;
//   sse2        eight glyphs' rows composed into eight 8-byte stores by an 8x8 byte
//               transpose (on every x86-64 processor);
//   portable    the same transpose with 64-bit shifts and masks;
//   one_by_one  each glyph on its own, one byte store per pixel row and its cell byte: the
//               plain way that every other is tested against.
enum class GlyphPath { avx2, sse2, portable, one_by_one };
inline constexpr int glyph_path_count = 4;

// The path that draw_cells takes: the fastest this processor has, chosen at start-up. Tests
// switch it.
extern GlyphPath glyph_path;

// Whether this build and processor have `path`.
bool glyph_path_available(GlyphPath path);

// The cells of one text row: its top pixel row's first byte (the row's pixel rows follow
// every VideoFrame::bytes_per_row bytes) and its first cell byte.
struct CellRow {
  std::uint8_t* pixels;
  std::uint8_t* cells;
};

inline CellRow cell_row(VideoFrame& frame, int row) {
  return {frame.pixels + (row - 1) * VideoFrame::cell_size * VideoFrame::bytes_per_row,
          frame.cell_bytes + (row - 1) * VideoFrame::text_columns};
}

// Draws the glyphs of the `count` bytes at `text`, then `blanks` blank glyphs, into the
// cells of a row from `column_offset` cells in (column_offset + count + blanks <= 80), whose
// first cell's top pixel row byte is at `pixels` and its cell byte at `cells`. A kernel reads
// and writes nothing outside the row's bytes (it may store a byte of the row as it was).
// Pointers, not a CellRow: a structure handed on by value may be stored and read back in
// another width, which stalls the read.
using CellKernel = void (*)(std::uint8_t* pixels, std::uint8_t* cells, int column_offset,
                            const std::uint8_t* text, int count, int blanks);

// The kernel of each path, by GlyphPath; a path this build lacks has the portable one.
extern const CellKernel cell_kernels[glyph_path_count];

inline void draw_cells(CellRow row, int column_offset, std::string_view text, int blanks) {
  cell_kernels[static_cast<int>(glyph_path)](
      row.pixels + column_offset, row.cells + column_offset, column_offset,
      reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()), blanks);
}

// ---- A drawing compiled once for each path ------------------------------------------------
//
// A caller that draws one run of cells per call (a print item) can have its whole work
// compiled once for each path, with the path's kernel inline: no call between the rules
// that place the run and the stores that draw it. `Job` gives
//   static bool start(CellRun& run, Args...)  the rules: true, and the run of cells to draw,
//                                             when that run is what is left to do; false when
//                                             it has done all the work another way;
//   static void finish()                      what comes after the drawing;
// and drawn_by_path<Job, Args...>[glyph_path] is the function of each path. Nothing is kept
// across the drawing, so that the common case saves no registers.

struct CellRun {
  std::uint8_t* pixels;  // as a CellKernel has them
  std::uint8_t* cells;
  int column_offset;
  const std::uint8_t* text;
  int count;
  int blanks;
};

// The kernels as types, for the instantiations: draw() inline where it pays, else a call.
template <GlyphPath path>
struct CellsByTable {
  static void draw(std::uint8_t* pixels, std::uint8_t* cells, int column_offset,
                   const std::uint8_t* text, int count, int blanks) {
    cell_kernels[static_cast<int>(path)](pixels, cells, column_offset, text, count, blanks);
  }
};
using CellsOneByOne = CellsByTable<GlyphPath::one_by_one>;
using CellsPortably = CellsByTable<GlyphPath::portable>;
using CellsBySse2 = CellsByTable<GlyphPath::sse2>;

#if defined(__x86_64__)
namespace glyph_kernel_detail {
// The avx2 kernel's runs other than those it draws inline, out of line.
void draw_other_cells_avx2(std::uint8_t* pixels, std::uint8_t* cells, int column_offset,
                           const std::uint8_t* text, int count, int blanks);
}  // namespace glyph_kernel_detail

// One glyph, a byte store a pixel row, inline.
[[gnu::always_inline]] inline void draw_one_glyph(std::uint8_t* pixels, std::uint8_t* cells,
                                                  std::uint8_t ch) {
  const std::uint8_t* glyph = font_glyphs[ch];
#pragma GCC unroll 8
  for (int r = 0; r < VideoFrame::cell_size; ++r) pixels[r * VideoFrame::bytes_per_row] = glyph[r];
  *cells = ch;
}

// A run of 2 to 8 copies of one byte, when the `count` (2-8) bytes at `text` are that: each
// pixel row of the run is the glyph's row byte repeated, and so are its cell bytes, so each
// is two stores of Word (2 bytes for 2 or 3 copies, 4 for 4 to 8) at the run's two ends,
// overlapping in the middle. False, and nothing drawn, when the bytes differ.
template <typename Word>
[[gnu::always_inline]] inline bool draw_if_repeated(std::uint8_t* pixels, std::uint8_t* cells,
                                                    const std::uint8_t* text, int count) {
  constexpr Word every_byte = static_cast<Word>(~Word{0}) / 0xff;  // 0x01 in each byte
  const std::size_t last = static_cast<std::size_t>(count) - sizeof(Word);
  auto load = [](const std::uint8_t* from) {
    Word word;
    std::memcpy(&word, from, sizeof word);
    return word;
  };
  auto store_at_ends = [last](std::uint8_t* to, Word word) {
    std::memcpy(to, &word, sizeof word);
    std::memcpy(to + last, &word, sizeof word);
  };
  const std::uint8_t ch = text[0];
  const auto copies = static_cast<Word>(ch * every_byte);
  if (load(text) != copies || load(text + last) != copies) return false;
  const std::uint8_t* glyph = font_glyphs[ch];
#pragma GCC unroll 8
  for (int r = 0; r < VideoFrame::cell_size; ++r) {
    store_at_ends(pixels + r * VideoFrame::bytes_per_row, static_cast<Word>(glyph[r] * every_byte));
  }
  store_at_ends(cells, copies);
  return true;
}

// A run of 16 to 32 cells of number symbols and blanks as two halves, and a run of up to 8
// copies of one glyph, inline; the rest out of line.
struct CellsByAvx2 {
  // Draws the run when it is one of those drawn inline; false, and nothing drawn, if not.
  [[gnu::target("avx2"), gnu::always_inline]] static inline bool draw_inline(
      std::uint8_t* pixels, std::uint8_t* cells, const std::uint8_t* text, int count,
      int blanks) {
    if (glyph_symbols::fits_two_halves(count, blanks)) {
      return glyph_symbols::draw_run_as_halves(text, count, blanks, pixels, cells);
    }
    if (blanks != 0 || count > 8) return false;
    if (count == 1) {
      draw_one_glyph(pixels, cells, text[0]);
      return true;
    }
    return count >= 4 ? draw_if_repeated<std::uint32_t>(pixels, cells, text, count)
                      : count >= 2 && draw_if_repeated<std::uint16_t>(pixels, cells, text, count);
  }
  [[gnu::target("avx2"), gnu::always_inline]] static inline void draw(
      std::uint8_t* pixels, std::uint8_t* cells, int column_offset, const std::uint8_t* text,
      int count, int blanks) {
    if (!draw_inline(pixels, cells, text, count, blanks)) {
      glyph_kernel_detail::draw_other_cells_avx2(pixels, cells, column_offset, text, count,
                                                 blanks);
    }
  }
};
#else
using CellsByAvx2 = CellsPortably;
#endif

namespace glyph_kernel_detail {
template <typename Cells, typename Job, typename... Args>
[[gnu::always_inline]] inline void run_job(Args... args) {
  CellRun run;
  if (!Job::start(run, args...)) return;
  Cells::draw(run.pixels, run.cells, run.column_offset, run.text, run.count, run.blanks);
  Job::finish();
}

#if defined(__x86_64__)
// A run that the avx2 path draws out of line, and what comes after it: reached by a jump
// from run_job_by_avx2, so that the caller's work ends there and keeps nothing for after a
// call.
template <typename Job>
[[gnu::noinline]] void draw_other_and_finish(std::uint8_t* pixels, std::uint8_t* cells,
                                             int column_offset, const std::uint8_t* text,
                                             int count, int blanks) {
  draw_other_cells_avx2(pixels, cells, column_offset, text, count, blanks);
  Job::finish();
}

template <typename Job, typename... Args>
[[gnu::target("avx2")]] void run_job_by_avx2(Args... args) {
  // Written out, not through run_job: the avx2 kernel goes inline only into code compiled
  // for avx2.
  CellRun run;
  if (!Job::start(run, args...)) return;
  if (!CellsByAvx2::draw_inline(run.pixels, run.cells, run.text, run.count, run.blanks)) {
    draw_other_and_finish<Job>(run.pixels, run.cells, run.column_offset, run.text, run.count,
                               run.blanks);
    return;
  }
  Job::finish();
}
#else
template <typename Job, typename... Args>
void run_job_by_avx2(Args... args) {
  run_job<CellsByAvx2, Job>(args...);
}
#endif
template <typename Job, typename... Args>
void run_job_by_sse2(Args... args) {
  run_job<CellsBySse2, Job>(args...);
}
template <typename Job, typename... Args>
void run_job_portably(Args... args) {
  run_job<CellsPortably, Job>(args...);
}
template <typename Job, typename... Args>
void run_job_one_by_one(Args... args) {
  run_job<CellsOneByOne, Job>(args...);
}
}  // namespace glyph_kernel_detail

template <typename Job, typename... Args>
inline constexpr void (*drawn_by_path[glyph_path_count])(Args...) = {
    glyph_kernel_detail::run_job_by_avx2<Job, Args...>,
    glyph_kernel_detail::run_job_by_sse2<Job, Args...>,
    glyph_kernel_detail::run_job_portably<Job, Args...>,
    glyph_kernel_detail::run_job_one_by_one<Job, Args...>,
};

}  // namespace quillmere::platform
