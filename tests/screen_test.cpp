// The Screen: mode switch, cursor rules, print zones, the fit test, wrapping, scrolling,
// and the text written when standard output is redirected.
#include "display/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "platform/font.h"
#include "platform/output.h"
#include "runtime/errors.h"
#include "runtime/errors_internal.h"
#include "tests/support/drawn_screen.h"
#include "tests/support/redirected_stdout.h"

namespace quillmere {
namespace {

using platform::font_glyphs;

// A run-time error ends the process through _exit, with no word of the test that it ended.
// A report that no test asked for ends it with status 1 instead, naming the test and the
// error.
void fail_on_report(std::string_view text) {
  if (text == "\r\n") return;  // the line end before the message
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "\nA run-time error ended %s.%s: %.*s\n",
               test ? test->test_suite_name() : "?", test ? test->name() : "?",
               static_cast<int>(text.size()), text.data());
  std::_Exit(1);
}

// A Screen freshly in mode 2 that draws into its cells even when the test's standard
// output is not a terminal.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::enter_drawn_screen();
    set_console_writer(fail_on_report);
  }
  void TearDown() override { reset_screen(); }

  static void at(int row, int column) {
    screen.cursor_row = row;
    screen.cursor_column = column;
  }
  // The byte whose glyph is drawn in the cell, or -1 when the cell holds no glyph exactly.
  static int glyph_in_cell(int row, int column) {
    for (int ch = 0; ch < 256; ++ch) {
      if (cell_matches_glyph(row, column, ch)) return ch;
    }
    return -1;
  }
  static bool cell_matches_glyph(int row, int column, int ch) {
    for (int i = 0; i < 8; ++i) {
      int index = ((row - 1) * 8 + i) * 80 + column - 1;
      if (screen.video.pixel_byte(index) != font_glyphs[ch][i]) return false;
    }
    return true;
  }
  static std::string row_text(int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) {
      int ch = glyph_in_cell(row, column);
      text += ch < 0 ? '?' : static_cast<char>(ch);
    }
    return text;
  }
  // Sets one pixel row through the middle of a text row, so that a blank drawn there can be
  // told from a cell that nothing was drawn into (row_text shows that one as '?').
  static void mark_row(int row) {
    for (int x = 0; x < 640; ++x) screen.set_pixel(x, (row - 1) * 8 + 4, 1);
  }
  static void fill_surface() {
    for (int i = 0; i < 80 * 200; ++i) screen.video.set_pixel_byte(i, 0xFF);
  }
  static int set_pixels_in(const PixelRect& r) {
    int count = 0;
    for (int y = r.y_min; y <= r.y_max; ++y) {
      for (int x = r.x_min; x <= r.x_max; ++x) count += screen.pixel(x, y);
    }
    return count;
  }
  static int set_pixels_in_rows(int first_y, int last_y) {
    int count = 0;
    for (int y = first_y; y <= last_y; ++y) {
      for (int x = 0; x < 640; ++x) count += screen.pixel(x, y);
    }
    return count;
  }
};

// A writer for the error report that also tells where the text cursor stood, so that a
// death test can see that a failed operation left the cursor unmoved.
void report_with_cursor(std::string_view text) {
  std::fprintf(stderr, "%.*s [cursor %d,%d]", static_cast<int>(text.size()), text.data(),
               screen.cursor_row, screen.cursor_column);
}

TEST_F(ScreenTest, ModeSwitchLeavesABlankSurfaceAndHomeCursors) {
  EXPECT_EQ(screen.mode, 2);
  EXPECT_EQ(set_pixels_in_rows(0, 199), 0);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(screen.graphics_cursor.x, 320);
  EXPECT_EQ(screen.graphics_cursor.y, 100);
  EXPECT_EQ(screen.line_width, 80);
  EXPECT_EQ(screen.window_top, 1);
  EXPECT_EQ(screen.window_bottom, 24);
}

TEST_F(ScreenTest, ModeSwitchToTheCurrentModeChangesNothing) {
  print_text("kept", PrintSeparator::semicolon);
  screen.graphics_cursor = {5, 6};
  screen.viewport = {1, 2, 3, 4};
  set_screen_mode(2, {}, 0, 0);
  EXPECT_EQ(row_text(1, 1, 4), "kept");
  EXPECT_EQ(screen.cursor_column, 5);
  EXPECT_EQ(screen.graphics_cursor.x, 5);
  EXPECT_EQ(screen.viewport.x_max, 3);
}

