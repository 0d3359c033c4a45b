// The Screen: mode switch, cursor rules, print zones, the fit test, wrapping, scrolling,
// and the text written when standard output is redirected.
#include "display/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/font.h"
#include "platform/output.h"
#include "runtime/errors.h"

namespace quillmere {
namespace {

using platform::font_glyphs;

// A Screen freshly in mode 2 that draws into its cells even when the test's standard
// output is not a terminal.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_screen();
    set_screen_mode(2);
    clear_screen();
    screen.text_to_stdout = false;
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
  set_screen_mode(2, {}, 0, 0);
  EXPECT_EQ(row_text(1, 1, 4), "kept");
  EXPECT_EQ(screen.cursor_column, 5);
  EXPECT_EQ(screen.graphics_cursor.x, 5);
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
      ::testing::ExitedWithCode(0), "Illegal function call \\[cursor 7,3\\]");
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

// Standard output sent to a file for the duration of a test.
class RedirectedStdout {
 public:
  RedirectedStdout() {
    std::snprintf(path_, sizeof path_, "/tmp/quillmere-screen-XXXXXX");
    int fd = mkstemp(path_);
    saved_ = dup(1);
    dup2(fd, 1);
    close(fd);
  }
  ~RedirectedStdout() {
    restore();
    unlink(path_);
  }
  std::string contents() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    platform::flush_stdout();
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
  }
  char path_[64];
  int saved_ = -1;
};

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

TEST_F(ScreenTest, ReportTextMovesLikeATeletype) {
  at(9, 1);
  console_write("\r\nIllegal function call\r\n");
  console_write("\r\nHit any key");
  EXPECT_EQ(row_text(10, 1, 21), "Illegal function call");
  EXPECT_EQ(row_text(12, 1, 11), "Hit any key");
  EXPECT_EQ(glyph_in_cell(11, 1), ' ');
}

}  // namespace
}  // namespace quillmere
