#include "display/screen.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>

#include "display/number_text.h"
#include "platform/display.h"
#include "platform/font.h"
#include "platform/output.h"
#include "platform/x86/glyph_kernels.h"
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
constexpr int text_columns = VideoMemory::text_columns;
// A cell is one byte of each of its pixel rows: a text row's pixels are 8 bytes a cell.
static_assert(bytes_per_row == text_columns);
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
// The line end on the screen: the cursor to column 1 of the next row, the window scrolling
// at its bottom; from row 25, below the window, the window scrolls too and the cursor goes
// on at its bottom.
void new_line_on_screen() {
  const LineEnd end = line_end_from(screen.cursor_row, screen.window_bottom);
  if (end.scrolls) scroll_text_window();
  screen.cursor_row = end.row;
  screen.cursor_column = 1;
}

// Glyphs and blanks into the cells of `row` from `column` on, by the chosen path.
void draw_cells(int row, int column, std::string_view text, int blanks) {
  platform::draw_cells(platform::cell_row(screen.video.drawn(), row), column - 1, text, blanks);
}

// One glyph at the cursor, which lies in the row (column 1 to 80), and the cursor one on.
void draw_glyph_at_cursor(std::uint8_t ch) {
  const char c = static_cast<char>(ch);
  draw_cells(screen.cursor_row, screen.cursor_column, {&c, 1}, 0);
  ++screen.cursor_column;
}

// ---- Where the next character goes ----------------------------------------------------

// The column that the fit test and the zones use: the text cursor's, or with standard
// output redirected the count of characters written since the last line end, plus one.
int& current_column() {
  return screen.text_to_stdout ? screen.stdout_column : screen.cursor_column;
}

// The comma's blanks, which always fit in the row (the zone test leaves a whole zone
// behind them).
void put_blanks(int count) {
  // 32, so that the output's copies of a short piece stay inside it.
  static constexpr char zone_blanks[33] = "                                ";
  if (screen.text_to_stdout) {
    platform::write_stdout({zone_blanks, static_cast<std::size_t>(count)});
    screen.stdout_column += count;
    return;
  }
  draw_cells(screen.cursor_row, screen.cursor_column, {}, count);
  screen.cursor_column += count;
}