// Whatever the mode before left behind, the switch into mode 2 installs its own parameters.
TEST_F(ScreenTest, ModeSwitchInstallsTheModeParametersAndResetsTheGraphics) {
  reset_screen();
  screen.line_width = 40;
  screen.window_top = 3;
  screen.window_bottom = 10;
  screen.text_colour = 0;
  screen.background = 1;
  screen.foreground = 0;
  screen.viewport = {10, 10, 20, 20};
  screen.graphics_cursor = {1, 2};
  fill_surface();
  at(7, 7);

  set_screen_mode(2);
  screen.text_to_stdout = false;

  EXPECT_EQ(screen.mode, 2);
  EXPECT_EQ(screen.line_width, 80);
  EXPECT_EQ(screen.window_top, 1);
  EXPECT_EQ(screen.window_bottom, 24);
  EXPECT_EQ(screen.text_colour, 1);
  EXPECT_EQ(screen.background, 0);
  EXPECT_EQ(screen.foreground, 1);
  EXPECT_EQ(set_pixels_in_rows(0, 199), 0);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(screen.viewport.x_min, 0);
  EXPECT_EQ(screen.viewport.y_min, 0);
  EXPECT_EQ(screen.viewport.x_max, 639);
  EXPECT_EQ(screen.viewport.y_max, 199);
  EXPECT_EQ(screen.graphics_cursor.x, 320);
  EXPECT_EQ(screen.graphics_cursor.y, 100);
}

TEST_F(ScreenTest, ClearBlanksEverythingAndRecentres) {
  print_text("text", PrintSeparator::end);
  screen.set_pixel(639, 199, 1);
  screen.graphics_cursor = {1, 1};
  clear_screen();
  EXPECT_EQ(set_pixels_in_rows(0, 199), 0);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(screen.graphics_cursor.x, 320);
  EXPECT_EQ(screen.graphics_cursor.y, 100);
}

TEST_F(ScreenTest, ClearOfTheTextWindowKeepsRowTwentyFive) {
  at(25, 1);
  print_text("bottom", PrintSeparator::semicolon);
  at(3, 1);
  print_text("window", PrintSeparator::semicolon);
  clear_screen(2);
  EXPECT_EQ(row_text(25, 1, 6), "bottom");
  EXPECT_EQ(set_pixels_in_rows(0, 191), 0);
  EXPECT_EQ(screen.cursor_row, 1);
}

// A smaller viewport: the call without an argument and with 1 fill only the viewport and
// centre the graphics cursor in it; the text and its cursor stay.
TEST_F(ScreenTest, ClearWithASmallerViewportFillsOnlyTheViewport) {
  const PixelRect view{100, 50, 199, 99};
  for (std::optional<int> which : {std::optional<int>{}, std::optional<int>{1}}) {
    SCOPED_TRACE(which ? "clear 1" : "clear");
    fill_surface();
    at(7, 9);
    screen.viewport = view;
    clear_screen(which);
    EXPECT_EQ(set_pixels_in(view), 0);
    EXPECT_EQ(set_pixels_in_rows(0, 199), 640 * 200 - 100 * 50);
    EXPECT_EQ(screen.graphics_cursor.x, 150);
    EXPECT_EQ(screen.graphics_cursor.y, 75);
    EXPECT_EQ(screen.cursor_row, 7);
    EXPECT_EQ(screen.cursor_column, 9);
  }
}

TEST_F(ScreenTest, ClearZeroClearsTheWholeScreenWhateverTheViewport) {
  fill_surface();
  at(7, 9);
  screen.viewport = {100, 50, 199, 99};
  clear_screen(0);
  EXPECT_EQ(set_pixels_in_rows(0, 199), 0);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(screen.graphics_cursor.x, 150);  // the centre of the viewport that is set
  EXPECT_EQ(screen.graphics_cursor.y, 75);
}

// With the viewport covering the whole surface, clearing the viewport is clearing the screen.
TEST_F(ScreenTest, ClearOneWithTheWholeViewportClearsTheWholeScreen) {
  fill_surface();
  at(7, 9);
  screen.graphics_cursor = {1, 1};
  clear_screen(1);
  EXPECT_EQ(set_pixels_in_rows(0, 199), 0);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(screen.graphics_cursor.x, 320);
  EXPECT_EQ(screen.graphics_cursor.y, 100);
}

struct RejectedCall {
  const char* what;
  void (*call)();
};

class ScreenDeathTest : public ScreenTest, public ::testing::WithParamInterface<RejectedCall> {};

TEST_P(ScreenDeathTest, RejectsWithIllegalFunctionCallAndLeavesTheCursor) {
  EXPECT_EXIT(
      {
        at(7, 3);
        set_console_writer(report_with_cursor);
        GetParam().call();
      },
      ::testing::ExitedWithCode(1), "Illegal function call \\[cursor 7,3\\]");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Arguments, ScreenDeathTest, ::testing::Values(
    RejectedCall{"cursor row 26",     [] { set_cursor(26, 1); }},
    RejectedCall{"cursor row 0",      [] { set_cursor(0, 1); }},
    RejectedCall{"cursor column 0",   [] { set_cursor(5, 0); }},
    RejectedCall{"cursor column 81",  [] { set_cursor(5, 81); }},
    RejectedCall{"cursor row 300",    [] { set_cursor(300, 1); }},
    RejectedCall{"cursor row -1",     [] { set_cursor(-1, 1); }},
    RejectedCall{"visibility 2",      [] { set_cursor(5, 5, 2); }},
    RejectedCall{"scan line 32",      [] { set_cursor(5, 5, 0, 32); }},
    RejectedCall{"last scan line 32", [] { set_cursor(5, 5, 0, 0, 32); }},
    RejectedCall{"visibility -1",     [] { set_cursor(5, 5, -1); }},
    RejectedCall{"row 26 alone",      [] { set_cursor(26, {}); }},
    RejectedCall{"column 81 alone",   [] { set_cursor({}, 81); }},
    RejectedCall{"row 25 under labels", [] {
      screen.label_line_shown = true;
      set_cursor(25, 1);
    }},
    RejectedCall{"colour switch 256", [] { set_screen_mode(2, 256); }},
    RejectedCall{"mode missing",      [] { set_screen_mode(std::nullopt); }},
    RejectedCall{"mode 3",            [] { set_screen_mode(3); }},
    RejectedCall{"mode 256",          [] { set_screen_mode(256); }},
    RejectedCall{"mode -1",           [] { set_screen_mode(-1); }},
    RejectedCall{"active page 1",     [] { set_screen_mode(2, {}, 1); }},
    RejectedCall{"visual page 1",     [] { set_screen_mode(2, {}, 0, 1); }},
    RejectedCall{"clear 3",           [] { clear_screen(3); }},
    RejectedCall{"clear -1",          [] { clear_screen(-1); }}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });
