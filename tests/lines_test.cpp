/*
 * Checks line and box drawing on the 640x200 surface by setting the two points, calling draw_line
 * and reading the pixels and the graphics cursor back from the global screen. Expected pixels come
 * from lists written out by hand, from a formula for a single line, or from a byte model of the
 * surface that is changed pixel by pixel beside the real one. The screen and line_state outlive a
 * test, so the fixture resets both before each test, and tests with many cases blank the screen
 * again between cases where old pixels would confuse the result. Errors that end the process are
 * provoked in child processes, each with its own console writer.
 */
#include "display/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/screen.h"
#include "runtime/errors.h"

namespace quillmere {
namespace {

using platform::VideoMemory;

constexpr int width = VideoMemory::width;
constexpr int height = VideoMemory::height;
constexpr int pixel_bytes = height * VideoMemory::bytes_per_row;

struct Pt {
  int x;
  int y;
  // Orders points by x and then by y, so a PixelSet runs down one column after another. The
  // expected texts below are written in that order, and the first and last elements of a filled
  // rectangle are its top left and bottom right corners.
  auto operator<=>(const Pt&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a point in a failure
// message; without it a Pt would be shown as raw bytes.
void PrintTo(const Pt& p, std::ostream* out) {
  *out << "(" << p.x << "," << p.y << ")";
}

using PixelSet = std::set<Pt>;

// Each point is followed by a blank, the last one too, so a text compared with the result must end
// in a blank: one pixel gives "(17,33) ". An empty set gives an empty text.
std::string describe(const PixelSet& pixels) {
  std::string text;
  for (Pt p : pixels) text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ") ";
  return text;
}

PixelSet set_pixels() {
  PixelSet pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (screen.pixel(x, y) != 0) pixels.insert({x, y});
    }
  }
  return pixels;
}

// Gives both points anew, so nothing left in line_state by an earlier drawing plays a part.
// Coordinates are narrowed to 16 bits and must lie in -32768 to 32767. The default style, -1, has
// all 16 bits set and so draws every pixel.
void draw(LineKind kind, Pt start, Pt end, std::int16_t colour = 1, std::int16_t style = -1) {
  set_line_start(static_cast<std::int16_t>(start.x), static_cast<std::int16_t>(start.y));
  set_line_end(static_cast<std::int16_t>(end.x), static_cast<std::int16_t>(end.y));
  draw_line(colour, style, static_cast<std::int16_t>(kind));
}

void fill_surface(std::uint8_t value) {
  for (int i = 0; i < pixel_bytes; ++i) screen.video.set_pixel_byte(i, value);
}

// Callers pass the end point as it was given, not as it was clipped: the cursor goes there even
// when that point is off the surface or no pixel was drawn.
void expect_cursor_at(Pt p) {
  EXPECT_EQ(screen.graphics_cursor.x, p.x);
  EXPECT_EQ(screen.graphics_cursor.y, p.y);
}

// ---- A plain per-pixel model of the drawing, for lines inside the surface -------------

// Pixel k of a line from its end with the smaller x (the start when both x are equal):
// (xs + k, ys + sy floor((4ka + 3dx) / 4dx)) when a < dx, else
// (xs + floor((4k dx + 3a) / 4a), ys + sy k).
std::vector<Pt> line_pixels(Pt start, Pt end) {
  // Only a strictly smaller x swaps the points. A column keeps its given direction, which decides
  // the pixel that gets the first bit of the style.
  if (end.x < start.x) std::swap(start, end);
  const int dx = end.x - start.x;
  const int a = std::abs(end.y - start.y);
  const int sy = end.y < start.y ? -1 : 1;
  std::vector<Pt> pixels;
  if (a < dx) {
    for (int k = 0; k <= dx; ++k) {
      // Adding three quarters before the division moves the line on once it is a quarter of the
      // way to the next row. For (0,0) to (6,1) the quotient is (4k + 18) / 24: 22 / 24 gives 0 at
      // k = 1, and 26 / 24 gives 1 at k = 2. The dividend is never negative, so integer division
      // is the floor; the sign is applied afterwards.
      pixels.push_back({start.x + k, start.y + sy * ((4 * k * a + 3 * dx) / (4 * dx))});
    }
  } else if (a == 0) {
    // Reached only when both differences are 0, since a row with dx above 0 took the branch
    // before. The steep branch would divide by zero here.
    pixels.push_back(start);
  } else {
    for (int k = 0; k <= a; ++k) {
      // The same rule with the axes exchanged: for (0,0) to (1,4) it is (4k + 12) / 16, which is 0
      // at k = 0 and 1 from k = 1 on. An exact diagonal also comes here, and its added three
      // quarters never reach a whole column.
      pixels.push_back({start.x + (4 * k * dx + 3 * a) / (4 * a), start.y + sy * k});
    }
  }
  return pixels;
}

// Loses the order of the pixels, so it suits solid lines only; a styled line needs the sequence
// that line_pixels returns.
PixelSet line_pixel_set(Pt start, Pt end) {
  std::vector<Pt> pixels = line_pixels(start, end);
  return {pixels.begin(), pixels.end()};
}

// The surface as bytes in the screen's own layout, changed one pixel at a time.
struct PixelModel {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(pixel_bytes);

