#include "display/screen.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>

#include "display/glyph_run.h"
#include "display/glyph_symbols_internal.h"
#include "display/number_text.h"
#include "platform/display.h"
#include "platform/font.h"
#include "platform/output.h"
#include "runtime/errors.h"

namespace quillmere {

Screen screen;

namespace {

using platform::VideoMemory;

constexpr int text_mode = Screen::start_up_mode;
constexpr int graphics_mode = 2;
constexpr int bytes_per_row = VideoMemory::bytes_per_row;
constexpr int cell_size = VideoMemory::cell_size;
constexpr int text_row_bytes = cell_size * bytes_per_row;  // one text row of pixels
constexpr int last_text_row = VideoMemory::text_rows;      // row 25, below the window
constexpr std::uint8_t blank = ' ';

[[noreturn]] void illegal_function_call() { raise_error(error_illegal_function_call); }

// A numeric argument of a screen statement is a byte: anything outside 0-255 is illegal.
bool is_byte(int value) { return value >= 0 && value <= 255; }

void require_byte_or_missing(std::optional<int> argument) {
  if (argument && !is_byte(*argument)) illegal_function_call();
}

// ---- The pixel store ------------------------------------------------------------------

void fill_pixel_rows(int first_y, int last_y, std::uint8_t value) {
  for (int i = first_y * bytes_per_row; i < (last_y + 1) * bytes_per_row; ++i) {
    screen.video.set_pixel_byte(i, value);
  }
}

int cell_index(int row, int column) { return (row - 1) * VideoMemory::text_columns + column - 1; }

void mark_rows_blank(int first_row, int last_row) {
  for (int i = cell_index(first_row, 1); i < cell_index(last_row + 1, 1); ++i) {
    screen.video.set_cell_byte(i, blank);
  }
}

// Sets text rows first_row..last_row to the background colour.
void clear_text_rows(int first_row, int last_row) {
  fill_pixel_rows((first_row - 1) * cell_size, last_row * cell_size - 1, 0);
  mark_rows_blank(first_row, last_row);
}

void fill_rect(const PixelRect& rect, int colour) {
  for (int y = rect.y_min; y <= rect.y_max; ++y) {
    for (int x = rect.x_min; x <= rect.x_max; ++x) screen.set_pixel(x, y, colour);
  }
}

bool viewport_is_whole_surface() {
  const PixelRect& v = screen.viewport;
  return v.x_min == 0 && v.y_min == 0 && v.x_max == VideoMemory::width - 1 &&
         v.y_max == VideoMemory::height - 1;
}

// The centre of the viewport: x_min + (x_max - x_min + 1) div 2, and the same for y.
void centre_graphics_cursor() {
  const PixelRect& v = screen.viewport;
  screen.graphics_cursor.x = static_cast<std::int16_t>(v.x_min + (v.x_max - v.x_min + 1) / 2);
  screen.graphics_cursor.y = static_cast<std::int16_t>(v.y_min + (v.y_max - v.y_min + 1) / 2);
}

// The line end on the screen from `row`, the cursor's: the cursor to column 1 of the next
// row, the window scrolling at its bottom; from row 25, below the window, the window scrolls
// too and the cursor goes on at its bottom. The row comes in as a value for callers that
// read it before their drawing, whose byte stores the compiler cannot tell from the Screen's
// fields.
inline void new_line_on_screen_from(int row) {
  screen.cursor_column = 1;
  // First the usual case, in one test: the window ends above row 25.
  if (row < screen.window_bottom) {
    screen.cursor_row = row + 1;
    return;
  }
  if (row == last_text_row) row = screen.window_bottom;
  if (row == screen.window_bottom) {
    screen.cursor_row = row;
    scroll_text_window();
  } else {
    screen.cursor_row = row + 1;
  }
}

inline void new_line_on_screen() {
  new_line_on_screen_from(screen.cursor_row);
}

// The glyph of `ch` replaces the whole cell: glyph pixels in the text colour 1, the rest
// in the background 0. A cell is one byte wide, so each glyph row is one byte store, of a
// byte loaded from the font (one instruction less a row than shifting it out of a word).
// The cell's place is row * 80 + column from the two arrays' bases less (80 + 1), and its
// pixels' row * 640 + column, which is that product times 8: one multiplication for both,
// the constant parts in the stores' displacements. The empty asm hides how the product was
// made, which the compiler would otherwise make again for the pixels (three instructions).
[[gnu::always_inline]] inline void draw_glyph(int row, int column, std::uint8_t ch) {
  constexpr std::ptrdiff_t first_cell = VideoMemory::text_columns + 1;  // row 1, column 1
  constexpr std::ptrdiff_t first_pixel = text_row_bytes + 1;
  std::ptrdiff_t row_cells = std::ptrdiff_t{row} * VideoMemory::text_columns;
  asm("" : "+r"(row_cells));
  std::uint8_t* pixels =
      screen.video.drawn().pixels + (row_cells * cell_size + column - first_pixel);
  const std::uint8_t* glyph = platform::font_glyphs[ch];
#pragma GCC unroll 8
  for (int i = 0; i < cell_size; ++i) pixels[i * bytes_per_row] = glyph[i];
  screen.video.drawn().cell_bytes[row_cells + column - first_cell] = ch;
}

// ---- Where the next character goes ----------------------------------------------------

// The column that the fit test and the zones use: the text cursor's, or with standard
// output redirected the count of characters written since the last line end, plus one.
int& current_column() {
  return screen.text_to_stdout ? screen.stdout_column : screen.cursor_column;
}

void write_to_stdout(std::string_view text) {
  platform::write_stdout(text);
  screen.stdout_column += static_cast<int>(text.size());
}

void draw_item(std::string_view text);

// The comma's blanks, which always fit in the row (the zone test leaves a whole zone
// behind them): one run, every cell the blank glyph.
void put_blanks(int count) {
  static constexpr char zone_blanks[Screen::zone_width + 1] = "              ";
  if (screen.text_to_stdout || count > screen.line_width - (screen.cursor_column - 1)) {
    draw_item({zone_blanks, static_cast<std::size_t>(count)});
    return;
  }
  draw_repeated_glyph(screen.video, screen.cursor_row, screen.cursor_column, blank, count);
  screen.cursor_column += count;
}

void tab_to_next_stop() {
  do {
    put_char(blank);
  } while ((current_column() - 1) % 8 != 0);
}

void move_cursor_by_control(std::uint8_t ch) {
  Screen& s = screen;
  switch (ch) {
    case 28:  // right
      if (s.cursor_column < s.line_width) {
        ++s.cursor_column;
      } else if (s.cursor_row < s.window_bottom) {
        ++s.cursor_row;
        s.cursor_column = 1;
      }
      break;
    case 29:  // left
      if (s.cursor_column > 1) {
        s.cursor_column = std::min(s.cursor_column - 1, s.line_width);
      } else if (s.cursor_row > s.window_top) {
        --s.cursor_row;
        s.cursor_column = s.line_width;
      }
      break;
    case 30:  // up
      if (s.cursor_row > s.window_top) --s.cursor_row;
      break;
    case 31:  // down
      if (s.cursor_row < s.window_bottom) ++s.cursor_row;
      break;
  }
}

void home_cursor() {
  screen.cursor_row = screen.window_top;
  screen.cursor_column = 1;
}

// Acts on a control byte; returns false for a byte that is drawn as its glyph. With standard
// output redirected a byte acts there as far as a text can show it: a tab as blanks up to the
// next stop of the count, 10 and 13 as CR LF; the bell, the home, the clear and the cursor
// moves have nothing to act on in a text and leave no trace, on the file or the display.
bool act_on_control_byte(std::uint8_t ch) {
  switch (ch) {
    case 7:
      return true;  // the bell: this display has no speaker
    case 9:
      tab_to_next_stop();
      return true;
    case 10:
    case 13:
      new_line();
      return true;
    case 11:
      if (!screen.text_to_stdout) home_cursor();
      return true;
    case 12:
      if (!screen.text_to_stdout) {
        clear_text_rows(screen.window_top, screen.window_bottom);
        clear_text_rows(last_text_row, last_text_row);
        home_cursor();
      }
      return true;
    case 28:
    case 29:
    case 30:
    case 31:
      if (!screen.text_to_stdout) move_cursor_by_control(ch);
      return true;
    default:
      return false;
  }
}

// Whether any of 8 bytes is below 32: subtracting 32 from each borrows into the top bit of
// a byte below 32 whose own top bit is clear. A borrow that runs on into the bytes above
// starts at a byte below 32, so it never reports one that is not there.
template <typename Word>
bool word_holds_control_byte(Word word) {
  constexpr Word every_byte = static_cast<Word>(~Word{0}) / 0xff;  // 0x0101...01
  return ((word - 32 * every_byte) & ~word & (0x80 * every_byte)) != 0;
}

template <typename Word>
Word word_at(const char* from) {
  Word word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

std::uint64_t eight_bytes_at(const char* from) { return word_at<std::uint64_t>(from); }

// The same for a text of at most 32 bytes, inline: the words that copy_up_to_32 moves, read
// the same way (two of the size class, overlapping), so that the compiler reads them once.
[[gnu::always_inline]] inline bool short_text_holds_control_byte(const char* text,
                                                                 std::size_t size) {
  // As int, so that the tests combine without a branch between them.
  auto word_holds = [&](auto word, std::size_t at) -> int {
    return word_holds_control_byte(word_at<decltype(word)>(text + at));
  };
  if (size >= 16) {
    return (word_holds(std::uint64_t{}, 0) | word_holds(std::uint64_t{}, 8) |
            word_holds(std::uint64_t{}, size - 16) | word_holds(std::uint64_t{}, size - 8)) != 0;
  }
  if (size >= 8) {
    return (word_holds(std::uint64_t{}, 0) | word_holds(std::uint64_t{}, size - 8)) != 0;
  }
  if (size >= 4) {
    return (word_holds(std::uint32_t{}, 0) | word_holds(std::uint32_t{}, size - 4)) != 0;
  }
  if (size == 0) return false;
  auto below_32 = [](char c) -> int { return static_cast<std::uint8_t>(c) < 32; };
  return (below_32(text[0]) | below_32(text[size / 2]) | below_32(text[size - 1])) != 0;
}

// Eight bytes at a time, the last eight overlapping the ones before.
bool holds_control_byte(std::string_view text) {
  std::size_t size = text.size();
  if (size < 8) {
    for (char c : text) {
      if (static_cast<std::uint8_t>(c) < 32) return true;
    }
    return false;
  }
  for (std::size_t i = 0; i + 8 < size; i += 8) {
    if (word_holds_control_byte(eight_bytes_at(text.data() + i))) return true;
  }
  return word_holds_control_byte(eight_bytes_at(text.data() + size - 8));
}

// Draws an item that fits in the rest of its row and holds no control byte: one run into
// consecutive cells, with no wrap test per character.
void draw_run(std::string_view text) {
  draw_glyph_run(screen.video, screen.cursor_row, screen.cursor_column, text);
  screen.cursor_column += static_cast<int>(text.size());
}

void draw_item(std::string_view text) {
  int room = screen.line_width - (current_column() - 1);
  bool fits = static_cast<int>(text.size()) <= room;
  if (fits && !screen.text_to_stdout &&
      draw_symbol_run(screen.video, screen.cursor_row, screen.cursor_column, text)) {
    screen.cursor_column += static_cast<int>(text.size());  // numbers: no control byte
    return;
  }
  if (fits && !holds_control_byte(text)) {
    if (screen.text_to_stdout) {
      write_to_stdout(text);
    } else {
      draw_run(text);
    }
    return;
  }
  for (char c : text) put_char(static_cast<std::uint8_t>(c));
}

// The blanks from `used` characters of a row (0-80) to the next zone start: a table, because
// this stands on the chain from one item's count to the next, where a division by 14 takes
// longer.
constexpr int zone_table_size = VideoMemory::text_columns + 1;
constexpr auto blanks_to_next_zone = [] {
  std::array<std::uint8_t, zone_table_size> blanks{};
  for (int used = 0; used < zone_table_size; ++used) {
    blanks[used] = static_cast<std::uint8_t>(Screen::zone_width - used % Screen::zone_width);
  }
  return blanks;
}();

// The comma's rule after `used` characters of a row (0-80): the blanks to the next zone start
// when a whole zone remains behind them; else -1, and the comma ends the row instead. Unsigned,
// as the avx2 item path has it, so that it indexes the table as it is (an int is widened by
// one more instruction).
[[gnu::always_inline]] inline int comma_blanks_after(unsigned used) {
  assert(used < zone_table_size);
  int blanks = blanks_to_next_zone[used];
  return screen.line_width - static_cast<int>(used) >= blanks + Screen::zone_width ? blanks : -1;
}

int comma_blanks_after(int used) {
  assert(used >= 0);
  return comma_blanks_after(static_cast<unsigned>(used));
}

// The blanks of a comma after an item of `length` from the cursor, when the item fits in the
// row and a whole zone remains behind them (next_print_zone draws them then); else -1.
int zone_blanks_after(int length) {
  bool fits = length <= screen.line_width - (current_column() - 1);
  return fits ? comma_blanks_after(current_column() - 1 + length) : -1;
}

// ---- Print items to the redirected output -----------------------------------------------

// The 16 bytes stored after an item, of which its separator keeps its own: the comma up to
// 14 blanks, the end CR LF, the semicolon none. One fixed store; the buffer's slack takes
// what runs past the piece.
struct SixteenBytes {
  char bytes[16];
};
constexpr SixteenBytes separator_tails[] = {
    {{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},  // comma
    {{}},                                                                              // semicolon
    {{'\r', '\n'}},                                                                    // end
};

// With standard output not the console, an item that fits in the rest of the line and
// holds no control byte goes into the output's buffer in one piece with what its separator
// adds: the comma's blanks (when a whole zone remains behind them) or the line end. No call
// on the way, so that the caller's fast path needs no frame. Returns whether it went; what
// does not fit in the buffer, a comma that ends the line and control bytes take the slow way.
[[gnu::always_inline]] inline bool write_item_and_separator(std::string_view item,
                                                            PrintSeparator separator,
                                                            bool may_hold_control_bytes) {
  constexpr int longest_quick_item = 32;  // a number item is at most 24
  int used = screen.stdout_column - 1;
  int length = static_cast<int>(item.size());
  if (length > longest_quick_item || length > screen.line_width - used) return false;
  int end = used + length;
  int after = 0;  // the bytes that the separator adds
  int column = 1;
  switch (separator) {
    case PrintSeparator::comma: {
      after = comma_blanks_after(end);
      if (after < 0) return false;
      column = end + after + 1;
      break;
    }
    case PrintSeparator::semicolon:
      column = end + 1;
      break;
    case PrintSeparator::end:
      after = 2;
      break;
  }
  auto count = static_cast<std::size_t>(length + after);
  if (!platform::stdout_buffer::takes(count)) return false;
  if (may_hold_control_bytes && short_text_holds_control_byte(item.data(), item.size())) {
    return false;
  }
  char* to = platform::stdout_buffer::next_piece();
  platform::stdout_buffer::copy_up_to_32(to, item.data(), item.size());
  std::memcpy(to + length, &separator_tails[static_cast<int>(separator)], sizeof(SixteenBytes));
  platform::stdout_buffer::piece_written(count);
  screen.stdout_column = column;
  return true;
}

// A number item with a comma, drawn on the screen together with the comma's blanks when it
// can be: one pass over the cells of both. Returns whether it was.
bool draw_item_and_zone_blanks(std::string_view item) {
  if (screen.text_to_stdout) return false;
  int blanks = zone_blanks_after(static_cast<int>(item.size()));
  if (blanks < 0 ||
      !draw_symbol_run(screen.video, screen.cursor_row, screen.cursor_column, item, blanks)) {
    return false;
  }
  screen.cursor_column += static_cast<int>(item.size()) + blanks;
  return true;
}

// `may_hold_control_bytes` false: a number item, which never does. Kept out of line, so that
// the redirected fast paths of print_text and print_number_item stay leaves.
[[gnu::noinline]] void print_item(std::string_view item, PrintSeparator separator,
                bool may_hold_control_bytes = true) {
  make_room(static_cast<int>(item.size()));
  if (screen.text_to_stdout && write_item_and_separator(item, separator, may_hold_control_bytes)) {
    return;
  }
  if (separator == PrintSeparator::comma && draw_item_and_zone_blanks(item)) {
    screen.video.offer_frame();
    return;
  }
  draw_item(item);
  switch (separator) {
    case PrintSeparator::comma: next_print_zone(); break;
    case PrintSeparator::semicolon: break;
    case PrintSeparator::end: new_line(); break;
  }
  screen.video.offer_frame();
}

// The separator's action after an item drawn at the cursor: the comma's blanks (`blanks`, which
// fit) drawn with the item, nothing, or the line end.
void end_drawn_item(int length, int blanks, PrintSeparator separator) {
  screen.cursor_column += length + blanks;
  if (separator == PrintSeparator::end) new_line_on_screen();
  screen.video.offer_frame();
}

// The blanks of a comma after an item of `length` that fits at the cursor, when a whole zone
// remains behind them; -1 when the comma ends the row instead. 0 for the other separators.
int blanks_after_fitting_item(int length, PrintSeparator separator) {
  if (separator != PrintSeparator::comma) return 0;
  return comma_blanks_after(screen.cursor_column - 1 + length);
}

// A number item that fits in the rest of the row, drawn with its comma's blanks in one pass
// of the symbol run, and its separator's action; the fit test and the zone as print_item has
// them. Returns whether it was (nothing is changed when not).
bool draw_number_item_at_cursor(std::string_view item, PrintSeparator separator) {
  int length = static_cast<int>(item.size());
  if (length > screen.line_width - (screen.cursor_column - 1)) return false;
  int blanks = blanks_after_fitting_item(length, separator);
  if (blanks < 0 ||
      !draw_symbol_run(screen.video, screen.cursor_row, screen.cursor_column, item, blanks)) {
    return false;
  }
  end_drawn_item(length, blanks, separator);
  return true;
}

// A number item on any path: drawn at the cursor when it can be, else as any item.
[[gnu::noinline]] void print_number_item_other_ways(std::string_view item,
                                                    PrintSeparator separator) {
  if (!screen.text_to_stdout && draw_number_item_at_cursor(item, separator)) return;
  print_item(item, separator, false);
}

#if defined(__x86_64__)
// ---- Number items on the avx2 path ------------------------------------------------------

// The comma's blanks after an item that ends `used` cells into its row, 0 for the semicolon,
// -1 when the fit test, the comma or the line end has more to do.
[[gnu::always_inline]] inline int quick_blanks_after(unsigned used, PrintSeparator separator) {
  if (used > static_cast<unsigned>(screen.line_width)) return -1;
  switch (separator) {
    case PrintSeparator::comma: return comma_blanks_after(used);
    case PrintSeparator::semicolon: return 0;
    case PrintSeparator::end: return -1;
  }
  return -1;
}

// Where the window of an item lies: starting with the item, or ending with the row; and
// ending with the row with the item at most 8 cells into it (the third of a phase line).
enum class Window { from_run, at_row_end, at_row_end_after_eight };

// A number item on the avx2 path, in one function: the fit test, the zone, the item's
// glyphs with its comma's blanks in the window `window`, and the cursor, with no call
// between them. An item under 16 bytes, or with more than 32 cells to draw, goes the other
// ways.
template <Window window>
[[gnu::target("avx2"), gnu::always_inline]] inline void print_number_item_in_window(
    std::string_view item, PrintSeparator separator) {
  // Unsigned, so that the offsets need no widening to index memory.
  const auto length = static_cast<unsigned>(item.size());
  const auto column_offset = static_cast<unsigned>(screen.cursor_column - 1);
  const auto row_offset = static_cast<unsigned>(screen.cursor_row - 1);
  const unsigned used = column_offset + length;
  const int blanks = quick_blanks_after(used, separator);
  // In 64 bits from here, so that the sums need no widening either (a 32-bit sum is widened
  // by one more instruction).
  // The empty asm as in draw_glyph: one product for the cells and the pixels.
  std::size_t row_cells = std::size_t{row_offset} * VideoMemory::text_columns;
  asm("" : "+r"(row_cells));
  std::uint8_t* cells = screen.video.drawn().cell_bytes + (row_cells + column_offset);
  std::uint8_t* pixels = screen.video.drawn().pixels + (row_cells * cell_size + column_offset);
  const auto* text = reinterpret_cast<const std::uint8_t*>(item.data());
  const auto count = static_cast<int>(length);
  bool drawn = blanks >= 0 && glyph_symbols::fits_one_window(count, blanks);
  if (drawn) {
    constexpr bool after_eight = window == Window::at_row_end_after_eight;
    drawn = window == Window::from_run
                ? glyph_symbols::draw_window_from_run(text, count, blanks, pixels, cells)
                : glyph_symbols::draw_window_at_row_end<after_eight>(
                      text, count, blanks, static_cast<int>(column_offset), pixels, cells);
  }
  if (!drawn) {
    print_number_item_other_ways(item, separator);
    return;
  }
  // An addition to the column in memory, one instruction that needs neither the column nor
  // `used` kept in a register across the drawing.
  screen.cursor_column += count + blanks;
  screen.video.offer_frame();
}

// The items whose window ends with the row on their own, out of line: they need more
// registers, which would otherwise be saved and restored for every item. The one at most 8
// cells into its window (the third of a phase line) apart again, for the same reason.
[[gnu::target("avx2"), gnu::noinline]] void print_number_item_at_row_end_by_avx2(
    std::string_view item, PrintSeparator separator) {
  print_number_item_in_window<Window::at_row_end>(item, separator);
}

[[gnu::target("avx2"), gnu::noinline]] void print_number_item_after_eight_by_avx2(
    std::string_view item, PrintSeparator separator) {
  print_number_item_in_window<Window::at_row_end_after_eight>(item, separator);
}

// The same with a semicolon, as the third item of a phase line has: no zone to find.
[[gnu::target("avx2"), gnu::noinline]] void print_number_item_after_eight_by_avx2(
    std::string_view item) {
  print_number_item_in_window<Window::at_row_end_after_eight>(item, PrintSeparator::semicolon);
}

[[gnu::target("avx2")]] void print_number_item_by_avx2(std::string_view item,
                                                       PrintSeparator separator) {
  constexpr int last_window_column = glyph_symbols::last_window_start + 1;
  constexpr int last_column_after_eight = last_window_column + 8;
  if (screen.cursor_column > last_window_column) {
    if (screen.cursor_column <= last_column_after_eight) {
      if (separator == PrintSeparator::semicolon) {
        print_number_item_after_eight_by_avx2(item);
      } else {
        print_number_item_after_eight_by_avx2(item, separator);
      }
    } else {
      print_number_item_at_row_end_by_avx2(item, separator);
    }
    return;
  }
  // The comma, as the first two items of a phase line have, with the separator known.
  if (separator == PrintSeparator::comma) {
    print_number_item_in_window<Window::from_run>(item, PrintSeparator::comma);
    return;
  }
  print_number_item_in_window<Window::from_run>(item, separator);
}
#endif

// The separator's action after a short item drawn from `column` of `row`: the cursor past
// it, or the line end; then the frame offer. The row and column come in as values, read
// before the drawing, whose byte stores the compiler cannot tell from the Screen's fields.
[[gnu::always_inline]] inline void end_short_item(int row, int column, int length,
                                                  PrintSeparator separator) {
  if (separator == PrintSeparator::end) {
    new_line_on_screen_from(row);
  } else {
    screen.cursor_column = column + length;
  }
  screen.video.offer_frame();
}

// 2 to 8 blanks from `column` of `row`: each pixel row of them is a byte of the blank glyph
// repeated, and their cell bytes blanks, so each is two words of Word (4 bytes for 4 to 8
// blanks, 2 for 2 or 3) at the run's two ends, overlapping in the middle: no loop and no
// call.
template <typename Word>
[[gnu::always_inline]] inline void draw_blanks_at_ends(int row, int column, int length) {
  constexpr Word every_byte = static_cast<Word>(~Word{0}) / 0xff;  // 0x01 in every byte
  std::uint8_t* pixels = screen.video.drawn().pixels + (row - 1) * text_row_bytes + column - 1;
  std::uint8_t* cells = screen.video.drawn().cell_bytes + cell_index(row, column);
  const std::size_t last = static_cast<std::size_t>(length) - sizeof(Word);
  auto store_at_ends = [last](std::uint8_t* to, Word word) {
    std::memcpy(to, &word, sizeof word);
    std::memcpy(to + last, &word, sizeof word);
  };
  const std::uint8_t* glyph = platform::font_glyphs[blank];
#pragma GCC unroll 8
  for (int i = 0; i < cell_size; ++i) {
    store_at_ends(pixels + i * bytes_per_row, static_cast<Word>(glyph[i] * every_byte));
  }
  store_at_ends(cells, static_cast<Word>(blank * every_byte));
}

// Whether all of a text of 2 to 8 bytes are blanks: the words that draw_blanks_at_ends
// stores, compared at once.
template <typename Word>
[[gnu::always_inline]] inline bool all_blanks_at_ends(std::string_view text) {
  constexpr Word blanks = static_cast<Word>(static_cast<Word>(~Word{0}) / 0xff * blank);
  return word_at<Word>(text.data()) == blanks &&
         word_at<Word>(text.data() + text.size() - sizeof(Word)) == blanks;
}

// A short text that fits in the rest of the row, followed by a line end or nothing, as a
// line's closing text is: one byte that is no control byte, drawn as one glyph, or up to 8
// blanks, one run of the blank glyph; and its separator's action. Returns whether it was
// drawn.
bool draw_short_item_at_cursor(std::string_view text, PrintSeparator separator) {
  constexpr int longest = 8;
  const int length = static_cast<int>(text.size());
  const int row = screen.cursor_row;
  const int column = screen.cursor_column;
  if (length == 0 || length > longest || separator == PrintSeparator::comma ||
      length > screen.line_width - (column - 1)) {
    return false;
  }
  if (length == 1) {
    auto ch = static_cast<std::uint8_t>(text[0]);
    if (ch < 32) return false;
    draw_glyph(row, column, ch);
    end_short_item(row, column, length, separator);
    return true;
  }
  if (length >= 4) {
    if (!all_blanks_at_ends<std::uint32_t>(text)) return false;
    draw_blanks_at_ends<std::uint32_t>(row, column, length);
  } else {
    if (!all_blanks_at_ends<std::uint16_t>(text)) return false;
    draw_blanks_at_ends<std::uint16_t>(row, column, length);
  }
  end_short_item(row, column, length, separator);
  return true;
}

// A text of one byte and a line end, as a line's closing text mostly is: a byte that is no
// control byte and fits, drawn as its glyph, then the line end. Returns whether it was.
[[gnu::always_inline]] inline bool draw_glyph_and_line_end(std::uint8_t ch) {
  const int row = screen.cursor_row;
  const int column = screen.cursor_column;
  if (ch < 32 || column > screen.line_width) return false;  // 81: the wrap is pending
  draw_glyph(row, column, ch);
  new_line_on_screen_from(row);
  screen.video.offer_frame();
  return true;
}

// Out of line, so that the one glyph's path saves no registers for the others.
[[gnu::noinline]] void print_other_text_on_screen(std::string_view text,
                                                  PrintSeparator separator) {
  if (!draw_short_item_at_cursor(text, separator)) print_item(text, separator);
}

// A text item on the screen: a short one drawn at once, the rest by print_item. Out of
// line, so that print_text keeps no frame for it.
[[gnu::noinline]] void print_text_on_screen(std::string_view text, PrintSeparator separator) {
  if (text.size() == 1 && separator == PrintSeparator::end &&
      draw_glyph_and_line_end(static_cast<std::uint8_t>(text[0]))) {
    return;
  }
  print_other_text_on_screen(text, separator);
}

// The line feed of console text: one row down, the window scrolling at its bottom, the
// column kept.
void line_feed() {
  int column = screen.cursor_column;
  new_line();
  screen.cursor_column = column;
}

void install_mode_two_parameters() {
  Screen& s = screen;
  s.line_width = VideoMemory::text_columns;
  s.window_top = 1;
  s.window_bottom = VideoMemory::text_rows - 1;
  s.text_colour = 1;
  s.background = 0;
  s.foreground = 1;
}

void enter_mode(int mode) {
  install_mode_two_parameters();
  screen.mode = mode;
  fill_pixel_rows(0, VideoMemory::height - 1, 0);
  mark_rows_blank(1, last_text_row);
  home_cursor();
  screen.viewport = {0, 0, VideoMemory::width - 1, VideoMemory::height - 1};
  centre_graphics_cursor();
  screen.text_to_stdout = platform::text_goes_to_stdout();
  screen.stdout_column = 1;
}

}  // namespace

int Screen::pixel(int x, int y) const {
  std::uint8_t byte = video.pixel_byte(y * bytes_per_row + x / 8);
  return (byte >> (7 - x % 8)) & 1;
}

void Screen::set_pixel(int x, int y, int colour) {
  int index = y * bytes_per_row + x / 8;
  auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  std::uint8_t byte = video.pixel_byte(index);
  video.set_pixel_byte(index, colour ? byte | bit : byte & ~bit);
}

// Console output moves like a teletype: carriage return to column 1, line feed one row
// down, every other byte drawn at the cursor.
void write_console_text(std::string_view text) {
  if (screen.text_to_stdout) {
    platform::write_stdout(text);
    return;
  }
  for (char c : text) {
    auto ch = static_cast<std::uint8_t>(c);
    if (ch == '\r') {
      screen.cursor_column = 1;
    } else if (ch == '\n') {
      line_feed();
    } else {
      if (screen.cursor_column > screen.line_width) new_line();
      draw_glyph(screen.cursor_row, screen.cursor_column++, ch);
    }
  }
  screen.video.offer_frame();
}

void reset_screen() {
  enter_mode(Screen::start_up_mode);
  screen.label_line_shown = false;
  screen.text_to_stdout = false;
  set_console_writer(nullptr);
}

void set_screen_mode(std::optional<int> mode, std::optional<int> colour_switch,
                     std::optional<int> active_page, std::optional<int> visual_page) {
  if (!mode || !is_byte(*mode) || *mode > graphics_mode) illegal_function_call();
  require_byte_or_missing(colour_switch);
  if (active_page.value_or(0) != 0 || visual_page.value_or(0) != 0) illegal_function_call();
  if (*mode == screen.mode) return;  // page 0 is always the active and shown one
  // Modes 1 and 2 both need colour graphics.
  if (*mode != text_mode && !platform::display_can_show_graphics()) {
    // The report names only the failed call; what to change follows it, once the terminal
    // is back.
    platform::write_stderr_after_give_back("quillmere: " + platform::display_graphics_refusal() +
                                           "\n");
    illegal_function_call();
  }

  enter_mode(*mode);
  if (*mode == graphics_mode) {
    platform::display_show_graphics(screen.video);
    set_console_writer(write_console_text);
  }
}

void clear_screen(std::optional<int> which) {
  if (which && (*which < 0 || *which > 2)) illegal_function_call();
  if (which == 2) {
    clear_text_rows(screen.window_top, screen.window_bottom);
    home_cursor();
    screen.video.offer_frame();
    return;
  }
  // No argument and 1 clear the graphics viewport, which is the whole screen unless a
  // smaller one is set; 0 clears the whole screen whatever the viewport.
  if (which == 0 || viewport_is_whole_surface()) {
    clear_text_rows(screen.window_top, screen.window_bottom);
    fill_rect(screen.viewport, screen.background);
    clear_text_rows(last_text_row, last_text_row);
    centre_graphics_cursor();
    home_cursor();
    screen.video.offer_frame();
    return;
  }
  // A smaller viewport alone: the text and its cursor stay.
  fill_rect(screen.viewport, screen.background);
  centre_graphics_cursor();
  screen.video.offer_frame();
}

void set_cursor(std::optional<int> row, std::optional<int> column, std::optional<int> visibility,
                std::optional<int> first_scan_line, std::optional<int> last_scan_line) {
  // One call each rather than a loop over a list of them: the phase loop moves the cursor
  // every few lines, inside its timed stretch.
  require_byte_or_missing(row);
  require_byte_or_missing(column);
  require_byte_or_missing(visibility);
  require_byte_or_missing(first_scan_line);
  require_byte_or_missing(last_scan_line);
  if (visibility && *visibility > 1) illegal_function_call();
  if ((first_scan_line && *first_scan_line > 31) || (last_scan_line && *last_scan_line > 31)) {
    illegal_function_call();
  }
  // An argument left out keeps its part of the cursor as it is, the pending wrap included;
  // only the arguments given are checked.
  if (row) {
    bool row_in_window = *row >= screen.window_top && *row <= screen.window_bottom;
    bool row_is_free_bottom = *row == last_text_row && !screen.label_line_shown;
    if (!row_in_window && !row_is_free_bottom) illegal_function_call();
  }
  if (column && (*column < 1 || *column > screen.line_width)) illegal_function_call();
  // In the graphics mode the cursor is never shown, whatever its shape arguments say.
  screen.cursor_row = row.value_or(screen.cursor_row);
  screen.cursor_column = column.value_or(screen.cursor_column);
}

// With standard output not the console, an item that fits in the rest of the line goes into
// the output's buffer at once, with no frame; on the screen, a line's closing text is drawn
// at once; print_item is the rest.
void print_text(std::string_view text, PrintSeparator separator) {
  if (!screen.text_to_stdout) {
    print_text_on_screen(text, separator);
    return;
  }
  if (write_item_and_separator(text, separator, true)) return;
  print_item(text, separator);
}

void print_double(double value, PrintSeparator separator) {
  std::string_view text = format_number(value);
  number_text_buffer[text.size()] = blank;  // the item's trailing blank
  print_number_item({number_text_buffer, text.size() + 1}, separator);
}

void print_number_item(std::string_view item, PrintSeparator separator) {
  if (screen.text_to_stdout) {
    if (write_item_and_separator(item, separator, false)) return;
    print_item(item, separator, false);
    return;
  }
#if defined(__x86_64__)
  if (glyph_path == GlyphPath::avx2) {
    print_number_item_by_avx2(item, separator);
    return;
  }
#endif
  print_number_item_other_ways(item, separator);
}

void put_char(std::uint8_t ch) {
  if (ch < 32 && act_on_control_byte(ch)) return;
  if (current_column() > screen.line_width) new_line();  // the pending wrap
  if (screen.text_to_stdout) {
    char c = static_cast<char>(ch);
    write_to_stdout({&c, 1});
  } else {
    draw_glyph(screen.cursor_row, screen.cursor_column++, ch);
  }
}

void new_line() {
  if (screen.text_to_stdout) {
    platform::write_stdout("\r\n");
    screen.stdout_column = 1;
    return;
  }
  new_line_on_screen();
}

void scroll_text_window() {
  constexpr int window_bytes = (VideoMemory::text_rows - 1) * text_row_bytes;  // pixel rows 0-191
  for (int i = 0; i + text_row_bytes < window_bytes; ++i) {
    screen.video.set_pixel_byte(i, screen.video.pixel_byte(i + text_row_bytes));
  }
  constexpr int window_cells = (VideoMemory::text_rows - 1) * VideoMemory::text_columns;
  for (int i = 0; i + VideoMemory::text_columns < window_cells; ++i) {
    screen.video.set_cell_byte(i, screen.video.cell_byte(i + VideoMemory::text_columns));
  }
  clear_text_rows(VideoMemory::text_rows - 1, VideoMemory::text_rows - 1);
}

void make_room(int item_length) {
  int used = current_column() - 1;
  if (item_length > screen.line_width - used && used > 0) new_line();
}

void next_print_zone() {
  int used = current_column() - 1;
  int blanks = comma_blanks_after(used);
  if (blanks >= 0) {
    put_blanks(blanks);
  } else if (used > 0) {
    new_line();
  }
}

}  // namespace quillmere