// clang-format on

TEST_F(ScreenTest, CursorAcceptsRowTwentyFiveAndTheWindowCorners) {
  for (auto [row, column] : {std::pair{25, 1}, {1, 1}, {24, 80}, {25, 80}}) {
    set_cursor(row, column);
    EXPECT_EQ(screen.cursor_row, row);
    EXPECT_EQ(screen.cursor_column, column);
  }
}

// An argument left out keeps its part of the cursor; only the arguments given are checked.
TEST_F(ScreenTest, CursorArgumentLeftOutKeepsItsPart) {
  at(7, 9);
  set_cursor({}, 12);
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(screen.cursor_column, 12);
  set_cursor(3, {});
  EXPECT_EQ(screen.cursor_row, 3);
  EXPECT_EQ(screen.cursor_column, 12);

  // From the pending wrap a new row alone keeps the wrap: the next character starts the
  // row below it.
  at(5, 81);
  set_cursor(8, {});
  EXPECT_EQ(screen.cursor_column, 81);
  put_char('w');
  EXPECT_EQ(row_text(9, 1, 1), "w");
  EXPECT_EQ(screen.cursor_row, 9);
  EXPECT_EQ(screen.cursor_column, 2);
}

// Visibility and the cursor's shape are accepted in their ranges and show nothing.
TEST_F(ScreenTest, CursorShapeArgumentsNeverShowACursor) {
  set_cursor(5, 5, 1, 0, 31);
  set_cursor(6, 6, 1, 31, 0);
  EXPECT_EQ(screen.cursor_row, 6);
  EXPECT_EQ(screen.cursor_column, 6);
  EXPECT_EQ(set_pixels_in_rows(0, 199), 0);
}

struct CommaCase {
  int from_column;
  int to_row_offset;  // 0: stays on its row, 1: the row ended
  int to_column;
  int blanks_drawn;
};

TEST_F(ScreenTest, CommaMovesToTheNextWholeZoneOrEndsTheRow) {
  // clang-format off
  const CommaCase cases[] = {
      {1,  0, 15, 14},  // on a zone start: a whole zone on
      {14, 0, 15, 1},
      {15, 0, 29, 14},
      {56, 0, 57, 1},
      {57, 1, 1,  0},   // the zone at 71 is too narrow to be reached
      {75, 1, 1,  0},
      {81, 1, 1,  0},   // the pending wrap
  };
  // clang-format on
  for (const CommaCase& c : cases) {
    SCOPED_TRACE(c.from_column);
    clear_screen();
    for (int x = 0; x < 640; ++x) screen.set_pixel(x, 36, 1);  // so that drawn blanks show
    at(5, c.from_column);
    next_print_zone();
    EXPECT_EQ(screen.cursor_row, 5 + c.to_row_offset);
    EXPECT_EQ(screen.cursor_column, c.to_column);
    int blanks = 0;
    for (int column = c.from_column; column <= 80; ++column) blanks += glyph_in_cell(5, column) == ' ';
    EXPECT_EQ(blanks, c.blanks_drawn);
  }
}

TEST_F(ScreenTest, FitTestMovesAnItemThatDoesNotFitToTheNextRow) {
  struct Case {
    int column;
    int length;
    bool moves;
  };
  // clang-format off
  const Case cases[] = {
      {57, 24, false}, {57, 25, true}, {2, 79, false}, {2, 80, true},
      {1, 100, false},  // from column 1 nothing moves: the item wraps instead
      {81, 1, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " at " << c.column);
    at(5, c.column);
    make_room(c.length);
    EXPECT_EQ(screen.cursor_row, c.moves ? 6 : 5);
    EXPECT_EQ(screen.cursor_column, c.moves ? 1 : c.column);
  }
}