// Blanks up to the next column 8k + 1, at least one. A row narrower than 8 columns has no
// stop after its first column: there the tab ends with the row full (a wider row's last
// stop is column 81 as well), instead of wrapping for ever.
void tab_to_next_stop() {
  do {
    put_char(blank);
  } while ((current_column() - 1) % 8 != 0 && current_column() <= screen.line_width);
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

// ---- Print items as plans -------------------------------------------------------------

PrintPlace place_of_cursor() {
  return {screen.cursor_row, current_column(), screen.line_width, screen.window_bottom};
}

// A piece's plan carried out on the Screen: the line end in front of it, its glyphs and
// blanks, the line end after it, and the cursor where the plan puts it.
[[gnu::always_inline]] inline void draw_plan(const PrintPlan& plan, const char* text) {
  if (plan.scroll_before) [[unlikely]] scroll_text_window();
  if (plan.glyphs + plan.blanks > 0) {
    draw_cells(plan.row, plan.column, {text, static_cast<std::size_t>(plan.glyphs)},
               plan.blanks);
  }
  if (plan.scroll_after) [[unlikely]] scroll_text_window();
  screen.cursor_row = plan.next_row;
  screen.cursor_column = plan.next_column;
}

// The same plan written as text: a line end as CR LF, the blanks as blanks, in one piece,
// straight into the output's buffer when it takes it. There each part is stored with a fixed
// size where it can be, the buffer's slack taking what runs past the piece, and the next
// part overwriting what runs past a part.
[[gnu::always_inline]] inline void write_plan(const PrintPlan& plan, const char* text) {
  namespace buffer = platform::stdout_buffer;
  static constexpr char line_end[2] = {'\r', '\n'};
  static constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  static_assert(sizeof blanks >= zone_width && sizeof blanks <= buffer::slack);
  const std::size_t before = plan.line_end_before ? sizeof line_end : 0;
  const std::size_t after = plan.line_end_after ? sizeof line_end : 0;
  const auto glyphs = static_cast<std::size_t>(plan.glyphs);
  const auto blank_count = static_cast<std::size_t>(plan.blanks);
  const std::size_t size = before + glyphs + blank_count + after;
  screen.stdout_column = plan.next_column;
  if (buffer::takes(size)) {
    char* to = buffer::next_piece();
    std::memcpy(to, line_end, sizeof line_end);
    to += before;
    buffer::copy_short(to, text, glyphs);
    to += glyphs;
    std::memcpy(to, blanks, sizeof blanks);
    to += blank_count;
    std::memcpy(to, line_end, sizeof line_end);
    buffer::piece_written(size);
    return;
  }
  char piece[2 * sizeof line_end + longest_line + zone_width];
  std::size_t length = 0;
  auto add = [&](const char* part, std::size_t count) {
    std::memcpy(piece + length, part, count);
    length += count;
  };
  add(line_end, before);
  add(text, glyphs);
  add(blanks, blank_count);
  add(line_end, after);
  platform::write_stdout({piece, length});
}

// A print item piece by piece, each planned and then drawn or written as text, the control
// bytes between them acted on; then the frame offer. Every item can take this way; on the
// Screen the items of one piece without a scroll take ItemOnScreen's, which is the same
// with the drawing inline.
[[gnu::noinline]] void print_pieces(std::string_view item, PrintSeparator separator,
                                    bool may_hold_control_bytes) {
  std::string_view rest = item;
  int item_length = static_cast<int>(item.size());  // the fit test's, for the first piece
  for (;;) {
    const auto drawn =
        static_cast<int>(may_hold_control_bytes ? drawn_prefix(rest) : rest.size());
    const PrintPlan plan =
        plan_piece(place_of_cursor(), item_length, static_cast<int>(rest.size()), drawn,
                   separator);
    if (screen.text_to_stdout) {
      write_plan(plan, rest.data());
    } else {
      draw_plan(plan, rest.data());
    }
    if (plan.ends_item) break;
    item_length = -1;
    rest.remove_prefix(static_cast<std::size_t>(plan.glyphs));
    if (plan.glyphs == drawn) {  // a control byte comes next
      act_on_control_byte(static_cast<std::uint8_t>(rest.front()));
      rest.remove_prefix(1);
    }
  }
  screen.video.offer_frame();
}

// A print item on the Screen, for the drawing compiled once for each glyph path: an item
// that fits in the rest of its row and scrolls nothing is planned here, its cursor set and
// its cells drawn with the path's kernel inline, then the frame offered; any other goes to
// print_pieces, which plans it again piece by piece. `may_hold_control_bytes` false: a
// number item, which never does.
template <bool may_hold_control_bytes>
struct ItemOnScreen {
  [[gnu::always_inline]] static bool start(platform::CellRun& run, std::string_view item,
                                           PrintSeparator separator) {
    // A text longer than a word goes to print_pieces, where the search for its control
    // bytes is a call: here that call would keep the item in saved registers for every text.
    if (may_hold_control_bytes && item.size() > short_text_length) [[unlikely]] {
      print_pieces(item, separator, may_hold_control_bytes);
      return false;
    }
    const auto length = static_cast<int>(item.size());
    const auto drawn =
        static_cast<int>(may_hold_control_bytes ? drawn_prefix(item) : item.size());
    const PrintPlace place{screen.cursor_row, screen.cursor_column, screen.line_width,
                           screen.window_bottom};
    if (!rest_fits_in_row(place, length, drawn)) [[unlikely]] {
      print_pieces(item, separator, may_hold_control_bytes);
      return false;
    }
    const PrintPlan plan =
        plan_glyphs_in_row(place, place.row, place.column, length, length, separator);
    if (plan.scroll_after) [[unlikely]] {
      print_pieces(item, separator, may_hold_control_bytes);
      return false;
    }
    // The cursor goes where the plan puts it before the drawing, which does not read it: so
    // that nothing of the plan is kept across the drawing.
    screen.cursor_row = plan.next_row;
    screen.cursor_column = plan.next_column;
    // The row's place in 64 bits from the start, so that no sum is widened on the way to an
    // address: the cells in front of the row, and 8 bytes of pixels for each of them.
    const std::size_t cells_before =
        static_cast<std::size_t>(static_cast<unsigned>(plan.row - 1)) * text_columns;
    const auto column_offset = static_cast<unsigned>(plan.column - 1);
    platform::VideoFrame& frame = screen.video.drawn();
    run = {frame.pixels + cells_before * cell_size + column_offset,
           frame.cell_bytes + cells_before + column_offset, static_cast<int>(column_offset),
           reinterpret_cast<const std::uint8_t*>(item.data()), plan.glyphs, plan.blanks};
    return true;
  }
  [[gnu::always_inline]] static void finish() { screen.video.offer_frame(); }
};

// A print item with standard output redirected: an item that fits in the rest of its line
// (of the count of characters written since the last line end) planned here and written at
// once, any other by print_pieces, as on the Screen.
template <bool may_hold_control_bytes>
[[gnu::noinline]] void print_item_to_output(std::string_view item, PrintSeparator separator) {
  if (may_hold_control_bytes && item.size() > short_text_length) {
    print_pieces(item, separator, may_hold_control_bytes);
    return;
  }
  const auto length = static_cast<int>(item.size());
  const auto drawn =
      static_cast<int>(may_hold_control_bytes ? drawn_prefix(item) : item.size());
  const PrintPlace place = place_of_cursor();
  if (!rest_fits_in_row(place, length, drawn)) [[unlikely]] {
    print_pieces(item, separator, may_hold_control_bytes);
    return;
  }
  write_plan(plan_glyphs_in_row(place, place.row, place.column, length, length, separator),
             item.data());
  screen.video.offer_frame();
}

template <bool may_hold_control_bytes>
[[gnu::always_inline]] inline void print_item(std::string_view item, PrintSeparator separator) {
  if (screen.text_to_stdout) {
    print_item_to_output<may_hold_control_bytes>(item, separator);
    return;
  }
  platform::drawn_by_path<ItemOnScreen<may_hold_control_bytes>, std::string_view,
                          PrintSeparator>[static_cast<int>(platform::glyph_path)](item, separator);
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
      draw_glyph_at_cursor(ch);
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
  // One call each rather than a loop over a list of them, which the compiler would build as
  // an array on the stack.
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

void print_text(std::string_view text, PrintSeparator separator) {
  print_item<true>(text, separator);
}

void print_double(double value, PrintSeparator separator) {
  std::string_view text = format_number(value);
  number_text_buffer[text.size()] = blank;  // the item's trailing blank
  print_number_item({number_text_buffer, text.size() + 1}, separator);
}

// A number item holds no control byte.
void print_number_item(std::string_view item, PrintSeparator separator) {
  print_item<false>(item, separator);
}

void put_char(std::uint8_t ch) {
  if (ch < 32 && act_on_control_byte(ch)) return;
  if (current_column() > screen.line_width) new_line();  // the pending wrap
  if (screen.text_to_stdout) {
    const char c = static_cast<char>(ch);
    platform::write_stdout({&c, 1});
    ++screen.stdout_column;
  } else {
    draw_glyph_at_cursor(ch);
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
  int blanks = comma_blanks_after(used, screen.line_width);
  if (blanks >= 0) {
    put_blanks(blanks);
  } else if (used > 0) {
    new_line();
  }
}

}  // namespace quillmere
