// The terminal back-end's pure parts: which character shows a cell (a glyph's own
// character, a thin line's box-drawing character, the nearest block element), that no
// control character ever reaches the terminal, the UTF-8 bytes, and the frames that send
// only the cells that changed.
#include "platform/display_internal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/process.h"
#include "platform/terminal/terminal_cells.h"
#include "platform/video.h"

namespace quillmere::platform {
namespace {

// A cell drawn as 8 strings of 8 characters, '#' a set pixel, top row first.
struct CellPicture {
  const char* rows[8];
};

void to_rows(const CellPicture& picture, CellRows& rows) {
  for (int y = 0; y < 8; ++y) {
    rows[y] = 0;
    for (int x = 0; x < 8; ++x) {
      if (picture.rows[y][x] == '#') rows[y] |= static_cast<std::uint8_t>(0x80 >> x);
    }
  }
}

std::string utf8(char32_t cp) {
  char bytes[utf8_max_length];
  return std::string(bytes, static_cast<std::size_t>(encode_utf8(cp, bytes)));
}

struct PixelCase {
  const char* name;
  CellPicture picture;
  char32_t expected;
};

void expect_pixel_characters(const std::vector<PixelCase>& cases) {
  for (const PixelCase& c : cases) {
    CellRows rows;
    to_rows(c.picture, rows);
    EXPECT_EQ(utf8(pixel_character(rows)), utf8(c.expected)) << c.name;
  }
}

// clang-format off
TEST(PixelCharacter, BlankAndFull) {
  expect_pixel_characters({
      {"blank", {{"........", "........", "........", "........",
                  "........", "........", "........", "........"}}, U' '},
      {"full", {{"########", "########", "########", "########",
                 "########", "########", "########", "########"}}, U'█'},
      // A single pixel is nearer to a blank cell than to any block.
      {"one pixel", {{"........", "........", "........", "...#....",
                      "........", "........", "........", "........"}}, U' '},
  });
}

// The benchmark's rule lies on pixel row 25, the second pixel row of text row 4; the final
// frame's edges lie on the first and last pixel rows and columns of their cells.
TEST(PixelCharacter, ThinLinesOfTheRuleAndTheFrame) {
  expect_pixel_characters({
      {"rule on pixel row 1", {{"........", "########", "........", "........",
                                "........", "........", "........", "........"}}, U'─'},
      {"bottom edge on pixel row 7", {{"........", "........", "........", "........",
                                       "........", "........", "........", "########"}}, U'─'},
      {"left edge", {{"#.......", "#.......", "#.......", "#.......",
                      "#.......", "#.......", "#.......", "#......."}}, U'│'},
      {"right edge", {{".......#", ".......#", ".......#", ".......#",
                       ".......#", ".......#", ".......#", ".......#"}}, U'│'},
      {"top-left corner", {{"........", "########", "#.......", "#.......",
                            "#.......", "#.......", "#.......", "#......."}}, U'┌'},
      {"top-right corner", {{"........", "########", ".......#", ".......#",
                             ".......#", ".......#", ".......#", ".......#"}}, U'┐'},
      {"bottom-left corner", {{"#.......", "#.......", "#.......", "#.......",
                               "#.......", "#.......", "#.......", "########"}}, U'└'},
      {"bottom-right corner", {{".......#", ".......#", ".......#", ".......#",
                                ".......#", ".......#", ".......#", "########"}}, U'┘'},
  });
}

TEST(PixelCharacter, TeesCrossesAndHalfLines) {
  expect_pixel_characters({
      {"tee right", {{"#.......", "#.......", "#.......", "########",
                      "#.......", "#.......", "#.......", "#......."}}, U'├'},
      {"tee left", {{".......#", ".......#", ".......#", "########",
                     ".......#", ".......#", ".......#", ".......#"}}, U'┤'},
      {"tee down", {{"########", "...#....", "...#....", "...#....",
                     "...#....", "...#....", "...#....", "...#...."}}, U'┬'},
      {"tee up", {{"...#....", "...#....", "...#....", "...#....",
                   "...#....", "...#....", "...#....", "########"}}, U'┴'},
      {"cross", {{"...#....", "...#....", "...#....", "########",
                  "...#....", "...#....", "...#....", "...#...."}}, U'┼'},
      {"line ending in the left half", {{"........", "........", "........", "###.....",
                                         "........", "........", "........", "........"}}, U'╴'},
      {"line starting in the right half", {{"........", "........", "........", "....####",
                                            "........", "........", "........", "........"}},
       U'╶'},
      {"line crossing the middle", {{"........", "........", "........", "..######",
                                     "........", "........", "........", "........"}}, U'─'},
      {"line ending in the upper half", {{"...#....", "...#....", "...#....", "........",
                                          "........", "........", "........", "........"}},
       U'╵'},
      {"line starting in the lower half", {{"........", "........", "........", "........",
                                            "...#....", "...#....", "...#....", "...#...."}},
       U'╷'},
      // A pattern of a dotted line style is still a line.
      {"dotted rule", {{"........", "#.#.#.#.", "........", "........",
                        "........", "........", "........", "........"}}, U'─'},
  });
}

TEST(PixelCharacter, Diagonals) {
  expect_pixel_characters({
      {"falling", {{"#.......", ".#......", "..#.....", "...#....",
                    "....#...", ".....#..", "......#.", ".......#"}}, U'╲'},
      {"rising", {{".......#", "......#.", ".....#..", "....#...",
                   "...#....", "..#.....", ".#......", "#......."}}, U'╱'},
      {"crossing", {{"#......#", ".#....#.", "..#..#..", "...##...",
                     "...##...", "..#..#..", ".#....#.", "#......#"}}, U'╳'},
      {"steep, two pixels a row", {{"##......", ".##.....", "..##....", "...##...",
                                    "....##..", ".....##.", "......##", ".......#"}}, U'╲'},
  });
}

// Anything that is not a thin line gets the block element with the fewest pixels wrong.
TEST(PixelCharacter, NearestBlockElement) {
  expect_pixel_characters({
      {"upper half", {{"########", "########", "########", "########",
                       "........", "........", "........", "........"}}, U'▀'},
      {"lower half", {{"........", "........", "........", "........",
                       "########", "########", "########", "########"}}, U'▄'},
      {"left half", {{"####....", "####....", "####....", "####....",
                      "####....", "####....", "####....", "####...."}}, U'▌'},
      {"right half", {{"....####", "....####", "....####", "....####",
                       "....####", "....####", "....####", "....####"}}, U'▐'},
      {"upper-left quadrant", {{"####....", "####....", "####....", "####....",
                                "........", "........", "........", "........"}}, U'▘'},
      {"lower-right quadrant", {{"........", "........", "........", "........",
                                 "....####", "....####", "....####", "....####"}}, U'▗'},
      {"three quadrants", {{"####....", "####....", "####....", "####....",
                            "########", "########", "########", "########"}}, U'▙'},
      {"opposite quadrants", {{"####....", "####....", "####....", "####....",
                               "....####", "....####", "....####", "....####"}}, U'▚'},
      {"two rows at the top", {{"########", "########", "........", "........",
                                "........", "........", "........", "........"}}, U'▔'},
      {"two rows at the bottom", {{"........", "........", "........", "........",
                                   "........", "........", "########", "########"}}, U'▂'},
      {"two columns at the left", {{"##......", "##......", "##......", "##......",
                                    "##......", "##......", "##......", "##......"}}, U'▎'},
      {"filled but one pixel", {{"########", "########", "########", "###.####",
                                 "########", "########", "########", "########"}}, U'█'},
      // A glyph-like shape with no glyph of its own: the quadrants it mostly fills.
      {"mostly upper-left", {{"#####...", "#####...", "####....", "###.....",
                              "........", "........", "........", "........"}}, U'▘'},
  });
}
// clang-format on

// A small font for matching: byte 'A' and byte 'B' share one glyph, byte 1 has a glyph whose
// character is a control character, byte 2 one that is a right-to-left override, byte 3
// a box whose character is the ordinary '#', and every other byte is blank with character 0
// (as in an unfinished font).
class TestFont {
 public:
  TestFont() {
    for (int b = 0; b < 256; ++b) {
      for (int y = 0; y < 8; ++y) glyphs_[b][y] = 0;
      codepoints_[b] = 0;
    }
    set('A', a_glyph, U'A');
    set('B', a_glyph, U'Б');
    set(1, a_glyph, U'\u0007');
    set(2, a_glyph, U'\u202E');
    set(3, box_glyph, U'#');
    codepoints_[0x20] = U' ';
  }
  FontView view() const { return FontView{glyphs_, codepoints_}; }
  const std::uint8_t* glyph(int b) const { return glyphs_[b]; }