TEST_F(ScreenTest, HundredCharacterTextWrapsAtColumnEighty) {
  std::string text(100, 'x');
  for (int i = 80; i < 100; ++i) text[i] = 'y';
  at(3, 1);
  print_text(text, PrintSeparator::semicolon);
  EXPECT_EQ(row_text(3, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(row_text(4, 1, 20), std::string(20, 'y'));
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_column, 21);
}

TEST_F(ScreenTest, ItemEndingAtColumnEightyLeavesThePendingWrap) {
  at(5, 57);
  print_text(std::string(24, 'n'), PrintSeparator::semicolon);
  EXPECT_EQ(screen.cursor_row, 5);
  EXPECT_EQ(screen.cursor_column, 81);

  print_text("", PrintSeparator::end);  // no empty row between
  EXPECT_EQ(screen.cursor_row, 6);
  EXPECT_EQ(screen.cursor_column, 1);

  at(8, 57);
  print_text(std::string(24, 'n'), PrintSeparator::semicolon);
  print_text("t", PrintSeparator::semicolon);
  EXPECT_EQ(row_text(9, 1, 1), "t");
  EXPECT_EQ(screen.cursor_column, 2);

  at(11, 57);
  print_text(std::string(24, 'n'), PrintSeparator::comma);
  EXPECT_EQ(screen.cursor_row, 12);
  EXPECT_EQ(screen.cursor_column, 1);
}

TEST_F(ScreenTest, BenchmarkLinePutsItsItemsInTheirZones) {
  const std::string item18 = " .8414709848078965";  // 18 characters of number text
  at(5, 1);
  print_text(item18 + " ", PrintSeparator::comma);
  EXPECT_EQ(screen.cursor_column, 29);
  print_text(item18 + " ", PrintSeparator::comma);
  EXPECT_EQ(screen.cursor_column, 57);
  print_text(item18 + " ", PrintSeparator::semicolon);
  EXPECT_EQ(screen.cursor_column, 76);
  print_text(" ", PrintSeparator::end);
  EXPECT_EQ(screen.cursor_row, 6);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(row_text(5, 1, 19), item18 + " ");
  EXPECT_EQ(row_text(5, 29, 47), item18 + " ");
  EXPECT_EQ(row_text(5, 57, 76), item18 + "  ");
}

TEST_F(ScreenTest, ResultLabelStartsAtItsOwnColumn) {
  set_cursor(10, 15);
  print_text("Result: ", PrintSeparator::semicolon);
  EXPECT_EQ(row_text(10, 15, 22), "Result: ");
  EXPECT_EQ(screen.cursor_column, 23);
}

TEST_F(ScreenTest, LineEndOnRowTwentyFourScrollsTheWindowOnly) {
  at(1, 1);
  print_text("banner", PrintSeparator::semicolon);
  for (int x = 0; x < 640; ++x) screen.set_pixel(x, 25, 1);
  at(25, 1);
  print_text("labels", PrintSeparator::semicolon);
  at(24, 10);
  print_text("last", PrintSeparator::semicolon);

  new_line();

  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(set_pixels_in_rows(25, 25), 0);
  EXPECT_EQ(set_pixels_in_rows(17, 17), 640);
  EXPECT_EQ(row_text(23, 10, 13), "last");
  EXPECT_EQ(set_pixels_in_rows(184, 191), 0);
  EXPECT_EQ(row_text(25, 1, 6), "labels");
  EXPECT_NE(row_text(1, 1, 6), "banner");
}

TEST_F(ScreenTest, LineEndOnRowTwentyFiveScrollsAndLandsOnRowTwentyFour) {
  at(24, 1);
  print_text("row24", PrintSeparator::semicolon);
  at(25, 1);
  print_text("row25", PrintSeparator::semicolon);
  new_line();
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(row_text(23, 1, 5), "row24");
  EXPECT_EQ(row_text(25, 1, 5), "row25");
}

TEST_F(ScreenTest, GlyphReplacesTheWholeCellGraphicsIncluded) {
  for (int x = 0; x < 640; ++x) screen.set_pixel(x, 33, 1);  // crosses text row 5
  at(5, 3);
  print_text("ab", PrintSeparator::semicolon);
  EXPECT_EQ(row_text(5, 3, 4), "ab");
  EXPECT_EQ(screen.pixel(15, 33), 1);  // the line outside the two cells stays
  EXPECT_EQ(screen.pixel(32, 33), 1);
}

TEST_F(ScreenTest, LineEndErasesNothing) {
  at(5, 1);
  print_text("a longer line", PrintSeparator::end);
  at(5, 1);
  print_text("short", PrintSeparator::end);
  EXPECT_EQ(row_text(5, 1, 13), "shortger line");
}

TEST_F(ScreenTest, RunAndCharacterByCharacterDrawTheSamePixels) {
  at(6, 1);
  print_text("Result: 41.25", PrintSeparator::semicolon);
  at(7, 1);
  for (char c : std::string("Result: 41.25")) put_char(static_cast<std::uint8_t>(c));
  for (int column = 1; column <= 13; ++column) {
    EXPECT_EQ(glyph_in_cell(6, column), glyph_in_cell(7, column)) << column;
  }
}

// The item is the number text and one blank.
TEST_F(ScreenTest, NumberItemIsItsTextAndABlank) {
  at(5, 1);
  mark_row(5);
  print_double(0.5, PrintSeparator::semicolon);
  EXPECT_EQ(row_text(5, 1, 5), " .5 ?");
  EXPECT_EQ(screen.cursor_column, 5);
}

// The two line shapes of the run that take two rows: a 24-character item at column 57 (a
// three-digit exponent, phase 2) leaves no room for the closing blank, and a 23-character
// one (phase 1) none for the four closing blanks.
TEST_F(ScreenTest, ClosingTextAfterAnExponentItemStartsTheNextRow) {
  at(5, 57);
  print_double(3.0233831442760550e307, PrintSeparator::semicolon);
  EXPECT_EQ(row_text(5, 57, 80), " 3.023383144276055D+307 ");
  EXPECT_EQ(screen.cursor_column, 81);
  mark_row(6);
  print_text(" ", PrintSeparator::end);
  EXPECT_EQ(row_text(6, 1, 2), " ?");
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(screen.cursor_column, 1);

  at(8, 57);
  mark_row(8);
  print_double(1.234567890123456e20, PrintSeparator::semicolon);
  EXPECT_EQ(screen.cursor_column, 80);
  mark_row(9);
  print_text("    ", PrintSeparator::end);
  EXPECT_EQ(row_text(8, 80, 80), "?");  // nothing of the closing text on the item's row
  EXPECT_EQ(row_text(9, 1, 5), "    ?");
  EXPECT_EQ(screen.cursor_row, 10);
}

// A line's closing text, one byte or a few blanks, ends the line as any item does: on row
// 25 the window scrolls and the cursor goes on in row 24.
TEST_F(ScreenTest, ShortClosingTextsEndTheLineOnEveryRow) {
  struct Case {
    int row;
    std::string_view text;
    int to_row;
  };
  for (const Case& c : {Case{5, "x", 6}, Case{5, "  ", 6}, Case{5, "      ", 6},
                        Case{24, "x", 24}, Case{24, "    ", 24}, Case{25, "x", 24},
                        Case{25, "  ", 24}, Case{25, "      ", 24}}) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", " << c.text.size() << " bytes");
    at(24, 1);
    print_text("row24", PrintSeparator::semicolon);
    at(c.row, 70);
    print_text(c.text, PrintSeparator::end);
    EXPECT_EQ(screen.cursor_row, c.to_row);
    EXPECT_EQ(screen.cursor_column, 1);
    EXPECT_EQ(row_text(c.row == 5 ? 24 : 23, 1, 5), "row24");
  }
}

