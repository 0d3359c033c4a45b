// The Screen: the one display surface, its text grid and its print items.
//
// The 640x200 two-colour mode: an 80x25 grid of 8x8 text cells over the pixels, rows and
// columns counted from 1. Rows 1-24 are the scrolling text window; row 25 lies below it
// and is reached only through set_cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "display/print_plan.h"
#include "platform/video.h"

namespace quillmere {

struct PixelPoint {
  std::int16_t x;
  std::int16_t y;
};

// The clip rectangle of drawing, bounds included.
struct PixelRect {
  std::int16_t x_min;
  std::int16_t y_min;
  std::int16_t x_max;
  std::int16_t y_max;
};

struct Screen {
  static constexpr int start_up_mode = 0;  // the text mode the program finds
  static constexpr int zone_width = ::quillmere::zone_width;

  int mode = start_up_mode;
  // The pixels, and the byte last drawn into each cell. On a 64-byte line, so that a text
  // row's pixel rows start 0, 16, 32 and 48 bytes into one: a 32-byte store from a column
  // that is a multiple of 16 then stays inside one 32-byte block of the cache on every
  // other pixel row (a store that touches two costs two cycles).
  alignas(64) platform::VideoMemory video{};
  int cursor_row = 1;             // 1-25
  int cursor_column = 1;          // 1-81; 81 = the row is full and the wrap is pending
  int window_top = 1;
  int window_bottom = 24;
  int line_width = 80;
  int text_colour = 1;
  int background = 0;
  int foreground = 1;
  PixelPoint graphics_cursor{320, 100};
  PixelRect viewport{0, 0, 639, 199};
  bool label_line_shown = false;  // the function-key label line on row 25; never shown

  // With standard output not the console, print items go there as text instead, and the
  // fit test and the zones count the characters written since the last line end.
  bool text_to_stdout = false;
  int stdout_column = 1;

  bool in_graphics_mode() const { return mode != 0; }
  // Colour (0 or 1) of pixel (x, y); x 0-639, y 0-199.
  int pixel(int x, int y) const;
  void set_pixel(int x, int y, int colour);
};

extern Screen screen;

// Puts the Screen back in its start-up state (text mode, memory cleared): before each run
// of a series, and for tests.
void reset_screen();

// Selects a screen mode. The program passes 2: its parameters installed, every pixel 0, the
// text cursor at (1, 1), the whole surface the viewport and the graphics cursor at its
// centre (320, 100). 0 and 1 are accepted as numbers: the Screen takes the number and is
// cleared the same way, but only mode 2 is shown. A missing mode, any other number, a page
// other than 0, or for 1 and 2 a display that cannot show graphics: "Illegal function
// call", and the Screen stays as it was. Already in the mode with page 0: nothing changes.
void set_screen_mode(std::optional<int> mode, std::optional<int> colour_switch = {},
                     std::optional<int> active_page = {}, std::optional<int> visual_page = {});

// Clears the whole screen (0), the graphics viewport (1) or the text window (2). No argument
// acts as 1: while the viewport covers the whole surface, as it always does in the program,
// that is the whole screen, text cursor to (1, 1) included; a smaller viewport is filled
// alone and the text and its cursor stay. The graphics cursor goes to the viewport's centre
// (not for 2). Any other argument: "Illegal function call".
void clear_screen(std::optional<int> which = {});

// Moves the text cursor. Row 1-24 or 25, column 1-80, visibility 0-1, scan lines 0-31;
// otherwise "Illegal function call" and the cursor stays. A row or column left out keeps
// its part of the cursor (a pending wrap at column 81 too).
void set_cursor(std::optional<int> row, std::optional<int> column,
                std::optional<int> visibility = {}, std::optional<int> first_scan_line = {},
                std::optional<int> last_scan_line = {});

// A print item and its separator. With standard output not the console the item goes there
// as text, a line end as CR LF, and the Screen is left as it is.
void print_text(std::string_view text, PrintSeparator separator);
void print_double(double value, PrintSeparator separator);  // the number text and a blank
// print_double with the number text already made: `item` is the text and its blank.
void print_number_item(std::string_view item, PrintSeparator separator);

// The console text of the error report, which set_screen_mode(2) installs as its writer:
// moved like a teletype, CR to column 1, LF one row down (at row 24 or 25 a scroll), every
// other byte drawn at the cursor, a full row wrapping first. With standard output not the
// console the text goes there as it is.
void write_console_text(std::string_view text);

// The print-item machinery, named because the item rules refer to it.
// One byte at the text cursor. A control byte acts instead of being drawn: 7 the bell, 9
// blanks to the next column 8k + 1, 10 and 13 a line end, 11 the cursor home, 12 the window
// and row 25 cleared and the cursor home, 28-31 the cursor right, left, up and down.
void put_char(std::uint8_t ch);
void new_line();
void scroll_text_window();
void make_room(int item_length);
void next_print_zone();

}  // namespace quillmere