  static constexpr std::uint8_t a_glyph[8] = {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00};
  static constexpr std::uint8_t box_glyph[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};

 private:
  void set(int b, const std::uint8_t (&glyph)[8], char32_t cp) {
    for (int y = 0; y < 8; ++y) glyphs_[b][y] = glyph[y];
    codepoints_[b] = cp;
  }
  std::uint8_t glyphs_[256][8];
  char32_t codepoints_[256];
};

TEST(CellCharacter, AGlyphCellShowsTheCharacterOfTheByteDrawn) {
  TestFont font;
  CellRows rows;
  for (int y = 0; y < 8; ++y) rows[y] = TestFont::a_glyph[y];
  EXPECT_EQ(utf8(cell_character(rows, 'A', font.view())), "A");
  // The same pixels drawn as byte 'B' show B's own character: the byte decides.
  EXPECT_EQ(utf8(cell_character(rows, 'B', font.view())), utf8(U'Б'));
  // Drawn as a byte whose glyph is something else (a line crossed the cell, say): the
  // pixels decide.
  EXPECT_EQ(utf8(cell_character(rows, 'C', font.view())), utf8(pixel_character(rows)));
  rows[7] = 0xFF;  // a line along the bottom of a glyph cell
  EXPECT_EQ(utf8(cell_character(rows, 'A', font.view())), utf8(pixel_character(rows)));
}

TEST(CellCharacter, AGlyphWhoseCharacterCannotBeShownFallsBackToItsPixels) {
  TestFont font;
  CellRows rows;
  for (int y = 0; y < 8; ++y) rows[y] = TestFont::a_glyph[y];
  for (int b : {1, 2}) {
    char32_t shown = cell_character(rows, static_cast<std::uint8_t>(b), font.view());
    EXPECT_TRUE(is_showable_codepoint(shown)) << "byte " << b;
    EXPECT_EQ(utf8(shown), utf8(pixel_character(rows))) << "byte " << b;
  }
  CellRows blank{};
  EXPECT_EQ(utf8(cell_character(blank, 0, font.view())), " ");  // character 0: not sent
  EXPECT_EQ(utf8(cell_character(blank, ' ', font.view())), " ");
  for (int y = 0; y < 8; ++y) rows[y] = TestFont::box_glyph[y];
  EXPECT_EQ(utf8(cell_character(rows, 3, font.view())), "#");
}

// With the display's own font: a cell holding exactly a byte's glyph shows that byte's
// character whenever it can be shown, and every cell shows a character that can.
TEST(CellCharacter, TheDisplayFontNeverYieldsAControlCharacter) {
  FontView font = display_font();
  for (int b = 0; b < 256; ++b) {
    CellRows rows;
    for (int y = 0; y < 8; ++y) rows[y] = font.glyphs[b][y];
    char32_t shown = cell_character(rows, static_cast<std::uint8_t>(b));
    EXPECT_TRUE(is_showable_codepoint(shown)) << "byte " << b;
    if (is_showable_codepoint(font.codepoints[b])) {
      EXPECT_EQ(shown, font.codepoints[b]) << "byte " << b;
    }
  }
}

// Whatever the pixels and the byte, what comes out is showable: random cells (a fixed
// sequence), and every single pixel row and column pattern.
TEST(CellCharacter, NoCellEverYieldsAControlCharacter) {
  TestFont font;
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = next();
    if (i % 3 == 1) bits &= next();  // sparser
    if (i % 3 == 2) bits &= next() & next();
    CellRows rows;
    for (int y = 0; y < 8; ++y) rows[y] = static_cast<std::uint8_t>(bits >> (8 * y));
    auto byte = static_cast<std::uint8_t>(next());
    ASSERT_TRUE(is_showable_codepoint(cell_character(rows, byte))) << i;
    ASSERT_TRUE(is_showable_codepoint(cell_character(rows, byte, font.view()))) << i;
  }
  for (int y = 0; y < 8; ++y) {
    for (int pattern = 0; pattern < 256; ++pattern) {
      CellRows rows{};
      rows[y] = static_cast<std::uint8_t>(pattern);
      ASSERT_TRUE(is_showable_codepoint(pixel_character(rows))) << y << " " << pattern;
      CellRows column{};
      for (int row = 0; row < 8; ++row) {
        if (pattern & (1 << row)) column[row] = static_cast<std::uint8_t>(0x80 >> y);
      }
      ASSERT_TRUE(is_showable_codepoint(pixel_character(column))) << y << " " << pattern;
    }
  }
}

TEST(ShowableCodepoint, ControlAndFormatCharactersAreNot) {
  struct Case {
    char32_t cp;
    bool showable;
  };
  // clang-format off
  const Case cases[] = {
      {0x00, false}, {0x07, false}, {0x0A, false}, {0x1B, false}, {0x1F, false},
      {0x20, true},  {0x41, true},  {0x7E, true},
      {0x7F, false}, {0x80, false}, {0x9B, false}, {0x9F, false},  // DEL, C1 (0x9B is CSI)
      {0xA0, true},  {0xE9, true},
      {0x00AD, false}, {0x0301, false},                              // soft hyphen, combining
      {0x200B, false}, {0x200E, false}, {0x2028, false}, {0x202E, false}, {0x2066, false},
      {0x2500, true},  {0x2588, true},  {0x263A, true},
      {0xD800, false}, {0xDFFF, false},                              // surrogates
      {0xFDD0, false}, {0xFE0F, false}, {0xFEFF, false}, {0xFFFE, false}, {0xFFFF, false},
      {0xFFFD, true},  {0x1F600, true}, {0x1FFFF, false}, {0x10FFFF, false}, {0x110000, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(is_showable_codepoint(c.cp), c.showable)
        << std::hex << "U+" << static_cast<std::uint32_t>(c.cp);
  }
}

TEST(Utf8, EncodesEveryLengthAndReplacesWhatIsNoCharacter) {
  struct Case {
    char32_t cp;
    const char* bytes;
  };
  // clang-format off
  const Case cases[] = {
      {0x20, " "},          {0x41, "A"},              {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},   {0xE9, "\xC3\xA9"},       {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0x2500, "\xE2\x94\x80"}, {0x2588, "\xE2\x96\x88"},
      {0xFFFD, "\xEF\xBF\xBD"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"}, {0xDFFF, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(utf8(c.cp), c.bytes) << std::hex << "U+" << static_cast<std::uint32_t>(c.cp);
}

// ---------------------------------------------------------------------------------------
// Frames.

class TerminalFrame : public ::testing::Test {
 protected:
  void SetUp() override { reset_terminal_picture(*picture_); }

  // Draws the glyph of `byte` into cell (row, column), counted from 1, as the Screen does.
  void draw_glyph(int row, int column, int byte) {
    const std::uint8_t* glyph = font_.glyph(byte);
    for (int y = 0; y < 8; ++y) set_cell_row(row, column, y, glyph[y]);
    video_->set_cell_byte((row - 1) * 80 + column - 1, static_cast<std::uint8_t>(byte));
  }
  void set_cell_row(int row, int column, int y, std::uint8_t bits) {
    video_->set_pixel_byte(((row - 1) * 8 + y) * 80 + column - 1, bits);
  }
  std::string frame(int rows = 25, int columns = 80) {
    std::string out;
    append_picture_changes(out, video_->drawn(), *picture_, rows, columns, font_.view());
    return out;
  }

  TestFont font_;
  std::unique_ptr<VideoMemory> video_ = std::make_unique<VideoMemory>();
  std::unique_ptr<TerminalPicture> picture_ = std::make_unique<TerminalPicture>();
};

TEST_F(TerminalFrame, TheFirstFrameSendsEveryVisibleCellThenNothingUntilAChange) {
  std::string first = frame();
  std::string expected;
  for (int row = 1; row <= 25; ++row) {
    expected += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, ' ');
  }
  EXPECT_EQ(first, expected);
  EXPECT_EQ(frame(), "");
}

TEST_F(TerminalFrame, OnlyTheCellsThatChangedAreSentOneCursorMoveARun) {
  frame();
  draw_glyph(10, 15, 'A');
  EXPECT_EQ(frame(), "\x1b[10;15HA");
  draw_glyph(10, 16, 'B');
  draw_glyph(10, 17, 'A');
  draw_glyph(10, 20, 'A');
  draw_glyph(11, 1, 'A');
  EXPECT_EQ(frame(), "\x1b[10;16H" + utf8(U'Б') + "A\x1b[10;20HA\x1b[11;1HA");
  // Drawing the same again changes nothing on the terminal.
  draw_glyph(10, 15, 'A');
  EXPECT_EQ(frame(), "");
  // A glyph replaced by the blank of byte 32.
  draw_glyph(10, 15, ' ');
  EXPECT_EQ(frame(), "\x1b[10;15H ");
}

TEST_F(TerminalFrame, TheRuleUnderTheBannerIsARowOfLines) {
  frame();
  for (int column = 1; column <= 80; ++column) set_cell_row(4, column, 1, 0xFF);
  std::string expected = "\x1b[4;1H";
  for (int column = 1; column <= 80; ++column) expected += utf8(U'─');
  EXPECT_EQ(frame(), expected);
}

TEST_F(TerminalFrame, CellsBeyondTheTerminalAreNotSent) {
  frame();
  draw_glyph(25, 1, 'A');  // row 25 on a terminal of 24 rows
  draw_glyph(3, 61, 'A');  // column 61 on one of 60 columns
  EXPECT_EQ(frame(24, 60), "");
  // Once the terminal is large enough they are.
  EXPECT_EQ(frame(24, 80), "\x1b[3;61HA");
  EXPECT_EQ(frame(25, 80), "\x1b[25;1HA");
}

TEST_F(TerminalFrame, AForgottenPictureIsSentCompletelyAgain) {
  draw_glyph(1, 1, 'A');
  frame();
  forget_terminal_picture(*picture_);
  std::string expected = "\x1b[1;1HA" + std::string(79, ' ');
  for (int row = 2; row <= 25; ++row) {
    expected += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, ' ');
  }
  EXPECT_EQ(frame(), expected);
}

// A cell whose pixels are no glyph of its byte (graphics over text, a cell cleared, pixels
// whose byte was not set) is sent at once as the character of its pixels, and again as its
// glyph once it is one. Each case starts with cell (10,15) showing 'A'.
TEST_F(TerminalFrame, ACellThatIsNoGlyphIsSentAsItsPixels) {
  struct Case {
    const char* name;
    std::function<void()> draw;
  };
  auto box_rows = [this](int first_y, int last_y) {
    for (int y = first_y; y <= last_y; ++y) set_cell_row(10, 15, y, TestFont::box_glyph[y]);
  };
  const Case cases[] = {
      {"part of a glyph's rows", [&] { box_rows(0, 3); }},
      {"a glyph's pixels, its byte not set", [&] { box_rows(0, 7); }},
      {"a line across a glyph", [&] { set_cell_row(10, 15, 7, 0xFF); }},
      {"a glyph's cell cleared", [&] { for (int y = 0; y < 8; ++y) set_cell_row(10, 15, y, 0); }},
  };
  for (const Case& c : cases) {
    reset_terminal_picture(*picture_);
    for (int y = 0; y < 8; ++y) set_cell_row(10, 15, y, 0);
    draw_glyph(10, 15, 'A');
    frame();
    c.draw();
    CellRows rows;
    for (int y = 0; y < 8; ++y) rows[y] = video_->pixel_byte((9 * 8 + y) * 80 + 14);
    EXPECT_EQ(frame(), "\x1b[10;15H" + utf8(pixel_character(rows))) << c.name;
    box_rows(0, 7);
    video_->set_cell_byte(9 * 80 + 14, 3);
    EXPECT_EQ(frame(), "\x1b[10;15H#") << c.name << ", then the glyph of byte 3";
  }
}

// Whatever the video memory holds, the only bytes below 32 (and DEL) in a frame are those
// of the frame's own cursor-position sequences, ESC [ digits ; digits H.
TEST_F(TerminalFrame, NoByteOfACellReachesTheTerminalAsAControlCharacter) {
  std::uint64_t state = 12345;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < VideoMemory::height * VideoMemory::bytes_per_row; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      video_->set_pixel_byte(i, static_cast<std::uint8_t>(state >> 56));
    }
    for (int cell = 0; cell < 2000; ++cell) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      video_->set_cell_byte(cell, static_cast<std::uint8_t>(state >> 40));
    }
    if (round % 2 == 1) {  // glyphs of the control bytes 1 and 2 here and there
      for (int column = 1; column <= 80; column += 3) draw_glyph(7, column, 1 + column % 2);
    }
    std::string out = frame();
    for (std::size_t i = 0; i < out.size(); ++i) {
      auto byte = static_cast<unsigned char>(out[i]);
      if (byte >= 0x20 && byte != 0x7F) continue;
      ASSERT_EQ(byte, 0x1B) << "round " << round << " offset " << i;
      ASSERT_LT(i + 1, out.size());
      ASSERT_EQ(out[++i], '[');
      int digits = 0;
      bool separator = false;
      while (i + 1 < out.size() && (std::isdigit(static_cast<unsigned char>(out[i + 1])) ||
                                    (out[i + 1] == ';' && !separator))) {
        separator = separator || out[i + 1] == ';';
        ++digits;
        ++i;
      }
      ASSERT_TRUE(separator && digits >= 3) << "round " << round << " offset " << i;
      ASSERT_EQ(out[++i], 'H') << "round " << round << " offset " << i;
    }
  }
}