// A closing text of one control byte acts and draws nothing, and its line end follows.
TEST_F(ScreenTest, OneControlByteWithALineEndActsThenEndsTheLine) {
  struct Case {
    std::string_view text;
    int to_row;
  };
  for (const Case& c : {Case{"\x0b", 2}, Case{"\r", 9}, Case{"\x1e", 7}, Case{"\a", 8}}) {
    SCOPED_TRACE(static_cast<int>(c.text[0]));
    mark_row(7);
    at(7, 10);
    print_text(c.text, PrintSeparator::end);
    EXPECT_EQ(row_text(7, 10, 10), "?");
    EXPECT_EQ(screen.cursor_row, c.to_row);
    EXPECT_EQ(screen.cursor_column, 1);
  }
}

// Row 25 takes text like any row, but a line end there, from a fit test or a wrap too,
// scrolls the window and goes on in row 24; row 25 keeps what it shows.
TEST_F(ScreenTest, ItemsOnRowTwentyFiveGoOnInRowTwentyFour) {
  at(24, 1);
  print_text("row24", PrintSeparator::semicolon);
  at(25, 1);
  print_text("bottom", PrintSeparator::semicolon);
  at(25, 75);
  print_text("abcdefghij", PrintSeparator::semicolon);  // does not fit in columns 75-80
  EXPECT_EQ(row_text(23, 1, 5), "row24");
  EXPECT_EQ(row_text(24, 1, 10), "abcdefghij");
  EXPECT_EQ(row_text(25, 1, 6), "bottom");
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 11);

  at(25, 1);
  print_text(std::string(80, 'a') + "bbbbb", PrintSeparator::semicolon);  // wraps at 80
  EXPECT_EQ(row_text(25, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(row_text(24, 1, 5), "bbbbb");
  EXPECT_EQ(row_text(23, 1, 10), "abcdefghij");
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 6);
}

struct TabCase {
  int from_column;
  int to_row_offset;
  int to_column;
  int blanks_drawn;
};

// A tab draws blanks, at least one, up to the next column 8k + 1. From the pending wrap the
// first blank starts the next row.
TEST_F(ScreenTest, TabDrawsBlanksToTheNextStop) {
  // clang-format off
  const TabCase cases[] = {
      {1,  0, 9,  8},  // on a stop: a whole stop on
      {3,  0, 9,  6},
      {8,  0, 9,  1},
      {73, 0, 81, 8},
      {80, 0, 81, 1},  // the blank fills column 80 and leaves the wrap pending
      {81, 1, 9,  8},
  };
  // clang-format on
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.from_column);
    clear_screen();
    mark_row(5);
    mark_row(6);
    at(5, c.from_column);
    put_char('\t');
    EXPECT_EQ(screen.cursor_row, 5 + c.to_row_offset);
    EXPECT_EQ(screen.cursor_column, c.to_column);
    std::string drawn = row_text(5, 1, 80) + row_text(6, 1, 80);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), ' '), c.blanks_drawn);
  }
}

