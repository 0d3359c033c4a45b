// How the terminal back-end turns the cells of the video memory into terminal characters.
//
// Everything here is plain computation on memory: no terminal, no thread. The display
// thread (terminal.cpp) calls it to build each frame; the unit tests call it directly.
#pragma once

#include <cstdint>
#include <string>

#include "platform/video.h"

namespace quillmere::platform {

// The 8 pixel rows of one cell, top row first; bit 7 of a row is its leftmost pixel.
using CellRows = std::uint8_t[VideoMemory::cell_size];

// The font a cell is matched against: the display's own, or a test's.
struct FontView {
  const std::uint8_t (*glyphs)[VideoMemory::cell_size];  // 256 glyphs
  const char32_t* codepoints;                            // 256 characters
};
FontView display_font();

// Whether `cp` may go to a terminal as one character of one column: not a C0 or C1 control,
// not DEL, not a surrogate or beyond U+10FFFF, not a noncharacter, and not one of the
// zero-width or direction-changing format characters that would upset the grid.
bool is_showable_codepoint(char32_t cp);

// Whether the pixels of a cell are exactly the glyph of `cell_byte`.
bool is_glyph_of(const CellRows& rows, std::uint8_t cell_byte,
                 const FontView& font = display_font());

// The character that shows a cell. When the pixels are exactly the glyph of `cell_byte`
// (the byte last drawn into the cell) and its character is showable, that character;
// otherwise pixel_character(rows). Never a control character.
char32_t cell_character(const CellRows& rows, std::uint8_t cell_byte,
                        const FontView& font = display_font());

// The block or box-drawing character nearest to the pixels of a cell:
//   blank -> ' ';
//   pixels that lie on one pixel row and/or one pixel column, the row or column holding
//   at least 2 of them -> the thin box-drawing character with the arms they form
//   (─ │ ┌ ┐ └ ┘ ├ ┤ ┬ ┴ ┼, and the half lines ╴ ╵ ╶ ╷);
//   pixels within one pixel of a diagonal, reaching at least 6 of the 8 rows -> ╲ ╱ ╳;
//   anything else -> the block element (full, halves, quadrants, eighths at the edges)
//   whose pixels differ from the cell's in the fewest places, the earlier in
//   block_candidates on a tie.
char32_t pixel_character(const CellRows& rows);

// The longest UTF-8 sequence of one character.
inline constexpr int utf8_max_length = 4;

// Writes the UTF-8 bytes of `cp` to `out` and returns their count (1 to 4). A surrogate or
// a value beyond U+10FFFF is written as U+FFFD, the replacement character.
int encode_utf8(char32_t cp, char* out);

// What the terminal shows of the video memory, as the frames sent so far have left it;
// and what the last scan saw of each cell, with the character that content gives.
struct TerminalPicture {
  static constexpr int cells = VideoMemory::text_rows * VideoMemory::text_columns;
  static constexpr std::uint16_t nothing_seen = 0xFFFF;  // no byte value is this

  std::uint64_t seen_pixels[cells];  // the cell's 8 pixel rows, top row in the high byte
  std::uint16_t seen_byte[cells];    // its cell byte, or nothing_seen
  char32_t seen_character[cells];    // the character that content gives
  char32_t shown[cells];             // the character on the terminal; 0: unknown
};

// The start-up state of a picture: nothing seen, nothing known of the terminal.
void reset_terminal_picture(TerminalPicture& picture);

// Forgets what the terminal shows (it was cleared, or written over by someone else), so
// that the next frame sends every visible cell. What the scans saw is kept.
void forget_terminal_picture(TerminalPicture& picture);

// Scans the video memory's top-left `rows` rows (1-25) and `columns` columns (1-80) and
// appends to `out` what makes the terminal show them: every visible cell whose character
// differs from what the terminal shows, each run of such cells in a
// row after one cursor-position sequence (ESC [ row ; column H). Nothing when nothing
// changed. Bytes below 32 occur only in those sequences.
void append_picture_changes(std::string& out, const VideoFrame& video, TerminalPicture& picture,
                            int rows, int columns,
                            const FontView& font = display_font());

}  // namespace quillmere::platform
