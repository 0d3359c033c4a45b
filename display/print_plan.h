// The print rules as a plan: where one piece of a print item goes, decided from the cursor,
// the item and its separator before anything is drawn or written.
//
// A piece is the part of an item that lands in one row: the line end in front of it (the
// fit test's, or the pending wrap's), its glyphs, the comma's blanks after them, and the
// line end after it. An item that fits its row, as a number item always does after the fit
// test, is one piece; a longer text is one piece a row, and a control byte ends a piece
// before it (the caller acts on the byte, then plans the rest). Drawing a plan on the
// Screen and writing it as text are separate steps (screen.cpp), the same plan for both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmere {

enum class PrintSeparator : int {
  comma = 0,      // blanks to the next 14-column print zone, or a line end
  semicolon = 1,  // nothing: the next item follows directly
  end = 2,        // a line end
};

// What the rules look at: the cursor and the layout of the text window. With standard output
// redirected, `column` is the count of characters written since the last line end, plus one,
// and the rows are left as they are.
struct PrintPlace {
  int row;     // 1-25
  int column;  // 1-81
  int line_width;
  int window_bottom;
};

// Where a line end from `row` goes: the next row, or at the window's bottom the same row and
// the window scrolled; from row 25, below the window, the window scrolls and the cursor goes
// on at its bottom.
struct LineEnd {
  int row;
  bool scrolls;
};
constexpr LineEnd line_end_from(int row, int window_bottom) {
  constexpr int below_window = 25;
  if (row < window_bottom) return {row + 1, false};
  if (row == below_window) row = window_bottom;
  if (row == window_bottom) return {row, true};
  return {row + 1, false};
}

// No default member values: plan_glyphs_in_row sets each field once, so that they stay apart
// in registers (a structure set all at once first is built in memory).
struct PrintPlan {
  int row;               // the row of the piece's cells, after the line end before
  int glyphs;            // the text's bytes drawn from `column` on
  int column;            // its first cell
  int blanks;            // the comma's blanks after them, in the same row
  int next_row;          // the cursor after the piece (with standard output redirected,
  int next_column;       // the row as it was)
  bool line_end_before;  // the row is ended first
  bool scroll_before;    // ... and that line end scrolls the window
  bool line_end_after;   // the separator ends the row after the piece
  bool scroll_after;     // ... and that line end scrolls the window
  bool ends_item;        // the piece holds the rest of the item, its separator acted
};

// The blanks from `used` characters of a row (0-80) to the next zone start, 14 - used mod 14:
// a table, because it stands on the chain from one item's place to the next, where a
// division by 14 takes longer.
inline constexpr int zone_width = 14;
inline constexpr int longest_line = 80;
inline constexpr auto blanks_to_next_zone = [] {
  std::array<std::uint8_t, longest_line + 1> blanks{};
  for (int used = 0; used <= longest_line; ++used) {
    blanks[used] = static_cast<std::uint8_t>(zone_width - used % zone_width);
  }
  return blanks;
}();

// The comma's rule after `used` characters of a row (0-80): the blanks to the next zone start
// when a whole zone remains behind them; else -1, and the comma ends the row instead (when
// `used` > 0).
constexpr int comma_blanks_after(int used, int line_width) {
  const int blanks = blanks_to_next_zone[used];
  return line_width - used >= blanks + zone_width ? blanks : -1;
}

// Bytes that act instead of being drawn: 7 the bell, 9 the tab, 10 and 13 the line end, 11
// the cursor home, 12 the clear, 28-31 the cursor moves. Every other byte is drawn.
constexpr bool is_control_byte(std::uint8_t ch) {
  constexpr std::uint32_t acting = 1u << 7 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 12 |
                                   1u << 13 | 1u << 28 | 1u << 29 | 1u << 30 | 1u << 31;
  return ch < 32 && ((acting >> ch) & 1) != 0;
}