struct ControlCase {
  std::uint8_t ch;
  int row;
  int column;
};

// The cursor bytes from the pending wrap: nothing is drawn, and only a line end, a right
// move or the home leave the row.
TEST_F(ScreenTest, ControlBytesAtThePendingWrap) {
  // clang-format off
  const ControlCase cases[] = {
      {28, 6, 1},   // right: past column 80 to the next row
      {29, 5, 80},  // left: onto column 80
      {30, 4, 81},  // up and down keep the column
      {31, 6, 81},
      {13, 6, 1},   // one line end, no empty row
      {10, 6, 1},
      {11, 1, 1},
      {7,  5, 81},  // the bell moves nothing
  };
  // clang-format on
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    clear_screen();
    for (int row = 4; row <= 6; ++row) mark_row(row);
    at(5, 81);
    put_char(c.ch);
    EXPECT_EQ(screen.cursor_row, c.row);
    EXPECT_EQ(screen.cursor_column, c.column);
    for (int row = 4; row <= 6; ++row) EXPECT_EQ(row_text(row, 1, 80), std::string(80, '?'));
  }
}

TEST_F(ScreenTest, ControlBytesActInsteadOfDrawing) {
  at(5, 3);
  print_text("a\tb", PrintSeparator::semicolon);
  EXPECT_EQ(row_text(5, 3, 3), "a");
  EXPECT_EQ(row_text(5, 9, 9), "b");

  at(5, 5);
  print_text("\x1c\x1c\x1d\x1e\x1f\x1f", PrintSeparator::semicolon);  // right, right, left, up, down, down
  EXPECT_EQ(screen.cursor_row, 6);
  EXPECT_EQ(screen.cursor_column, 6);

  print_text("x\ry", PrintSeparator::semicolon);
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(row_text(7, 1, 1), "y");

  print_text("\x0b", PrintSeparator::semicolon);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);

  at(25, 1);
  print_text("z", PrintSeparator::semicolon);
  print_text("\x0c", PrintSeparator::semicolon);
  EXPECT_EQ(set_pixels_in_rows(0, 199), 0);
  EXPECT_EQ(screen.cursor_row, 1);
}

// An item is drawn as one run only when it holds no control byte; the test looks at 8 bytes
// at a time, so a control byte is put at every place of a 20-byte item, between and at the
// ends of the words it reads. Bytes 32 and above, 0x80-0xFF included, are drawn.
TEST_F(ScreenTest, AControlByteAnywhereInAnItemActs) {
  const std::string base = "0123456789ABCDEFGHIJ";
  for (std::size_t place = 0; place < base.size(); ++place) {
    SCOPED_TRACE(place);
    std::string text = base;
    text[place] = '\a';  // the bell: it moves nothing and draws nothing
    at(5, 1);
    print_text(text, PrintSeparator::semicolon);
    EXPECT_EQ(screen.cursor_column, 20);
    EXPECT_EQ(row_text(5, 1, 19), base.substr(0, place) + base.substr(place + 1));
  }
  at(6, 1);
  print_text("\x80\xff \x9f\xa0!~ 0123456789Z", PrintSeparator::semicolon);
  EXPECT_EQ(screen.cursor_column, 20);
  EXPECT_EQ(glyph_in_cell(6, 2), 0xff);
  EXPECT_EQ(glyph_in_cell(6, 4), 0x9f);
}

using testing_support::RedirectedStdout;

// A piece and what follows it go into the output buffer with a few fixed-size moves chosen
// by the length: every length from 0 to 40, each followed by 0 to 14 bytes, comes out whole
// and in order, across the buffer's flushes too.
TEST_F(ScreenTest, OutputPiecesOfEveryLengthArriveWhole) {
  RedirectedStdout file;
  std::string expected;
  for (int length = 0; length <= 40; ++length) {
    for (int after = 0; after <= 14; ++after) {
      std::string text;
      for (int i = 0; i < length; ++i) text += static_cast<char>('a' + (length + i) % 26);
      std::string tail(static_cast<std::size_t>(after), static_cast<char>('A' + after));
      platform::write_stdout(text, tail);
      platform::write_stdout(text);
      expected += text + tail + text;
    }
  }
  for (int i = 0; i < 3000; ++i) {  // past the 64 KB buffer several times
    platform::write_stdout(" .8414709848078965 ", "         ");
    expected += " .8414709848078965          ";
  }
  EXPECT_EQ(file.contents(), expected);
}