  // Takes a copy, so later drawing on the screen leaves the model alone. Take it after the
  // background is filled and before the first drawing to be checked.
  static PixelModel of_screen() {
    PixelModel model;
    for (int i = 0; i < pixel_bytes; ++i) model.bytes[i] = screen.video.pixel_byte(i);
    return model;
  }

  // The leftmost pixel of a byte is its highest bit: x = 10 lies in byte 1 of its row and is
  // reached by a shift of 7 - 2 = 5.
  int get(Pt p) const { return (bytes[byte_of(p)] >> (7 - p.x % 8)) & 1; }
  void set(Pt p, int v) {
    auto bit = static_cast<std::uint8_t>(0x80u >> (p.x % 8));
    bytes[byte_of(p)] =
        static_cast<std::uint8_t>(v ? bytes[byte_of(p)] | bit : bytes[byte_of(p)] & ~bit);
  }

  // The pattern is passed by reference and turns by one bit for every pixel, drawn or skipped, so
  // the next line carries on where this one stopped. After 16 pixels it is back at its first bit.
  void line(Pt start, Pt end, int v, std::uint16_t& pattern) {
    for (Pt p : line_pixels(start, end)) {
      if (pattern & 0x8000u) set(p, v);
      pattern = std::rotl(pattern, 1);
    }
  }

  // Takes the pattern by value, so the caller's copy stays as it was while the four lines share
  // and advance this one. Their order and directions fix which bit each pixel gets; changing
  // either changes every styled outline. Corners are visited twice, and a 0 bit on the second
  // visit leaves a pixel set by the first.
  void box_outline(Pt p, Pt q, int v, std::uint16_t pattern) {
    line({p.x, q.y}, {q.x, q.y}, v, pattern);
    line({p.x, p.y}, {q.x, p.y}, v, pattern);
    line({q.x, p.y}, {q.x, q.y}, v, pattern);
    line({p.x, p.y}, {p.x, q.y}, v, pattern);
  }

  void filled_box(Pt p, Pt q, int v) {
    // Both bounds are inclusive and the corners may come in either order, so equal corners still
    // fill one pixel.
    for (int y = std::min(p.y, q.y); y <= std::max(p.y, q.y); ++y) {
      for (int x = std::min(p.x, q.x); x <= std::max(p.x, q.x); ++x) set({x, y}, v);
    }
  }

  // The first pixel where the screen differs, or nothing.
  std::string difference_from_screen() const {
    for (int i = 0; i < pixel_bytes; ++i) {
      if (screen.video.pixel_byte(i) == bytes[i]) continue;
      // The loop needs no bound: the bytes differ, so one of their eight pixels must. The first x
      // is the byte's place in its row times 8; with 80 bytes to a row, byte 83 starts at x = 24
      // of row 1.
      for (int x = i % VideoMemory::bytes_per_row * 8;; ++x) {
        Pt p{x, i / VideoMemory::bytes_per_row};
        if (screen.pixel(p.x, p.y) != get(p)) {
          return "pixel (" + std::to_string(p.x) + "," + std::to_string(p.y) + ") should be " +
                 std::to_string(get(p));
        }
      }
    }
    return "";
  }