// The count of bytes at the start of `text` that are drawn, up to the first control byte.
// A text of up to 8 bytes byte by byte, inline; a longer one eight bytes at a time.
inline constexpr std::size_t short_text_length = 8;
std::size_t drawn_prefix_of_long_text(std::string_view text);
inline std::size_t drawn_prefix(std::string_view text) {
  if (text.size() > short_text_length) return drawn_prefix_of_long_text(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_control_byte(static_cast<std::uint8_t>(text[i]))) return i;
  }
  return text.size();
}

// Whether all of the rest of an item, `rest` bytes of which the first `drawn` are drawn, fits
// in the rest of the row at `place`: neither the fit test nor the pending wrap then ends the
// row first (a full row leaves no room for a glyph), and the piece is all of the rest.
[[gnu::always_inline]] inline bool rest_fits_in_row(const PrintPlace& place, int rest,
                                                   int drawn) {
  return drawn == rest && rest <= place.line_width - (place.column - 1);
}

// The plan of a piece whose `glyphs` of the `rest` bytes left of its item go from `column`
// of `row` on, with no line end in front: the comma's blanks or the line end after the piece
// when it ends the item, and the cursor after it.
[[gnu::always_inline]] inline PrintPlan plan_glyphs_in_row(const PrintPlace& place, int row,
                                                          int column, int glyphs, int rest,
                                                          PrintSeparator separator) {
  const int width = place.line_width;
  const bool ends_item = glyphs == rest;
  int blanks = 0;
  int next_row = row;
  int next_column = column + glyphs;
  bool line_end_after = false;
  bool scroll_after = false;
  if (ends_item) {
    bool ends_row = separator == PrintSeparator::end;
    if (separator == PrintSeparator::comma) {
      const int used = next_column - 1;
      blanks = comma_blanks_after(used, width);
      if (blanks < 0) {
        blanks = 0;
        ends_row = used > 0;
      }
      next_column += blanks;
    }
    if (ends_row) {
      const LineEnd end = line_end_from(row, place.window_bottom);
      line_end_after = true;
      scroll_after = end.scrolls;
      next_row = end.row;
      next_column = 1;
    }
  }
  return {row,   glyphs,         column,       blanks, next_row, next_column, false,
          false, line_end_after, scroll_after, ends_item};
}

// The next piece of an item from `place`: `rest` is what is left of the item's text, `item_length`
// the whole item's length for its first piece (the fit test) and -1 for the others;
// `drawn` the count of bytes at the start of `rest` that are drawn (drawn_prefix, or all
// for a text known to hold no control byte).
[[gnu::always_inline]] inline PrintPlan plan_piece(const PrintPlace& place, int item_length,
                                                  int rest, int drawn,
                                                  PrintSeparator separator) {
  if (rest_fits_in_row(place, rest, drawn)) [[likely]] {
    return plan_glyphs_in_row(place, place.row, place.column, rest, rest, separator);
  }
  const int width = place.line_width;
  int row = place.row;
  int column = place.column;
  bool line_end_before = false;
  bool scroll_before = false;
  // The fit test: an item that does not fit in the rest of a row that holds something
  // starts the next row. The pending wrap: a full row is ended when the next glyph comes.
  const bool fits = item_length < 0 || item_length <= width - (column - 1) || column == 1;
  if (!fits || (drawn > 0 && column > width)) {
    const LineEnd end = line_end_from(row, place.window_bottom);
    line_end_before = true;
    scroll_before = end.scrolls;
    row = end.row;
    column = 1;
  }
  const int room = width - (column - 1);  // below 0 only with nothing to draw
  const int glyphs = drawn < room ? drawn : (room > 0 ? room : 0);
  PrintPlan plan = plan_glyphs_in_row(place, row, column, glyphs, rest, separator);
  plan.line_end_before = line_end_before;
  plan.scroll_before = scroll_before;
  return plan;
}

}  // namespace quillmere
