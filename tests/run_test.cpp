// The run's pieces that return: a whole phase loop on the Screen, and the elapsed time
// between the two clock readings.
#include "bench/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/phases.h"
#include "display/screen.h"
#include "platform/font.h"
#include "runtime/errors.h"
#include "runtime/random.h"
#include "support/float_unit.h"
#include "tests/support/drawn_screen.h"

namespace quillmere {
namespace {

constexpr std::uint32_t initial_state = 327680;

std::uint32_t state_after(std::uint32_t state, int draws) {
  for (int i = 0; i < draws; ++i) state = (state * 16598013u + 12820163u) & 0xFFFFFF;
  return state;
}

// Whether text row `row` shows anything at all.
bool row_shows_something(int row) {
  for (int y = (row - 1) * 8; y < row * 8; ++y) {
    for (int pixel_x = 0; pixel_x < 640; ++pixel_x) {
      if (screen.pixel(pixel_x, y)) return true;
    }
  }
  return false;
}

// The printable characters that cells show from (row, first_column) on; '?' for a cell
// that shows none.
std::string text_at(int row, int first_column, int length) {
  std::string text;
  for (int column = first_column; column < first_column + length; ++column) {
    char shown = '?';
    for (int ch = 32; ch < 127 && shown == '?'; ++ch) {
      bool same = true;
      for (int i = 0; i < 8 && same; ++i) {
        int index = ((row - 1) * 8 + i) * 80 + column - 1;
        same = screen.video.pixel_byte(index) == platform::font_glyphs[ch][i];
      }
      if (same) shown = static_cast<char>(ch);
    }
    text += shown;
  }
  return text;
}

// A run-time error ends the process through _exit, with no word of the test that it ended:
// here it ends it with status 1, naming the error.
void fail_on_report(std::string_view text) {
  if (text == "\r\n") return;  // the line end before the message
  std::fprintf(stderr, "\nA run-time error ended the test: %.*s\n", static_cast<int>(text.size()),
               text.data());
  std::_Exit(1);
}

// A phase on a Screen freshly in mode 2, drawn there even when the test's standard output
// is not a terminal, under the program's floating-point settings.
class RunPhase : public testing_support::ProgramSettingsFixture {
 protected:
  void SetUp() override {
    ProgramSettingsFixture::SetUp();
    testing_support::enter_drawn_screen();
    set_console_writer(fail_on_report);
    random_state = initial_state;
  }
  void TearDown() override {
    reset_screen();
    x = 0;
    line_count = 0;
    ProgramSettingsFixture::TearDown();
  }
};

// 50,000 passes, three random terms each; the phase ends right after a return to row 5,
// the ten lines of its last group (x = 49991 to 50000) in rows 5 to 14 and nothing below.
TEST_F(RunPhase, PhaseThreeRunsFiftyThousandPassesInGroupsOfTen) {
  run_phase(3);
  EXPECT_EQ(x, 50001.0f);
  EXPECT_EQ(line_count, 0.0f);
  EXPECT_EQ(screen.cursor_row, 5);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(random_state, state_after(initial_state, 3 * 50000));
  for (int row = 1; row <= 4; ++row) EXPECT_FALSE(row_shows_something(row)) << row;
  // value_a = 2x + r from column 1, value_b = x + r from 29, value_c = x squared + r from 57.
  EXPECT_EQ(text_at(5, 1, 7), " 99982.");
  EXPECT_EQ(text_at(5, 29, 7), " 49991.");
  EXPECT_EQ(text_at(5, 57, 12), " 2499100081.");
  EXPECT_EQ(text_at(14, 1, 8), " 100000.");
  EXPECT_EQ(text_at(14, 29, 7), " 50000.");
  EXPECT_EQ(text_at(14, 57, 12), " 2500000000.");
  for (int row = 15; row <= 25; ++row) EXPECT_FALSE(row_shows_something(row)) << row;
}

// Phase 2 prints lines of two rows for most x from 231 to 708 (a 24-character exp x, whose
// closing blank goes onto a row of its own), so its groups of five reach further down; from
// x = 709 on, value_c is x squared, the lines take one row, the groups rows 5 to 9, and the
// rows below keep what the last groups that reached them left there.
TEST_F(RunPhase, PhaseTwoLeavesTheRowsOfItsTwoRowLinesStanding) {
  run_phase(2);
  EXPECT_EQ(x, 50001.0f);
  EXPECT_EQ(screen.cursor_row, 5);
  EXPECT_EQ(random_state, state_after(initial_state, 2 * 50000));
  EXPECT_EQ(text_at(9, 57, 12), " 2500000000 ");  // the last line: 50000 squared
  for (int row = 10; row <= 13; ++row) EXPECT_TRUE(row_shows_something(row)) << row;
  EXPECT_EQ(text_at(11, 57, 8), " 502681 ");  // x = 709 and 710, the group from x = 706
  EXPECT_EQ(text_at(12, 57, 8), " 504100 ");
  EXPECT_EQ(text_at(10, 75, 5), "D+305");  // an exp line of that group
  for (int row = 14; row <= 25; ++row) EXPECT_FALSE(row_shows_something(row)) << row;
}

struct ElapsedCase {
  double start;
  double end;
  double elapsed;
};

// The clock counts the seconds since midnight in single precision: both readings and their
// difference are exact in double, and a run across midnight gets the lost day back.
TEST(ElapsedBetween, IsTheDifferenceWithTheDayBackAcrossMidnight) {
  // clang-format off
  const ElapsedCase cases[] = {
      {100,           141.25,        41.25},
      {49530.55078125, 49530.55078125, 0},
      {86399.5,       .75,           1.25},
      {86399.9921875, 0,             .0078125},     // the last reading of a day, then midnight
      {0,             86399.9921875, 86399.9921875},
  };
  // clang-format on
  for (const ElapsedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
    EXPECT_EQ(elapsed_between(c.start, c.end), c.elapsed);
  }
}

}  // namespace
}  // namespace quillmere