// ---------------------------------------------------------------------------------------
// The display thread, through a pseudo-terminal.

// What a terminal shows after a stream of bytes, as far as this back-end uses a terminal:
// cursor positions, clearing, the alternate screen and the cursor's visibility; characters
// in UTF-8. Any other sequence is skipped.
struct TerminalModel {
  char32_t cells[25][80];
  int row = 0;
  int column = 0;
  bool alternate = false;
  bool cursor_shown = true;

  TerminalModel() { clear(); }
  void clear() {
    for (auto& row_cells : cells) {
      for (char32_t& cell : row_cells) cell = U' ';
    }
  }
  void feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        sequence(bytes.substr(i + 2, end - i - 2), end < bytes.size() ? bytes[end] : 0);
        i = end + 1;
      } else if (byte < 0x20) {
        ++i;  // CAN and the like
      } else {
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < bytes.size(); ++k) {
          cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        if (row < 25 && column < 80) cells[row][column] = cp;
        ++column;
        i += static_cast<std::size_t>(length);
      }
    }
  }
  void sequence(const std::string& parameters, char final_byte) {
    if (final_byte == 'H') {
      int r = 1;
      int c = 1;
      std::sscanf(parameters.c_str(), "%d;%d", &r, &c);
      row = r - 1;
      column = c - 1;
    } else if (final_byte == 'J' && parameters == "2") {
      clear();
    } else if (parameters == "?1049" && (final_byte == 'h' || final_byte == 'l')) {
      alternate = final_byte == 'h';
    } else if (parameters == "?25" && (final_byte == 'h' || final_byte == 'l')) {
      cursor_shown = final_byte == 'h';
    }
  }
};