 private:
  static int byte_of(Pt p) { return p.y * VideoMemory::bytes_per_row + p.x / 8; }
};

// Points whose crossing needs a division that would leave 16 bits: the first division for
// a steep line that barely leaves x_min, the second for a long line with a large remainder.
struct FarOutLine {
  Pt start;
  Pt end;
};
// Used in two ways: as a line each entry must end in Overflow, while as the corners of a box it
// must draw normally.
constexpr FarOutLine far_out_lines[] = {{{-1, -20000}, {0, 20000}}, {{-30000, 0}, {30000, 29999}}};

// A run-time error ends the process at once, with no word of the test that it ended. While
// a drawing test runs, the report's message fails the test program instead, naming the
// error; a death test installs its own writer in the child.
void fail_on_report(std::string_view text) {
  if (text.find_first_not_of("\r\n") == std::string_view::npos) return;  // the line end before
  std::fprintf(stderr, "\nA run-time error in a drawing that expected none: %.*s\n",
               static_cast<int>(text.size()), text.data());
  // Ends the whole test program, so no later test runs. Returning would let the reporting code end
  // the process itself, without the message above.
  std::_Exit(1);
}

// The 640x200 mode, all pixels 0, graphics_cursor (320, 100).
void start_drawing() {
  // The writer is installed last, and a death test replaces it inside its child after this has
  // run. line_state is not touched here: a test that calls this between cases relies on draw
  // giving both points each time.
  reset_screen();
  set_screen_mode(2);
  set_console_writer(fail_on_report);
}

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_drawing();
    // Clears points and style that an earlier test may have set without drawing; a start left over
    // would be taken in place of the cursor.
    line_state = {};
  }
};

// ---- Stepping -------------------------------------------------------------------------

class LineStepping : public DrawingTest {};

struct SteppingCase {
  const char* what;
  Pt start;
  Pt end;
  PixelSet expected;
};

