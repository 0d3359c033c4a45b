// The display font: its bits against the ASCII art they come from, every glyph and every
// character its own, box pieces that join, and the legibility of the text the program prints.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace quillmere::platform {
namespace {

// The pictures as drawn, read again here so that the bits can be rebuilt at run time.
struct DrawnGlyph {
  int byte;
  char32_t codepoint;
  const char* rows[8];
};

#define QUILLMERE_GLYPH(byte, codepoint, r0, r1, r2, r3, r4, r5, r6, r7) \
  {byte, codepoint, {r0, r1, r2, r3, r4, r5, r6, r7}},
const DrawnGlyph drawn_glyphs[] = {
#include "platform/font_glyphs.inc"
};
#undef QUILLMERE_GLYPH

constexpr int first_printable = 0x20;  // the blank
constexpr int last_printable = 0x7E;   // '~'

using Glyph = std::uint8_t[8];

const Glyph& glyph_of(char c) {
  return font_glyphs[static_cast<unsigned char>(c)];
}

int set_pixels(const Glyph& glyph) {
  int count = 0;
  for (std::uint8_t row : glyph) count += std::popcount(row);
  return count;
}

int pixels_differing(const Glyph& a, const Glyph& b) {
  int count = 0;
  for (int y = 0; y < 8; ++y) count += std::popcount(static_cast<unsigned>(a[y] ^ b[y]));
  return count;
}

// The byte whose glyph shows `cp`, or -1.
int byte_showing(char32_t cp) {
  for (int b = 0; b < 256; ++b) {
    if (font_codepoints[b] == cp) return b;
  }
  return -1;
}

std::string glyph_picture(int b) {
  std::string picture;
  for (std::uint8_t row : font_glyphs[b]) {
    for (int x = 0; x < 8; ++x) picture += (row & (0x80 >> x)) ? '#' : '.';
    picture += '\n';
  }
  return picture;
}

std::string byte_name(int b) {
  char text[32];
  std::snprintf(text, sizeof text, "byte 0x%02X (U+%04X)", b,
                static_cast<unsigned>(font_codepoints[b]));
  return text;
}

// ---- The tables against the pictures

TEST(FontTables, BitsAreThePicturesWithBitSevenLeftmost) {
  ASSERT_EQ(std::size(drawn_glyphs), 256u);
  for (int b = 0; b < 256; ++b) {
    const DrawnGlyph& drawn = drawn_glyphs[b];
    ASSERT_EQ(drawn.byte, b);
    EXPECT_EQ(font_codepoints[b], drawn.codepoint) << byte_name(b);
    for (int y = 0; y < 8; ++y) {
      std::uint8_t expected = 0;
      for (int x = 0; x < 8; ++x) {
        if (drawn.rows[y][x] == '#') expected |= static_cast<std::uint8_t>(0x80 >> x);
      }
      EXPECT_EQ(font_glyphs[b][y], expected)
          << byte_name(b) << " row " << y << ": the row should be 0x" << std::hex
          << static_cast<int>(expected);
    }
  }
}

// The half blocks say by their meaning where the bits must go: the left half lit is the high
// nibble of every row, the upper half the first four rows.
TEST(FontTables, HalfBlocksFixRowAndBitOrder) {
  struct Case {
    char32_t cp;
    std::uint8_t rows[8];
  };
  const Case cases[] = {
      {U'\u2588', {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // full block
      {U'\u2580', {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},  // upper half
      {U'\u2584', {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},  // lower half
      {U'\u258C', {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},  // left half
      {U'\u2590', {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},  // right half
  };
  for (const Case& c : cases) {
    int b = byte_showing(c.cp);
    ASSERT_GE(b, 0) << "no glyph shows U+" << std::hex << static_cast<unsigned>(c.cp);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(font_glyphs[b][y], c.rows[y]) << byte_name(b);
  }
}

// ---- Every glyph its own

TEST(FontGlyphs, AllDistinct) {
  for (int a = 0; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      EXPECT_GT(pixels_differing(font_glyphs[a], font_glyphs[b]), 0)
          << byte_name(a) << " and " << byte_name(b) << " are the same picture:\n"
          << glyph_picture(a);
    }
  }
}

TEST(FontGlyphs, BlankIsTheOnlyEmptyGlyph) {
  EXPECT_EQ(set_pixels(font_glyphs[0x20]), 0) << glyph_picture(0x20);
  for (int b = 0; b < 256; ++b) {
    if (b != 0x20) {
      EXPECT_GT(set_pixels(font_glyphs[b]), 0) << byte_name(b);
    }
  }
}

// Each inverse symbol is drawn as the exact complement of its plain one, so that the pair
// keeps matching when one of them is redrawn.
TEST(FontGlyphs, InverseSymbolsComplementTheirPlainOnes) {
  const char32_t pairs[][2] = {
      {U'\u2022', U'\u25D8'},  // bullet, inverse bullet
      {U'\u25CB', U'\u25D9'},  // white circle, inverse white circle
  };
  for (const auto& pair : pairs) {
    int plain = byte_showing(pair[0]);
    int inverse = byte_showing(pair[1]);
    ASSERT_GE(plain, 0);
    ASSERT_GE(inverse, 0);
    for (int y = 0; y < 8; ++y) {
      EXPECT_EQ(font_glyphs[inverse][y], static_cast<std::uint8_t>(~font_glyphs[plain][y]))
          << byte_name(inverse) << " row " << y;
    }
  }
}

TEST(FontGlyphs, ShadesHoldAQuarterAHalfAndThreeQuartersOfThePixels) {
  const struct {
    char32_t cp;
    int pixels;
  } shades[] = {{U'\u2591', 16}, {U'\u2592', 32}, {U'\u2593', 48}};
  for (const auto& shade : shades) {
    int b = byte_showing(shade.cp);
    ASSERT_GE(b, 0);
    EXPECT_EQ(set_pixels(font_glyphs[b]), shade.pixels) << byte_name(b) << "\n" << glyph_picture(b);
  }
}

// A box-drawing piece reaches the cell edge exactly where its neighbour's arm arrives: a
// light arm on pixel row 3 or pixel columns 3-4, a double arm on rows 2 and 4 or columns
// 1-2 and 5-6. Otherwise boxes built of pieces would show steps or gaps at the joins.
TEST(FontGlyphs, BoxPiecesMeetTheirNeighboursAtTheCellEdges) {
  enum Arm { none = 0, light = 1, double_line = 2 };
  struct Piece {
    char32_t cp;
    Arm left, right, up, down;
  };
  // clang-format off
  const Piece pieces[] = {
      //          left          right         up            down
      {U'\u2500', light,        light,        none,         none       },  // ─
      {U'\u2502', none,         none,         light,        light      },  // │
      {U'\u250C', none,         light,        none,         light      },  // ┌
      {U'\u2510', light,        none,         none,         light      },  // ┐
      {U'\u2514', none,         light,        light,        none       },  // └
      {U'\u2518', light,        none,         light,        none       },  // ┘
      {U'\u251C', none,         light,        light,        light      },  // ├
      {U'\u2524', light,        none,         light,        light      },  // ┤
      {U'\u252C', light,        light,        none,         light      },  // ┬
      {U'\u2534', light,        light,        light,        none       },  // ┴
      {U'\u253C', light,        light,        light,        light      },  // ┼
      {U'\u2550', double_line,  double_line,  none,         none       },  // ═
      {U'\u2551', none,         none,         double_line,  double_line},  // ║
      {U'\u2554', none,         double_line,  none,         double_line},  // ╔
      {U'\u2557', double_line,  none,         none,         double_line},  // ╗
      {U'\u255A', none,         double_line,  double_line,  none       },  // ╚
      {U'\u255D', double_line,  none,         double_line,  none       },  // ╝
      {U'\u2560', none,         double_line,  double_line,  double_line},  // ╠
      {U'\u2563', double_line,  none,         double_line,  double_line},  // ╣
      {U'\u2566', double_line,  double_line,  none,         double_line},  // ╦
      {U'\u2569', double_line,  double_line,  double_line,  none       },  // ╩
      {U'\u256C', double_line,  double_line,  double_line,  double_line},  // ╬
  };
  // clang-format on
  // Pixel rows (bit y) lit in an edge column, and pixel columns lit in an edge row.
  const std::uint8_t side_rows[] = {0x00, 1 << 3, (1 << 2) | (1 << 4)};
  const std::uint8_t end_columns[] = {0x00, 0x18, 0x66};
  for (const Piece& piece : pieces) {
    int b = byte_showing(piece.cp);
    ASSERT_GE(b, 0) << "no glyph shows U+" << std::hex << static_cast<unsigned>(piece.cp);
    std::uint8_t left_column = 0;
    std::uint8_t right_column = 0;
    for (int y = 0; y < 8; ++y) {
      if (font_glyphs[b][y] & 0x80) left_column |= static_cast<std::uint8_t>(1 << y);
      if (font_glyphs[b][y] & 0x01) right_column |= static_cast<std::uint8_t>(1 << y);
    }
    EXPECT_EQ(left_column, side_rows[piece.left]) << byte_name(b) << "\n" << glyph_picture(b);
    EXPECT_EQ(right_column, side_rows[piece.right]) << byte_name(b) << "\n" << glyph_picture(b);
    EXPECT_EQ(font_glyphs[b][0], end_columns[piece.up]) << byte_name(b) << "\n" << glyph_picture(b);
    EXPECT_EQ(font_glyphs[b][7], end_columns[piece.down]) << byte_name(b) << "\n"
                                                          << glyph_picture(b);
  }
}

// ---- Legibility of the text the program prints

// Column 7 stays clear so that neighbouring characters stay apart; only '_' runs to the
// edge, so that a row of them is one line.
TEST(FontLegibility, PrintableGlyphsLeaveTheRightmostColumnClear) {
  for (int b = first_printable; b <= last_printable; ++b) {
    if (b == '_') continue;
    for (int y = 0; y < 8; ++y) {
      EXPECT_EQ(font_glyphs[b][y] & 0x01, 0) << byte_name(b) << " row " << y << "\n"
                                             << glyph_picture(b);
    }
  }
}

// Row 7 stays clear so that lines of text stay apart; only descenders reach into it.
TEST(FontLegibility, PrintableGlyphsLeaveTheBottomRowToDescenders) {
  const std::string descending = "gjpqy,;_";
  for (int b = first_printable; b <= last_printable; ++b) {
    if (descending.find(static_cast<char>(b)) != std::string::npos) {
      EXPECT_NE(font_glyphs[b][7], 0) << byte_name(b) << " should descend\n" << glyph_picture(b);
    } else {
      EXPECT_EQ(font_glyphs[b][7], 0) << byte_name(b) << "\n" << glyph_picture(b);
    }
  }
}

// A printed number (" .8414709848078965", "-3.014435335948845D-05") reads as one even row:
// digits, 'D' and 'E' all stand from row 0 to row 6; '.' sits on that baseline in the lower
// half; '-' lies on the row of the bar of '+'.
TEST(FontLegibility, NumberCharactersShareOneBaselineAndHeight) {
  for (char c : std::string("0123456789DE")) {
    int b = static_cast<unsigned char>(c);
    EXPECT_NE(font_glyphs[b][0], 0) << byte_name(b) << "\n" << glyph_picture(b);
    EXPECT_NE(font_glyphs[b][6], 0) << byte_name(b) << "\n" << glyph_picture(b);
  }
  EXPECT_NE(glyph_of('.')[6], 0) << glyph_picture('.');
  for (int y = 0; y < 4; ++y) EXPECT_EQ(glyph_of('.')[y], 0) << glyph_picture('.');

  int minus_rows = 0;
  int minus_row = -1;
  for (int y = 0; y < 8; ++y) {
    if (glyph_of('-')[y] != 0) {
      ++minus_rows;
      minus_row = y;
    }
  }
  ASSERT_EQ(minus_rows, 1) << glyph_picture('-');
  int plus_bar_row = 0;
  for (int y = 1; y < 8; ++y) {
    if (std::popcount(glyph_of('+')[y]) > std::popcount(glyph_of('+')[plus_bar_row])) {
      plus_bar_row = y;
    }
  }
  EXPECT_EQ(minus_row, plus_bar_row) << glyph_picture('-') << glyph_picture('+');
}

// The characters of a number must not be mistaken for one another at a glance: every two
// of them differ in at least 4 pixels (the closest pair as drawn, '0' and '8', differs in
// 4). Letters that are easily mixed up with digits or with each other differ as much.
TEST(FontLegibility, LookAlikesDifferInSeveralPixels) {
  const std::string number_characters = "0123456789.-+DE";
  for (std::size_t i = 0; i < number_characters.size(); ++i) {
    for (std::size_t j = i + 1; j < number_characters.size(); ++j) {
      int a = static_cast<unsigned char>(number_characters[i]);
      int b = static_cast<unsigned char>(number_characters[j]);
      EXPECT_GE(pixels_differing(font_glyphs[a], font_glyphs[b]), 4)
          << number_characters[i] << " and " << number_characters[j] << "\n"
          << glyph_picture(a) << "\n"
          << glyph_picture(b);
    }
  }
  const char look_alikes[][2] = {{'0', 'O'}, {'1', 'l'}, {'1', 'I'}, {'I', 'l'}, {'l', '|'},
                                 {'I', '|'}, {'1', '|'}, {'!', '|'}, {'5', 'S'}, {'2', 'Z'},
                                 {'O', 'Q'}, {'c', 'o'}, {')', '>'}, {'(', '<'}, {'e', 'o'}};
  for (const auto& pair : look_alikes) {
    int a = static_cast<unsigned char>(pair[0]);
    int b = static_cast<unsigned char>(pair[1]);
    EXPECT_GE(pixels_differing(font_glyphs[a], font_glyphs[b]), 4)
        << pair[0] << " and " << pair[1] << "\n"
        << glyph_picture(a) << "\n"
        << glyph_picture(b);
  }
}

// ---- The characters the glyphs show

TEST(FontCodepoints, PrintableAsciiShowsItself) {
  for (int b = first_printable; b <= last_printable; ++b) {
    EXPECT_EQ(font_codepoints[b], static_cast<char32_t>(b)) << byte_name(b);
  }
}

TEST(FontCodepoints, NoneIsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    char32_t cp = font_codepoints[b];
    EXPECT_GE(cp, U' ') << byte_name(b);
    EXPECT_FALSE(cp >= 0x7F && cp <= 0x9F) << byte_name(b);
  }
}

// A back-end that reads the terminal back to bytes needs one byte for each character.
TEST(FontCodepoints, AllDistinct) {
  for (int a = 0; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      EXPECT_NE(font_codepoints[a], font_codepoints[b]) << byte_name(a) << " and " << byte_name(b);
    }
  }
}

// Each character takes one column of a terminal and is shown as text: it lies in a block
// of single-width symbols and is none of the blanks, invisible characters, or wide and
// emoji-presentation characters of those blocks. Ranges and exceptions from the Unicode
// Character Database 14.0 (East Asian Width W or F, general categories Zs, Cf, Mn, Cn).
TEST(FontCodepoints, EachTakesOneTerminalColumn) {
  struct Range {
    char32_t first, last;
  };
  const Range single_width_blocks[] = {
      {0x0021, 0x007E},  // printable ASCII but the blank (only byte 0x20 shows U+0020)
      {0x00A1, 0x00AC},  // Latin-1 symbols and letters, without the no-break space and
      {0x00AE, 0x00FF},  // the soft hyphen
      {0x0391, 0x03A1},  // Greek capitals (U+03A2 is unassigned)
      {0x03A3, 0x03A9},  //
      {0x03B1, 0x03C9},  // Greek small letters
      {0x2010, 0x2027},  // general punctuation
      {0x2030, 0x205E},  //
      {0x2190, 0x21FF},  // arrows
      {0x2200, 0x22FF},  // mathematical operators
      {0x2300, 0x23FF},  // miscellaneous technical
      {0x2400, 0x2426},  // control pictures
      {0x2500, 0x259F},  // box drawing, block elements
      {0x25A0, 0x25FF},  // geometric shapes
      {0x2600, 0x26FF},  // miscellaneous symbols
      {0x2700, 0x27BF},  // dingbats
  };
  const Range wide_in_those_blocks[] = {
      {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3},
      {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693},
      {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE},
      {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA},
      {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
      {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0},
      {0x27BF, 0x27BF},
  };
  auto in = [](char32_t cp, const auto& ranges) {
    for (const Range& r : ranges) {
      if (cp >= r.first && cp <= r.last) return true;
    }
    return false;
  };
  for (int b = 0; b < 256; ++b) {
    if (b == 0x20) continue;
    char32_t cp = font_codepoints[b];
    EXPECT_TRUE(in(cp, single_width_blocks)) << byte_name(b);
    EXPECT_FALSE(in(cp, wide_in_those_blocks)) << byte_name(b);
  }
}

}  // namespace
}  // namespace quillmere::platform