// A pseudo-terminal whose far side is read into a string by a thread of its own.
class PseudoTerminal {
 public:
  PseudoTerminal(int columns, int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    resize(columns, rows);
    reader_ = std::thread([this] { read_all(); });
  }
  ~PseudoTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int terminal() const { return slave_; }
  std::string name() const { return ptsname(master_); }
  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Everything received, once nothing more has come for a while.
  std::string received() {
    std::size_t size = 0;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      std::lock_guard<std::mutex> lock(mutex_);
      if (bytes_.size() == size) return bytes_;
      size = bytes_.size();
    }
  }

 private:
  void read_all() {
    while (!stop_) {
      pollfd in{master_, POLLIN, 0};
      if (poll(&in, 1, 20) <= 0) continue;
      char buffer[4096];
      ssize_t count = read(master_, buffer, sizeof buffer);
      if (count <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_.append(buffer, static_cast<std::size_t>(count));
    }
  }
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string bytes_;
};

// The Screen's video memory is a global that lives as long as the process; so is this.
VideoMemory display_test_video;

void draw_test_glyph(VideoMemory& video, int row, int column, int byte) {
  const std::uint8_t* glyph = font_glyphs[byte];
  for (int y = 0; y < 8; ++y) video.set_pixel_byte(((row - 1) * 8 + y) * 80 + column - 1, glyph[y]);
  video.set_cell_byte((row - 1) * 80 + column - 1, static_cast<std::uint8_t>(byte));
}

