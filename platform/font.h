// The display's 8x8 character font for the 256 byte values, as a display adapter holds it.
#pragma once

#include <cstdint>

namespace quillmere::platform {

// font_glyphs[b][row] is pixel row `row` (0 = top) of the glyph of byte b; bit 7 is the
// leftmost pixel, a set bit is drawn in the text colour.
extern const std::uint8_t font_glyphs[256][8];

// The Unicode character that each glyph shows, for a back-end that shows a cell holding
// exactly that glyph as a character. Never a control character.
extern const char32_t font_codepoints[256];

}  // namespace quillmere::platform