// The expected pixels are written out by hand, so they also vouch for the rule in line_pixels. In
// "shallow", x = 1 is exactly a quarter of the way down and already moves to row 1. A line given
// backwards must set the same pixels as the line given forwards.
TEST_F(LineStepping, MovesOnOnceTheLineIsAQuarterOfTheWayToTheNextRowOrColumn) {
  const SteppingCase cases[] = {
      {"shallow", {0, 0}, {4, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"shallow, given backwards", {4, 1}, {0, 0}, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"shallower", {0, 0}, {6, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
      {"shallower, given backwards",
       {6, 1},
       {0, 0},
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
      {"rising", {0, 4}, {4, 3}, {{0, 4}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}},
      {"steep", {0, 0}, {1, 4}, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {"steep, given backwards", {1, 4}, {0, 0}, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {"steep and rising", {0, 4}, {1, 0}, {{0, 4}, {1, 3}, {1, 2}, {1, 1}, {1, 0}}},
      {"diagonal", {2, 2}, {5, 5}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {"column", {3, 8}, {3, 5}, {{3, 5}, {3, 6}, {3, 7}, {3, 8}}},
      {"row", {637, 199}, {639, 199}, {{637, 199}, {638, 199}, {639, 199}}},
      {"one point", {10, 10}, {10, 10}, {{10, 10}}},
  };
  for (const SteppingCase& c : cases) {
    SCOPED_TRACE(c.what);
    start_drawing();
    draw(LineKind::line, c.start, c.end);
    // Compared as text so that a failure shows both lists of points side by side.
    EXPECT_EQ(describe(set_pixels()), describe(c.expected));
    expect_cursor_at(c.end);
  }
}

TEST_F(LineStepping, EqualPointsSetOnePixelForEveryKind) {
  for (LineKind kind : {LineKind::line, LineKind::box_outline, LineKind::filled_box}) {
    SCOPED_TRACE(static_cast<int>(kind));
    start_drawing();
    draw(kind, {17, 33}, {17, 33});
    EXPECT_EQ(describe(set_pixels()), "(17,33) ");
  }
}

// ---- Style ----------------------------------------------------------------------------

class LineStyle : public DrawingTest {};

TEST_F(LineStyle, SolidSetsEveryPixelAndZeroNoneButTheCursorStillMoves) {
  draw(LineKind::line, {5, 7}, {40, 19}, 1, -1);
  EXPECT_EQ(set_pixels(), line_pixel_set({5, 7}, {40, 19}));

  start_drawing();
  draw(LineKind::line, {5, 7}, {40, 19}, 1, 0);
  // Style 0 still counts as a completed drawing: nothing is set, yet the cursor ends on (40,19) as
  // for a solid line.
  EXPECT_TRUE(set_pixels().empty());
  expect_cursor_at({40, 19});
}

TEST_F(LineStyle, BitFifteenBelongsToTheFirstPixelAndThePatternRepeatsEvery16) {
  // 0xF001 has bits 15 to 12 and bit 0 set, which are pattern positions 0 to 3 and 15. Over 40
  // pixels that gives 0-3, 15-19 and 31-35; the next set position, 47, lies past the end.
  draw(LineKind::line, {0, 3}, {39, 3}, 1, static_cast<std::int16_t>(0xF001));
  EXPECT_EQ(describe(set_pixels()),
            "(0,3) (1,3) (2,3) (3,3) (15,3) (16,3) (17,3) (18,3) (19,3) (31,3) (32,3) (33,3) "
            "(34,3) (35,3) ");
}

TEST_F(LineStyle, ALineRunsFromItsEndWithTheSmallerX) {
  // With only bit 15 set, and fewer than 16 pixels to draw, the one pixel that appears is the one
  // the line began with: (0,0), although it was given as the end.
  draw(LineKind::line, {9, 2}, {0, 0}, 1, static_cast<std::int16_t>(0x8000));
  EXPECT_EQ(describe(set_pixels()), "(0,0) ");
}

// A column runs from start to end, unless clipping moved its end: then from there. The
// style draws every 16th pixel from the first.
TEST_F(LineStyle, AColumnRunsFromItsStartOrFromItsClippedEnd) {
  struct Case {
    Pt start;
    Pt end;
    Pt first_pixel;
  };
  // When both points are outside, the second one's clipped place comes first: (5,-50) to (5,300)
  // begins at y = 199 and then sets 183, 167 and so on up to y = 7.
  const Case cases[] = {
      {{5, 0}, {5, 9}, {5, 0}},       {{5, 9}, {5, 0}, {5, 9}},     {{5, 0}, {5, 300}, {5, 199}},
      {{5, 300}, {5, 0}, {5, 199}},   {{5, 10}, {5, -50}, {5, 0}},  {{5, -50}, {5, 10}, {5, 0}},
      {{5, -50}, {5, 300}, {5, 199}}, {{5, 300}, {5, -50}, {5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe({c.start, c.end}));
    start_drawing();
    draw(LineKind::line, c.start, c.end, 1, static_cast<std::int16_t>(0x8000));
    const int y_top = std::max(std::min(c.start.y, c.end.y), 0);
    const int y_bottom = std::min(std::max(c.start.y, c.end.y), height - 1);
    // Walks away from the first pixel towards the other visible end, in steps of the style's 16
    // positions. If the first pixel is not the top of the visible part it must be the bottom.
    const int step = c.first_pixel.y == y_top ? 16 : -16;
    PixelSet expected;
    for (int y = c.first_pixel.y; y >= y_top && y <= y_bottom; y += step) expected.insert({5, y});
    EXPECT_EQ(describe(set_pixels()), describe(expected));
  }
}

// The outline of (0,0)-(3,2) walks 14 pattern positions: the row of the end point (0-3),
// the row of the start point (4-7), the end's column downwards (8-10), the start's (11-13).
TEST_F(LineStyle, ThePatternCarriesOnFromOneEdgeOfABoxOutlineToTheNext) {
  struct Case {
    int position;
    PixelSet expected;
  };
  // Each corner belongs to two edges and so has two positions: (3,0) ends the second row at 7 and
  // begins the end's column at 8. Positions 14 and 15 are never reached, so a style with only one
  // of those bits draws nothing.
  const Case cases[] = {
      {0, {{0, 2}}},  {3, {{3, 2}}},  {4, {{0, 0}}},  {7, {{3, 0}}},  {8, {{3, 0}}}, {9, {{3, 1}}},
      {10, {{3, 2}}}, {11, {{0, 0}}}, {12, {{0, 1}}}, {13, {{0, 2}}}, {14, {}},      {15, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    start_drawing();
    draw(LineKind::box_outline, {0, 0}, {3, 2}, 1,
         static_cast<std::int16_t>(0x8000u >> c.position));
    EXPECT_EQ(describe(set_pixels()), describe(c.expected));
  }
}

TEST_F(LineStyle, AFilledBoxIgnoresTheStyle) {
  // Style 0 would leave a line or an outline empty; the filled box must still appear whole.
  draw(LineKind::filled_box, {2, 2}, {4, 3}, 1, 0);
  EXPECT_EQ(set_pixels(), PixelSet({{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}}));
}

TEST_F(LineStyle, IsSolidAgainAfterEveryDrawing) {
  for (LineKind kind : {LineKind::line, LineKind::box_outline, LineKind::filled_box}) {
    // Nothing is cleared between the kinds, as only the style left in line_state matters: a
    // pattern that stayed there would leak into the next drawing.
    draw(kind, {1, 1}, {30, 20}, 1, 0x1234);
    EXPECT_EQ(line_state.line_style, solid_style);
  }
}

// ---- Colour ---------------------------------------------------------------------------

class LineColour : public DrawingTest {};

TEST_F(LineColour, TheLow8BitsSelectThePixelValueAndMinusOneTheForeground) {
  struct Case {
    std::int16_t colour;
    int value;
  };
  // Only whether the low byte is zero counts: 256, 512 and -256 (0xFF00) all have a zero low byte
  // and clear, while -2 (0xFFFE) sets. -1 is the exception that takes the foreground, here 1.
  const Case cases[] = {{1, 1},   {2, 1},   {255, 1}, {256, 0},  {0, 0},
                        {257, 1}, {512, 0}, {-2, 1},  {-256, 0}, {-1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    // Run over both backgrounds so that a drawing that changes nothing cannot pass: it would leave
    // the wrong value on one of them.
    for (std::uint8_t background : {0x00, 0xFF}) {
      fill_surface(background);
      for (LineKind kind : {LineKind::line, LineKind::box_outline, LineKind::filled_box}) {
        draw(kind, {8, 4}, {30, 9}, c.colour);
      }
      EXPECT_EQ(screen.pixel(8, 4), c.value);
      EXPECT_EQ(screen.pixel(30, 9), c.value);
      EXPECT_EQ(screen.pixel(20, 6), c.value);  // inside the filled box
    }
  }
}

TEST_F(LineColour, MinusOneFollowsTheForeground) {
  // The surface starts all ones so that a pixel drawn with foreground 0 can be told from one not
  // drawn.
  fill_surface(0xFF);
  screen.foreground = 0;
  draw(LineKind::line, {3, 3}, {3, 3}, -1);
  EXPECT_EQ(screen.pixel(3, 3), 0);
  screen.foreground = 1;
}

// ---- Points and the graphics cursor ---------------------------------------------------

class LinePoints : public DrawingTest {};

TEST_F(LinePoints, ARelativeEndIsAnOffsetFromTheStart) {
  set_line_start(10, 10);
  set_line_end_relative(5, -3);
  draw_line(1, -1, 0);
  EXPECT_EQ(set_pixels(), line_pixel_set({10, 10}, {15, 7}));
  expect_cursor_at({15, 7});
}

TEST_F(LinePoints, ARelativeStartIsAnOffsetFromTheCursor) {
  set_line_start_relative(-20, 1);  // the cursor is (320, 100) after the mode switch
  // Relative to the start just given, (300,101), so the end is (310,101); measured from the cursor
  // it would have been (330,100).
  set_line_end_relative(10, 0);
  draw_line(1, -1, 0);
  EXPECT_EQ(set_pixels(), line_pixel_set({300, 101}, {310, 101}));
  expect_cursor_at({310, 101});
}

TEST_F(LinePoints, AStartNotGivenIsTheCursor) {
  set_line_end(330, 90);
  draw_line(1, -1, 0);
  EXPECT_EQ(set_pixels(), line_pixel_set({320, 100}, {330, 90}));
  // The second line gives no start either and must begin where the first ended, at (330,90). The
  // first line's pixels are still there, so only the new end is looked for.
  set_line_end(340, 90);
  draw_line(1, -1, 0);
  EXPECT_TRUE(set_pixels().contains({340, 90}));
  expect_cursor_at({340, 90});
}

TEST_F(LinePoints, BothSlotsAreEmptyAfterDrawing) {
  set_line_start(1, 2);
  set_line_end_relative(3, 4);
  draw_line(1, -1, 1);
  // A slot that kept its point would be used by the next draw_line, which could then no longer
  // start from the cursor.
  EXPECT_EQ(line_state.start.state, PointState::not_given);
  EXPECT_EQ(line_state.end.state, PointState::not_given);
  expect_cursor_at({4, 6});
}

// ---- Clipping -------------------------------------------------------------------------

class LineClipping : public DrawingTest {};

// The crossing with a boundary is rounded to the nearest pixel, halves away from zero, and
// the line is then stepped from there as if it had been given so.
TEST_F(LineClipping, StepsTheLineFromWhereItCrossesTheViewport) {
  struct Case {
    const char* what;
    Pt start;
    Pt end;
    // The line that should appear, as if these two points had been given. The cursor is still
    // checked against the unclipped end.
    Pt clipped_start;
    Pt clipped_end;
  };
  // The rounding applies to the offset from the point being moved, not to the crossing itself. In
  // "y_max" the end (10,210) moves up 11 of 20 rows, so x changes by -5.5, rounded to -6, giving
  // 4; measured from the start, 4.5 would have given 5. Boundaries are taken in turn, each working
  // from the points the one before left, so their order shows in the pixels.
  const Case cases[] = {
      {"x_min, falling: 2.5 rounds up", {-10, 0}, {10, 5}, {0, 3}, {10, 5}},
      {"x_min, rising: -2.5 rounds down", {-10, 5}, {10, 0}, {0, 2}, {10, 0}},
      {"x_min, the end outside", {10, 5}, {-10, 0}, {10, 5}, {0, 3}},
      {"x_max", {630, 0}, {650, 5}, {630, 0}, {639, 2}},
      {"y_min", {0, -10}, {5, 10}, {3, 0}, {5, 10}},
      {"y_max", {0, 190}, {10, 210}, {0, 190}, {4, 199}},
      {"x_min then nothing left", {-10, -10}, {10, 10}, {0, 0}, {10, 10}},
      {"x_min, then y_max: -36.7 rounds to -37", {-100, 150}, {100, 210}, {0, 180}, {63, 199}},
      {"x_min before y_min: y_min first would give (1,0)", {-5, -3}, {20, 10}, {0, 0}, {20, 10}},
      {"first division 14 bits longer than its divisor: no Overflow yet",
       {-1, -16284},
       {1, 16484},
       {0, 100},
       {0, 199}},
      {"second division 14 bits longer than its divisor: no Overflow yet",
       {-15056, 7364},
       {397, -148},
       {0, 45},
       {93, 0}},
      {"both ends, differences beyond 16 bits",
       {-32768, -32768},
       {32767, 32767},
       {0, 0},
       {199, 199}},
      {"a long row", {-20000, 100}, {20000, 100}, {0, 100}, {639, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_drawing();
    draw(LineKind::line, c.start, c.end);
    EXPECT_EQ(describe(set_pixels()), describe(line_pixel_set(c.clipped_start, c.clipped_end)));
    expect_cursor_at(c.end);
  }
}

TEST_F(LineClipping, DrawsNothingForALineThatMissesTheViewport) {
  struct Case {
    const char* what;
    Pt start;
    Pt end;
  };
  // The first two have both points beyond the same side. The corner cases need the crossing worked
  // out: (-10,5) to (5,-10) passes x = 0 at y = -5, still above the surface, though the rectangle
  // around the line overlaps it.
  const Case cases[] = {
      {"both left", {-10, -5}, {-1, 50}},
      {"both below", {0, 200}, {639, 32767}},
      {"past the corner", {-10, 5}, {5, -10}},
      {"past the far corner", {630, 210}, {650, 190}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_drawing();
    draw(LineKind::line, c.start, c.end);
    EXPECT_TRUE(set_pixels().empty()) << describe(set_pixels());
    expect_cursor_at(c.end);
  }
}

// ---- Boxes ----------------------------------------------------------------------------

class BoxDrawing : public DrawingTest {};

TEST_F(BoxDrawing, AFilledBoxFillsOnlyItsOverlapWithTheViewport) {
  struct Case {
    const char* what;
    Pt start;
    Pt end;
    int expected_count;
    Pt expected_top_left;
    Pt expected_bottom_right;
  };
  const Case cases[] = {
      {"inside", {10, 20}, {3, 5}, 8 * 16, {3, 5}, {10, 20}},
      {"over the top left", {-10, -10}, {5, 5}, 36, {0, 0}, {5, 5}},
      {"over the bottom right", {700, 250}, {630, 190}, 100, {630, 190}, {639, 199}},
      {"over everything", {-32768, -32768}, {32767, 32767}, width * height, {0, 0}, {639, 199}},
      {"left of it", {-10, 0}, {-1, 50}, 0, {}, {}},
      {"right of it", {640, 0}, {700, 50}, 0, {}, {}},
      {"above it", {0, -50}, {639, -1}, 0, {}, {}},
      {"below it", {0, 200}, {10, 300}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_drawing();
    draw(LineKind::filled_box, c.start, c.end);
    PixelSet pixels = set_pixels();
    // Must stop the test when it fails, since begin and rbegin of an empty set may not be read.
    // The count and the two corners together check the rectangle: the bottom right case is x 630
    // to 639 by y 190 to 199, 100 pixels.
    ASSERT_EQ(static_cast<int>(pixels.size()), c.expected_count);
    if (c.expected_count > 0) {
      EXPECT_EQ(*pixels.begin(), c.expected_top_left);
      EXPECT_EQ(*pixels.rbegin(), c.expected_bottom_right);
    }
    expect_cursor_at(c.end);
  }
}

TEST_F(BoxDrawing, AnOutlineClipsEachEdgeOnItsOwn) {
  draw(LineKind::box_outline, {-10, -10}, {5, 5});
  // The top row and the left column lie at -10 and vanish; only the visible parts of the bottom
  // row and the right column remain. Clipping the box as a whole would wrongly add edges along x =
  // 0 and y = 0.
  PixelSet expected = line_pixel_set({0, 5}, {5, 5});
  expected.merge(line_pixel_set({5, 0}, {5, 5}));
  EXPECT_EQ(describe(set_pixels()), describe(expected));
  expect_cursor_at({5, 5});
}

TEST_F(BoxDrawing, AnOutlineOnOneRowIsThatRow) {
  draw(LineKind::box_outline, {300, 7}, {12, 7});
  EXPECT_EQ(set_pixels(), line_pixel_set({12, 7}, {300, 7}));
}

// The edges of a box are rows and columns, whose crossings have no slope to divide, and a
// filled box is clamped: the points that overflow a line draw boxes.
TEST_F(BoxDrawing, BoxesBetweenFarOutPointsNeverOverflow) {
  struct Case {
    FarOutLine corners;
    PixelSet outline;
    int filled_columns;
  };
  const Case cases[] = {
      {far_out_lines[0], line_pixel_set({0, 0}, {0, height - 1}), 1},     // the column x = 0
      {far_out_lines[1], line_pixel_set({0, 0}, {width - 1, 0}), width},  // the row y = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe({c.corners.start, c.corners.end}));
    start_drawing();
    draw(LineKind::box_outline, c.corners.start, c.corners.end);
    EXPECT_EQ(set_pixels(), c.outline);
    // Drawn over the outline without clearing first. The outline lies inside the filled area, so
    // the count is still that of the filled box alone.
    draw(LineKind::filled_box, c.corners.start, c.corners.end);
    EXPECT_EQ(static_cast<int>(set_pixels().size()), c.filled_columns * height);
  }
}

// The three drawings of the benchmark run, from a screen full of other pixels.
TEST_F(BoxDrawing, TheRunsRuleClearAndFrameGiveExactlyTheirPixels) {
  std::mt19937 random(25);
  // A random background shows pixels changed outside the shapes as well as pixels missed within
  // them; the fixed seed gives the same background on every run.
  for (int i = 0; i < pixel_bytes; ++i)
    screen.video.set_pixel_byte(i, static_cast<std::uint8_t>(random()));
  PixelModel expected = PixelModel::of_screen();

  // The style the run draws with, solid_style: every pixel of the rule and the frame.
  draw(LineKind::box_outline, {0, 25}, {639, 25}, 1, solid_style);
  for (int x = 0; x < width; ++x) expected.set({x, 25}, 1);
  EXPECT_EQ(expected.difference_from_screen(), "");
  expect_cursor_at({639, 25});

  // Colour 0 clears, and row 25 is included, so the rule just drawn goes too. Rows 0 to 24 must
  // keep their random pixels.
  draw(LineKind::filled_box, {0, 25}, {639, 199}, 0);
  expected.filled_box({0, 25}, {639, 199}, 0);
  EXPECT_EQ(expected.difference_from_screen(), "");
  expect_cursor_at({639, 199});

  draw(LineKind::box_outline, {0, 25}, {639, 199}, 1, solid_style);
  for (int x = 0; x < width; ++x) {
    expected.set({x, 25}, 1);
    expected.set({x, 199}, 1);
  }
  for (int y = 25; y <= 199; ++y) {
    expected.set({0, y}, 1);
    expected.set({639, y}, 1);
  }
  EXPECT_EQ(expected.difference_from_screen(), "");
  expect_cursor_at({639, 199});
}

// ---- The byte-wise paths against the per-pixel model ----------------------------------

class LineFastPaths : public DrawingTest {};

Pt random_point_near(std::mt19937& random, Pt from, int reach) {
  std::uniform_int_distribution<int> offset(-reach, reach);
  // Clamped to the surface because the model does no clipping and would index outside its bytes.
  return {std::clamp(from.x + offset(random), 0, width - 1),
          std::clamp(from.y + offset(random), 0, height - 1)};
}

// Spans, byte-collected rows and filled rows must set exactly the pixels that the plain
// stepping sets, wherever a line starts and ends within its bytes.
TEST_F(LineFastPaths, SetTheSamePixelsAsThePlainStepping) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> any_x(0, width - 1);
  std::uniform_int_distribution<int> any_y(0, height - 1);
  std::uniform_int_distribution<int> any_kind(0, 2);
  std::uniform_int_distribution<int> any_shape(0, 3);
  for (int i = 0; i < pixel_bytes; ++i)
    screen.video.set_pixel_byte(i, static_cast<std::uint8_t>(random()));
  PixelModel model = PixelModel::of_screen();

  // The screen is never cleared between trials, so each drawing meets whatever the earlier ones
  // left and the model must follow every one of them. After one difference the two would stay
  // apart, which is why the check below stops the test.
  for (int trial = 0; trial < 3000; ++trial) {
    Pt start{any_x(random), any_y(random)};
    Pt end{};
    // Rows, columns and short lines get a share each, since two random points would rarely give
    // them.
    switch (any_shape(random)) {
      case 0:
        end = {any_x(random), start.y};
        break;  // one row
      case 1:
        end = {start.x, any_y(random)};
        break;  // one column
      case 2:
        end = random_point_near(random, start, 20);
        break;  // short, any slope
      default:
        end = {any_x(random), any_y(random)};
        break;
    }
    const auto kind = static_cast<LineKind>(any_kind(random));
    const std::int16_t colour = random() % 2 == 0 ? -1 : static_cast<std::int16_t>(random() % 3);
    const auto style = random() % 2 == 0 ? solid_style : static_cast<std::int16_t>(random());
    // The colours drawn are -1, 0, 1 and 2; -1 means the foreground, which is 1 after
    // start_drawing, so only 0 clears.
    const int v = colour == 0 ? 0 : 1;

    draw(kind, start, end, colour, style);
    // Unsigned, because the model tests bit 15 and rotates the bits.
    std::uint16_t pattern = static_cast<std::uint16_t>(style);
    switch (kind) {
      case LineKind::line:
        model.line(start, end, v, pattern);
        break;
      case LineKind::box_outline:
        model.box_outline(start, end, v, pattern);
        break;
      case LineKind::filled_box:
        model.filled_box(start, end, v);
        break;
    }
    std::string difference = model.difference_from_screen();
    ASSERT_EQ(difference, "") << "trial " << trial << ": kind " << static_cast<int>(kind)
                              << " from (" << start.x << "," << start.y << ") to (" << end.x << ","
                              << end.y << ") colour " << colour << " style " << style;
  }
}

// ---- Failures -------------------------------------------------------------------------

void write_to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Shows where the graphics cursor stood when the report was written.
void write_to_stderr_with_cursor(std::string_view text) {
  // The cursor goes before every piece of text written, so a match of "[11,22]" directly before
  // the message shows where it stood when that piece came out.
  std::fprintf(stderr, "[%d,%d]", screen.graphics_cursor.x, screen.graphics_cursor.y);
  write_to_stderr(text);
}

class LineDeathTest : public DrawingTest {};

TEST_F(LineDeathTest, ClippingALineBetweenFarOutPointsIsAnOverflow) {
  for (const FarOutLine& c : far_out_lines) {
    SCOPED_TRACE(describe({c.start, c.end}));
    // The statement runs in a child process, so the writer set there does not replace the one that
    // guards the other tests.
    EXPECT_EXIT(
        {
          set_console_writer(write_to_stderr);
          draw(LineKind::line, c.start, c.end);
        },
        ::testing::ExitedWithCode(1), "Overflow");
  }
}

TEST_F(LineDeathTest, AKindOtherThanLineOrBoxIsAnIllegalFunctionCallWithTheCursorOnTheEnd) {
  // 256 has a zero low byte, and 0 draws a line, so this case shows that the whole 16-bit kind is
  // tested, unlike the colour. The start (1,2) plus the offset (10,20) puts the cursor on (11,22)
  // before the kind is refused.
  for (std::int16_t kind : {std::int16_t{3}, std::int16_t{-1}, std::int16_t{256}}) {
    SCOPED_TRACE(kind);
    EXPECT_EXIT(
        {
          set_console_writer(write_to_stderr_with_cursor);
          set_line_start(1, 2);
          set_line_end_relative(10, 20);
          draw_line(1, -1, kind);
        },
        ::testing::ExitedWithCode(1), "\\[11,22\\]Illegal function call");
  }
}

TEST_F(LineDeathTest, DrawingInTheTextModeIsAnIllegalFunctionCall) {
  struct Case {
    const char* what;
    // Holds a lambda without captures, called in the child once the text mode is back. The message
    // may come from setting a point or from draw_line; the test accepts either.
    void (*set_points)();
  };
  const Case cases[] = {
      {"absolute start", [] { set_line_start(1, 2); }},
      {"relative end", [] { set_line_end_relative(1, 2); }},
      {"no point given", [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          reset_screen();
          set_console_writer(write_to_stderr);
          c.set_points();
          draw_line(1, -1, 0);
        },
        ::testing::ExitedWithCode(1), "Illegal function call");
  }
}

}  // namespace
}  // namespace quillmere