// What each cell of the video memory should show, as the model's rows.
void expect_model_shows(const TerminalModel& model, const VideoMemory& video, int rows,
                        const char* when) {
  int wrong = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 80; ++column) {
      CellRows pixels;
      for (int y = 0; y < 8; ++y) pixels[y] = video.pixel_byte((row * 8 + y) * 80 + column);
      char32_t expected = cell_character(pixels, video.cell_byte(row * 80 + column));
      if (model.cells[row][column] != expected && wrong++ < 5) {
        ADD_FAILURE() << when << ": cell " << row + 1 << "," << column + 1 << " shows U+"
                      << std::hex << static_cast<std::uint32_t>(model.cells[row][column])
                      << ", not U+" << static_cast<std::uint32_t>(expected);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << when;
}

TEST(TerminalDisplay, TheSizeDecidesWhetherTheModeCanBeShown) {
  PseudoTerminal pty(80, 25);
  ASSERT_TRUE(pty.ok());
  use_terminal(pty.terminal(), -1);
  struct Case {
    int columns;
    int rows;
    bool can;
  };
  const Case cases[] = {{80, 25, true},  {80, 24, true},  {200, 60, true}, {79, 24, false},
                        {80, 23, false}, {60, 20, false}, {0, 0, true}};  // 0x0: untold
  for (const Case& c : cases) {
    pty.resize(c.columns, c.rows);
    EXPECT_EQ(display_can_show_graphics(), c.can) << c.columns << "x" << c.rows;
  }
  use_terminal(-1, -1);
  EXPECT_TRUE(display_can_show_graphics());  // no display at all
  EXPECT_EQ(display_kind(), DisplayKind::none);
}

// The whole life of the display: entered, frames while the program draws, the complete
// picture on request, a redraw after a change of window size, and the terminal given back
// (twice), after which nothing more is written.
TEST(TerminalDisplay, ShowsWhatIsDrawnAndGivesTheTerminalBack) {
  PseudoTerminal pty(80, 25);
  ASSERT_TRUE(pty.ok());
  use_terminal(pty.terminal(), -1);
  EXPECT_EQ(display_kind(), DisplayKind::terminal);
  VideoMemory& video = display_test_video;
  display_show_graphics(video);
  display_show_graphics(video);  // idempotent

  // The program draws for a while as fast as it can, beside the display thread.
  std::uint64_t state = 7;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 1000; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      int row = static_cast<int>(state >> 59) % 25 + 1;
      int column = static_cast<int>(state >> 40) % 80 + 1;
      draw_test_glyph(video, row, column, 32 + static_cast<int>(state >> 33) % 95);
    }
    for (int x = 0; x < 80; ++x) video.set_pixel_byte(25 * 80 + x, 0xFF);  // the rule
  }
  display_refresh_now();
  std::string shown = pty.received();
  TerminalModel model;
  model.feed(shown);
  EXPECT_TRUE(model.alternate);
  EXPECT_FALSE(model.cursor_shown);
  expect_model_shows(model, video, 25, "after display_refresh_now");

  // A change of window size clears the screen and sends everything again.
  raise(SIGWINCH);
  std::string after_resize = pty.received().substr(shown.size());
  EXPECT_NE(after_resize.find("\x1b[2J"), std::string::npos);
  model.feed(after_resize);
  expect_model_shows(model, video, 25, "after a change of window size");

  display_restore();
  display_restore();
  std::string all = pty.received();
  const std::string restore = "\x18\x1b[0m\x1b[?1049l\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
  ASSERT_GE(all.size(), restore.size());
  EXPECT_EQ(all.substr(all.size() - restore.size()), restore);  // last, and only once
  EXPECT_EQ(all.find(restore), all.size() - restore.size());
  model.feed(all.substr(after_resize.size() + shown.size()));
  EXPECT_FALSE(model.alternate);
  EXPECT_TRUE(model.cursor_shown);
  EXPECT_EQ(model.row, 0);
  EXPECT_EQ(model.column, 0);

  // Given back, the display neither draws nor refreshes any more.
  draw_test_glyph(video, 1, 1, 'Z');
  display_refresh_now();
  display_show_graphics(video);
  EXPECT_EQ(pty.received().size(), all.size());
  use_terminal(-1, -1);
}

