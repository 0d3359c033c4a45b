// Drawing glyphs into the text cells of the video memory.
//
// A glyph replaces its whole cell: the glyph's set pixels in colour 1, every other pixel of
// the cell 0, and the cell byte set to the byte drawn. A cell is one byte wide, so the pixel
// row y of a run of n cells is n consecutive bytes of video memory: the glyph run draws each
// pixel row of a whole run of cells with 8-byte stores, eight glyphs' rows composed into
// each store, instead of one byte store per glyph and pixel row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/video.h"

namespace quillmere {

// How a glyph run is drawn:
//   avx2        a run of number symbols (digits, blank, + - . D E) by byte shuffles, a pixel
//               row of up to 32 glyphs at a time; any other run as sse2;
//   sse2        eight glyphs' rows composed into eight 8-byte stores by an 8x8 byte
//               transpose (on every x86-64 processor);
//   portable    the same transpose with 64-bit shifts and masks;
//   one_by_one  each glyph on its own, one byte store per pixel row: the plain way that the
//               others are tested against.
enum class GlyphPath { avx2, sse2, portable, one_by_one };

// The path the runs below take: the fastest this processor has, chosen at start-up. Tests
// switch it.
extern GlyphPath glyph_path;

// Whether this build and processor have `path`.
bool glyph_path_available(GlyphPath path);

// Draws the glyphs of `text` into the cells (row, column) to (row, column + size - 1), which
// lie in one text row: row 1-25, column >= 1, column - 1 + size <= 80.
void draw_glyph_run(platform::VideoMemory& video, int row, int column, std::string_view text);

namespace glyph_run_detail {
// The avx2 symbol run of draw_symbol_run; only for the avx2 path.
bool draw_symbols_avx2(platform::VideoMemory& video, int row, int column, const char* text,
                       int count, int blanks);
}  // namespace glyph_run_detail

// When the avx2 path is chosen and `text` is all number symbols (8 to 80 of them; with
// `blanks`, 16 to 32 of them and the blanks), draws the glyphs of `text` and then `blanks`
// blanks, as draw_glyph_run and draw_repeated_glyph would, and returns true: a number item
// and the blanks of its comma in one pass. Otherwise draws nothing that stays and returns
// false (it may have drawn part of it; the caller draws it all another way). The cells lie
// in one text row. No control byte is a symbol. Inline, so that a caller on another path, or
// with a text under 8 bytes, makes no call.
inline bool draw_symbol_run(platform::VideoMemory& video, int row, int column,
                            std::string_view text, int blanks = 0) {
  constexpr std::size_t shortest = 8;
  return glyph_path == GlyphPath::avx2 && text.size() >= shortest &&
         glyph_run_detail::draw_symbols_avx2(video, row, column, text.data(),
                                             static_cast<int>(text.size()), blanks);
}

// Draws `count` copies of the glyph of `ch` from (row, column), under the same bounds.
void draw_repeated_glyph(platform::VideoMemory& video, int row, int column, std::uint8_t ch,
                         int count);

}  // namespace quillmere