TEST_F(ScreenTest, RedirectedOutputIsTextWithCarriageReturnLineFeed) {
  RedirectedStdout file;
  screen.text_to_stdout = true;
  screen.stdout_column = 1;
  const std::string item = " .8414709848078965 ";
  print_text(item, PrintSeparator::comma);
  print_text(item, PrintSeparator::comma);
  print_text(item, PrintSeparator::semicolon);
  print_text("    ", PrintSeparator::end);
  print_text("Result: ", PrintSeparator::semicolon);
  print_text(" 41.25 ", PrintSeparator::end);
  print_text(std::string(24, 'n'), PrintSeparator::comma);  // from column 1: 24 + 4 blanks
  print_text(std::string(30, 'm'), PrintSeparator::comma);  // 29-58, then the row ends
  print_text("x", PrintSeparator::end);
  screen.text_to_stdout = false;

  const std::string expected = item + std::string(9, ' ') + item + std::string(9, ' ') + item +
                               "    \r\nResult:  41.25 \r\n" + std::string(24, 'n') +
                               std::string(4, ' ') + std::string(30, 'm') + "\r\nx\r\n";
  EXPECT_EQ(file.contents(), expected);
  EXPECT_EQ(screen.cursor_row, 1);  // the Screen's own cursor never moved
}

// The count of characters since the last line end stands where the cursor column would:
// the pending wrap at 81, the fit test, the zones and the tab stops all use it.
TEST_F(ScreenTest, RedirectedOutputAtThePendingWrapAndWithControlBytes) {
  RedirectedStdout file;
  screen.text_to_stdout = true;
  screen.stdout_column = 1;
  const std::string a80(80, 'a');
  print_text(a80, PrintSeparator::semicolon);  // count 80: the wrap pending
  print_text("", PrintSeparator::comma);       // a comma there ends the line
  print_text(a80, PrintSeparator::semicolon);
  print_text("c", PrintSeparator::end);        // an item there starts the next line
  print_text(a80, PrintSeparator::end);        // one line end, no empty line
  print_text(std::string(100, 'e'), PrintSeparator::end);  // from the start: wraps at 80
  print_text("ab\tc", PrintSeparator::end);                // blanks up to the count 8
  print_text(std::string(79, 'f') + "\tg", PrintSeparator::end);  // 1 blank, then g wraps
  print_text("\a\x0b\x0c\x1c\x1d\x1e\x1fx\ny", PrintSeparator::comma);  // no trace
  print_text("z", PrintSeparator::end);
  screen.text_to_stdout = false;

  const std::string expected = a80 + "\r\n" + a80 + "\r\nc\r\n" + a80 + "\r\n" +
                               std::string(80, 'e') + "\r\n" + std::string(20, 'e') + "\r\n" +
                               "ab      c\r\n" + std::string(79, 'f') + " \r\ng\r\n" +
                               "x\r\ny" + std::string(13, ' ') + "z\r\n";
  EXPECT_EQ(file.contents(), expected);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(set_pixels_in_rows(0, 199), 0);  // nothing reached the display
}

// Redirected, the zones count characters as the Screen counts columns: from every column
// of a line, an item and its comma end where the cursor would, and the text is the item
// with the blanks up to there, or a line end before it (the fit test) or after it.
TEST_F(ScreenTest, RedirectedZonesFromEveryColumnEndWhereTheCursorWould) {
  using Print = void (*)(std::string_view, PrintSeparator);
  for (Print print : {print_number_item, print_text}) {
    for (int length : {1, 3, 13, 14, 15, 19, 24, 32}) {
      const std::string item = std::string(static_cast<std::size_t>(length - 1), '7') + " ";
      for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE(testing::Message() << "length " << length << ", column " << column);
        at(5, column);
        print(item, PrintSeparator::comma);
        const int rows_down = screen.cursor_row - 5;
        const int cursor_after = screen.cursor_column;

        RedirectedStdout file;
        screen.text_to_stdout = true;
        screen.stdout_column = column;
        print(item, PrintSeparator::comma);
        screen.text_to_stdout = false;
        EXPECT_EQ(screen.stdout_column, cursor_after);
        auto blanks = [&](int count) { return std::string(static_cast<std::size_t>(count), ' '); };
        std::string expected;
        if (rows_down == 2) {
          expected = "\r\n" + item + "\r\n";
        } else if (rows_down == 1 && cursor_after == 1) {
          expected = item + "\r\n";
        } else if (rows_down == 1) {
          expected = "\r\n" + item + blanks(cursor_after - 1 - length);
        } else {
          expected = item + blanks(cursor_after - column - length);
        }
        EXPECT_EQ(file.contents(), expected);
      }
    }
  }
}

// A text's control bytes are looked for a few words at a time, overlapping; a bell at every
// place of a text of every length up to past the words' reach leaves no trace, and bytes
// from 32 up, 127 and 128-255 included, go as they are.
TEST_F(ScreenTest, RedirectedTextsWithAControlByteAnywhere) {
  RedirectedStdout file;
  screen.text_to_stdout = true;
  screen.stdout_column = 1;
  std::string expected;
  for (std::size_t length = 1; length <= 34; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    print_text(text, PrintSeparator::end);
    expected += text + "\r\n";
    for (std::size_t place = 0; place < length; ++place) {
      std::string with_bell = text;
      with_bell[place] = '\a';
      print_text(with_bell, PrintSeparator::end);
      expected += text.substr(0, place) + text.substr(place + 1) + "\r\n";
    }
  }
  const std::string high = "\x7f\x80\x9f\xa0\xe0\xff !~";
  for (std::size_t length = 1; length <= high.size(); ++length) {
    print_text(high.substr(0, length), PrintSeparator::end);
    expected += high.substr(0, length) + "\r\n";
  }
  screen.text_to_stdout = false;
  EXPECT_EQ(file.contents(), expected);
}