// ---------------------------------------------------------------------------------------
// A fault, in a process of its own on a pseudo-terminal.

// The pseudo-terminal's name, handed to the test's own process.
constexpr char crash_terminal_variable[] = "QUILLMERE_TEST_CRASH_TERMINAL";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool sanitized = false;
#endif

// Exit statuses of the crashing process that mean its set-up failed, or that the fault did
// not end it.
constexpr int no_terminal_status = 3;
constexpr int fault_survived_status = 4;

// The program's side: the host taken on `terminal` as on the user's (standard input and
// output), the screen shown with its complete picture written; then a fault in the
// program's own code.
[[noreturn]] void fault_on_terminal(const char* terminal) {
  int fd = open(terminal, O_RDWR | O_NOCTTY);
  if (fd < 0 || dup2(fd, STDIN_FILENO) < 0 || dup2(fd, STDOUT_FILENO) < 0) {
    _exit(no_terminal_status);
  }
  host_start();
  draw_test_glyph(display_test_video, 1, 1, 'Q');
  display_show_graphics(display_test_video);
  display_refresh_now();
  static volatile std::uintptr_t nowhere = 8;  // read at run time: nothing proves it bad
  *reinterpret_cast<volatile int*>(nowhere) = 1;
  _exit(fault_survived_status);
}

