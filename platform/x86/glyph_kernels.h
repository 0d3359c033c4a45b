// Drawing glyphs into the text cells of the video memory: one small interface over kernels
// for several instruction sets, each beside its portable twin.
//
// A glyph replaces its whole cell: the glyph's set pixels in colour 1, every other pixel of
// the cell 0, and the cell byte set to the byte drawn. A cell is one byte wide, so pixel row
// y of a run of n cells is n consecutive bytes of video memory, and a kernel may draw a
// pixel row of many glyphs with one wide store.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/video.h"

namespace quillmere::platform {

// How cells are drawn:
//   avx2        runs of number symbols (digits, blank, + - . D E) by byte shuffles, a pixel
//               row of up to 32 cells a store; any other run as sse2;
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
// cells of `row` from `column_offset` cells in: column_offset + count + blanks <= 80. A
// kernel reads and writes nothing outside those cells' bytes of the row (it may store a
// byte of the row as it was).
using CellKernel = void (*)(CellRow row, int column_offset, const std::uint8_t* text,
                            int count, int blanks);

// The kernel of each path, by GlyphPath; a path this build lacks has the portable one.
extern const CellKernel cell_kernels[glyph_path_count];

inline void draw_cells(CellRow row, int column_offset, std::string_view text, int blanks) {
  cell_kernels[static_cast<int>(glyph_path)](
      row, column_offset, reinterpret_cast<const std::uint8_t*>(text.data()),
      static_cast<int>(text.size()), blanks);
}

}  // namespace quillmere::platform