// An item and its separator are stored with moves of fixed size that may run past the
// piece into the buffer's slack. A line that meets the buffer's end at every place, the end
// falling inside an item, on it or inside the blanks or the line end after it, comes out
// whole, and nothing from past a piece is written out.
TEST_F(ScreenTest, RedirectedLinesMeetTheBufferEndAtEveryPlace) {
  RedirectedStdout file;
  if (platform::stdout_is_console()) {
    GTEST_SKIP() << "standard output was a terminal at its first question: no buffering";
  }
  const std::string item = " .8414709848078965 ";
  const std::string line = item + std::string(9, ' ') + "-1.5D+300 " + std::string(4, ' ') +
                           item + "    \r\n";
  std::string expected;
  screen.text_to_stdout = true;
  for (std::size_t short_of_end = 0; short_of_end <= 90; ++short_of_end) {
    platform::flush_stdout();
    const std::string filler(1000, static_cast<char>('A' + short_of_end % 26));
    std::size_t filled = 0;
    const std::size_t to_fill = platform::stdout_buffer::size - short_of_end;
    while (filled < to_fill) {
      std::size_t piece = std::min(filler.size(), to_fill - filled);
      platform::write_stdout({filler.data(), piece});
      filled += piece;
    }
    ASSERT_EQ(platform::stdout_buffer::used, to_fill);
    screen.stdout_column = 1;
    print_number_item(item, PrintSeparator::comma);
    print_number_item("-1.5D+300 ", PrintSeparator::comma);
    print_number_item(item, PrintSeparator::semicolon);
    print_text("    ", PrintSeparator::end);
    expected += std::string(to_fill, filler[0]) + line;
  }
  screen.text_to_stdout = false;
  const std::string written = file.contents();
  ASSERT_EQ(written.size(), expected.size());
  auto differs = std::mismatch(written.begin(), written.end(), expected.begin());
  EXPECT_EQ(differs.first, written.end())
      << "first difference at byte " << differs.first - written.begin() << " of "
      << written.size();
}

TEST_F(ScreenTest, RedirectedOutputStillTakesCursorAndClear) {
  RedirectedStdout file;
  screen.text_to_stdout = true;
  set_cursor(10, 15);
  EXPECT_EQ(screen.cursor_row, 10);
  screen.set_pixel(3, 3, 1);
  clear_screen();
  EXPECT_EQ(screen.pixel(3, 3), 0);
  EXPECT_EQ(screen.cursor_row, 1);
  screen.text_to_stdout = false;
  EXPECT_EQ(file.contents(), "");
}

// Entering mode 2 makes the Screen's console text the writer of the error report.
TEST_F(ScreenTest, ModeSwitchTakesTheReportOntoTheScreen) {
  reset_screen();
  set_screen_mode(2);
  screen.text_to_stdout = false;
  console_write("\r\nOverflow");
  EXPECT_EQ(row_text(2, 1, 8), "Overflow");
}

TEST_F(ScreenTest, ReportTextMovesLikeATeletype) {
  at(9, 1);
  write_console_text("\r\nIllegal function call\r\n");
  write_console_text("\r\nHit any key");
  EXPECT_EQ(row_text(10, 1, 21), "Illegal function call");
  EXPECT_EQ(row_text(12, 1, 11), "Hit any key");
  EXPECT_EQ(glyph_in_cell(11, 1), ' ');
}

// A line end of the report is CR then LF, wherever the cursor stands: from the pending wrap
// it is one row down, from row 24 or 25 it scrolls the window and goes on in row 24.
TEST_F(ScreenTest, ReportTextFromThePendingWrapAndTheBottomRows) {
  at(9, 81);
  write_console_text("\r\nOverflow\r\n");
  EXPECT_EQ(row_text(10, 1, 8), "Overflow");
  EXPECT_EQ(screen.cursor_row, 11);
  EXPECT_EQ(screen.cursor_column, 1);

  at(24, 81);
  write_console_text("\r\nx");
  EXPECT_EQ(row_text(24, 1, 1), "x");
  EXPECT_EQ(row_text(9, 1, 8), "Overflow");  // one row up

  at(25, 1);
  print_text("labels", PrintSeparator::semicolon);
  write_console_text("\r\nz");
  EXPECT_EQ(row_text(24, 1, 1), "z");
  EXPECT_EQ(row_text(23, 1, 1), "x");
  EXPECT_EQ(row_text(25, 1, 6), "labels");
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 2);
}

// With standard output redirected the report is its text there, line ends as they are.
TEST_F(ScreenTest, RedirectedReportTextGoesToStandardOutputAsItIs) {
  RedirectedStdout file;
  screen.text_to_stdout = true;
  write_console_text("\r\nOverflow in module QUILLMR\r\n");
  screen.text_to_stdout = false;
  EXPECT_EQ(file.contents(), "\r\nOverflow in module QUILLMR\r\n");
  EXPECT_EQ(set_pixels_in_rows(0, 199), 0);
}

}  // namespace
}  // namespace quillmere