// The fault ends the process as it would have without the program's handler; under a
// sanitizer, whose handler was there first, with the sanitizer's report and status.
bool ended_by_the_fault(int status) {
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGSEGV;
  return sanitized && WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
         WEXITSTATUS(status) != no_terminal_status && WEXITSTATUS(status) != fault_survived_status;
}

// A real fault, not a signal sent: the handler gives the terminal back (its start-up
// mode, the start-up screen, the cursor shown), and the faulting instruction, run again
// with the start-up action in place, ends the process.
TEST(HostDeathTest, AFaultGivesTheTerminalBackAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the fault runs in a fresh process
  std::unique_ptr<PseudoTerminal> pty;
  termios before{};
  if (std::getenv(crash_terminal_variable) == nullptr) {  // not the crashing process
    pty = std::make_unique<PseudoTerminal>(80, 25);
    ASSERT_TRUE(pty->ok());
    ASSERT_EQ(tcgetattr(pty->terminal(), &before), 0);
    setenv(crash_terminal_variable, pty->name().c_str(), 1);
  }
  EXPECT_EXIT(fault_on_terminal(std::getenv(crash_terminal_variable)), ended_by_the_fault, "");
  unsetenv(crash_terminal_variable);

  termios after{};
  ASSERT_EQ(tcgetattr(pty->terminal(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(std::string(after.c_cc, after.c_cc + NCCS),
            std::string(before.c_cc, before.c_cc + NCCS));
  std::string shown = pty->received();
  TerminalModel model;
  model.feed(shown);
  EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos) << "the screen was shown";
  EXPECT_FALSE(model.alternate);
  EXPECT_TRUE(model.cursor_shown);
  const std::string restore = "\x18\x1b[0m\x1b[?1049l\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
  ASSERT_GE(shown.size(), restore.size());
  EXPECT_EQ(shown.substr(shown.size() - restore.size()), restore);
}

}  // namespace
}  // namespace quillmere::platform
