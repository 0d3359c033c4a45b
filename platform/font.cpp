// The display's 8x8 font: the ASCII art of platform/font_glyphs.inc turned into bits once,
// at compile time.
#include "platform/font.h"

#include <cstddef>
#include <iterator>

namespace quillmere::platform {
namespace {

// One pixel row as drawn: a string literal of exactly 8 characters. Taking the array by
// reference to its exact size makes a row drawn one pixel too short or too long a compile
// error; the macro's fixed parameter list does the same for a picture of other than 8 rows.
using DrawnRow = char[9];

// Bit order: the first character of a drawn row, the leftmost pixel, becomes bit 7, and the
// last becomes bit 0, the order of the pixels in a byte of video memory.
consteval std::uint8_t row_bits(const DrawnRow& row) {
  std::uint8_t bits = 0;
  for (int x = 0; x < 8; ++x) {
    if (row[x] == '#') {
      bits = static_cast<std::uint8_t>(bits | (0x80u >> x));
    } else if (row[x] != '.') {
      // Not a constant expression, so a stray character fails the build here.
      throw "a glyph row holds only '#' (set) and '.' (clear)";
    }
  }
  return bits;
}

// Whether the pictures are labelled 0x00 to 0xFF in that order, one for each byte value.
consteval bool drawn_once_each_in_byte_order() {
#define QUILLMERE_GLYPH(byte, codepoint, r0, r1, r2, r3, r4, r5, r6, r7) byte,
  const int drawn_bytes[] = {
#include "platform/font_glyphs.inc"
  };
#undef QUILLMERE_GLYPH
  if (std::size(drawn_bytes) != 256) return false;
  for (std::size_t i = 0; i < std::size(drawn_bytes); ++i) {
    if (drawn_bytes[i] != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(drawn_once_each_in_byte_order(),
              "one picture for each byte value, in byte order from 0x00 to 0xFF");

}  // namespace

#define QUILLMERE_GLYPH(byte, codepoint, r0, r1, r2, r3, r4, r5, r6, r7) \
  {row_bits(r0), row_bits(r1), row_bits(r2), row_bits(r3),               \
   row_bits(r4), row_bits(r5), row_bits(r6), row_bits(r7)},
const std::uint8_t font_glyphs[256][8] = {
#include "platform/font_glyphs.inc"
};
#undef QUILLMERE_GLYPH

#define QUILLMERE_GLYPH(byte, codepoint, r0, r1, r2, r3, r4, r5, r6, r7) codepoint,
const char32_t font_codepoints[256] = {
#include "platform/font_glyphs.inc"
};
#undef QUILLMERE_GLYPH

}  // namespace quillmere::platform
