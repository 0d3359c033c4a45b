// Glyph runs: every fast path draws exactly the pixels and cell bytes of the plain one glyph
// at a time, over every place a run can go and over the whole benchmark run's items, and
// leaves every other byte of the video memory as it was.
#include "display/glyph_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/phases.h"
#include "display/screen.h"
#include "runtime/errors.h"
#include "runtime/random.h"
#include "support/float_unit.h"
#include "tests/support/drawn_screen.h"

namespace quillmere {
namespace {

using platform::VideoFrame;
using platform::VideoMemory;

constexpr GlyphPath fast_paths[] = {GlyphPath::avx2, GlyphPath::sse2, GlyphPath::portable};

const char* path_name(GlyphPath path) {
  switch (path) {
    case GlyphPath::avx2: return "avx2";
    case GlyphPath::sse2: return "sse2";
    case GlyphPath::portable: return "portable";
    case GlyphPath::one_by_one: return "one_by_one";
  }
  return "?";
}

// Sets the glyph path for a scope and puts the chosen one back.
class PathSwitch {
 public:
  explicit PathSwitch(GlyphPath path) : saved_(glyph_path) { glyph_path = path; }
  ~PathSwitch() { glyph_path = saved_; }
  PathSwitch(const PathSwitch&) = delete;
  PathSwitch& operator=(const PathSwitch&) = delete;

 private:
  GlyphPath saved_;
};

// The first place where two frames differ, or "" when they are the same.
std::string first_difference(const VideoFrame& got, const VideoFrame& expected) {
  if (std::memcmp(&got, &expected, sizeof got) == 0) return "";
  for (int i = 0; i < VideoFrame::pixel_bytes; ++i) {
    if (got.pixels[i] != expected.pixels[i]) {
      return "pixel byte " + std::to_string(i % 80) + " of pixel row " + std::to_string(i / 80) +
             ": " + std::to_string(got.pixels[i]) + ", not " + std::to_string(expected.pixels[i]);
    }
  }
  for (int i = 0; i < VideoFrame::cells; ++i) {
    if (got.cell_bytes[i] != expected.cell_bytes[i]) {
      return "cell byte of row " + std::to_string(i / 80 + 1) + ", column " +
             std::to_string(i % 80 + 1) + ": " + std::to_string(got.cell_bytes[i]) + ", not " +
             std::to_string(expected.cell_bytes[i]);
    }
  }
  return "";
}

// Two video memories over the same random background, one drawn on by the path under test
// and one by the plain path.
class GlyphRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(12);
    for (std::uint8_t& byte : background_->pixels) byte = static_cast<std::uint8_t>(random());
    for (std::uint8_t& byte : background_->cell_bytes) byte = static_cast<std::uint8_t>(random());
  }
  void reset() {
    tested_->drawn() = *background_;
    plain_->drawn() = *background_;
  }
  template <typename Draw>
  std::string compare(GlyphPath path, Draw draw) {
    reset();
    {
      PathSwitch use(path);
      draw(*tested_);
    }
    {
      PathSwitch use(GlyphPath::one_by_one);
      draw(*plain_);
    }
    return first_difference(tested_->drawn(), plain_->drawn());
  }

  std::unique_ptr<VideoFrame> background_ = std::make_unique<VideoFrame>();
  std::unique_ptr<VideoMemory> tested_ = std::make_unique<VideoMemory>();
  std::unique_ptr<VideoMemory> plain_ = std::make_unique<VideoMemory>();
};

// What a run is made of: any byte at all; only number symbols (the shuffle path); number
// symbols with one other byte somewhere (the shuffle path gives up, maybe halfway).
enum class Bytes { any, symbols, symbols_and_one_other };

std::string random_text(std::mt19937& random, int length, Bytes kind) {
  static const std::string symbols = "0123456789 +-.DE";
  std::string text;
  for (int i = 0; i < length; ++i) {
    text += kind == Bytes::any ? static_cast<char>(random())
                               : symbols[random() % symbols.size()];
  }
  if (kind == Bytes::symbols_and_one_other && length > 0) {
    const std::string others = "AZ#\x01\x7f\xff/:";
    text[random() % length] = others[random() % others.size()];
  }
  return text;
}

TEST_F(GlyphRunTest, EveryPathDrawsWhatOneByOneDrawsWhereverTheRunLies) {
  std::mt19937 random(3);
  for (GlyphPath path : fast_paths) {
    if (!glyph_path_available(path)) continue;
    for (Bytes kind : {Bytes::any, Bytes::symbols, Bytes::symbols_and_one_other}) {
      for (int row : {1, 14, 25}) {
        for (int column = 1; column <= 80; ++column) {
          for (int length = 0; length <= 81 - column; ++length) {
            std::string text = random_text(random, length, kind);
            std::string difference = compare(path, [&](VideoMemory& video) {
              draw_glyph_run(video, row, column, text);
            });
            ASSERT_EQ(difference, "") << path_name(path) << ": " << length << " bytes at row "
                                      << row << ", column " << column;
          }
        }
      }
    }
  }
}

TEST_F(GlyphRunTest, RepeatedGlyphsAreWhatOneByOneDraws) {
  for (GlyphPath path : fast_paths) {
    if (!glyph_path_available(path)) continue;
    for (std::uint8_t ch : {std::uint8_t{' '}, std::uint8_t{'A'}, std::uint8_t{0xDB}}) {
      for (int row : {1, 25}) {
        for (int column = 1; column <= 80; ++column) {
          for (int count = 0; count <= 81 - column; ++count) {
            std::string difference = compare(path, [&](VideoMemory& video) {
              draw_repeated_glyph(video, row, column, ch, count);
            });
            ASSERT_EQ(difference, "") << path_name(path) << ": " << count << " of " << int{ch}
                                      << " at row " << row << ", column " << column;
          }
        }
      }
    }
  }
}

// A number item and its comma's blanks in one pass, or, where that path declines, the item
// and the blanks drawn the usual way: the same as the item and the blanks one by one.
TEST_F(GlyphRunTest, AnItemAndItsBlanksInOnePassAreWhatOneByOneDraws) {
  std::mt19937 random(5);
  for (GlyphPath path : fast_paths) {
    if (!glyph_path_available(path)) continue;
    for (Bytes kind : {Bytes::symbols, Bytes::symbols_and_one_other}) {
      for (int column = 1; column <= 80; ++column) {
        for (int length = 0; length <= 81 - column; ++length) {
          for (int blanks = 0; blanks <= std::min(14, 81 - column - length); ++blanks) {
            std::string text = random_text(random, length, kind);
            std::string difference = compare(path, [&](VideoMemory& video) {
              if (draw_symbol_run(video, 14, column, text, blanks)) return;
              draw_glyph_run(video, 14, column, text);
              draw_repeated_glyph(video, 14, column + length, ' ', blanks);
            });
            ASSERT_EQ(difference, "") << path_name(path) << ": " << length << " bytes and "
                                      << blanks << " blanks at column " << column;
          }
        }
      }
    }
  }
}

TEST(GlyphPaths, TheChosenPathIsAvailableAndThePlainOnesAlwaysAre) {
  EXPECT_TRUE(glyph_path_available(glyph_path));
  EXPECT_TRUE(glyph_path_available(GlyphPath::portable));
  EXPECT_TRUE(glyph_path_available(GlyphPath::one_by_one));
}

// ---- The whole run's items --------------------------------------------------------------

constexpr std::uint32_t initial_random_state = 327680;

struct Cursor {
  int row;
  int column;
};

// The rows from `first` to `last` of the drawn frame: pixels and cell bytes.
std::string rows_of(const VideoFrame& frame, int first, int last) {
  std::string bytes;
  for (int row = first; row <= last; ++row) {
    const std::uint8_t* pixels = frame.pixels + (row - 1) * 640;
    const std::uint8_t* cells = frame.cell_bytes + (row - 1) * 80;
    bytes.append(reinterpret_cast<const char*>(pixels), 640);
    bytes.append(reinterpret_cast<const char*>(cells), 80);
  }
  return bytes;
}

// Fills text rows `first` to `last` with a pattern that no glyph has, so that a cell a pass
// leaves undrawn shows.
void scribble_rows(VideoFrame& frame, int first, int last) {
  std::memset(frame.pixels + (first - 1) * 640, 0x5A, (last - first + 1) * 640);
  std::memset(frame.cell_bytes + (first - 1) * 80, 0xA5, (last - first + 1) * 80);
}

void print_line(int phase) {
  print_double(value_a, PrintSeparator::comma);
  print_double(value_b, PrintSeparator::comma);
  print_double(value_c, PrintSeparator::semicolon);
  print_text(phase_closing_text(phase), PrintSeparator::end);
}

class WholeRun : public testing_support::ProgramSettingsFixture {
 protected:
  void SetUp() override {
    ProgramSettingsFixture::SetUp();
    testing_support::enter_drawn_screen();
    random_state = initial_random_state;
  }
  void TearDown() override {
    reset_screen();
    ProgramSettingsFixture::TearDown();
  }
};

// Each line of the eight phases as the run prints it (its place, its items and zones, the
// cycle back to row 5), drawn first the plain way and then, from the same cursor and over
// the same scribbled rows, by each path under test: the rows the line touched must come out
// the same, and the cursor too.
TEST_F(WholeRun, EveryPathDrawsEachLineAsOneByOneDoes) {
  std::vector<GlyphPath> paths;
  for (GlyphPath path : fast_paths) {
    if (glyph_path_available(path)) paths.push_back(path);
  }
  long lines = 0;
  for (int phase = 1; phase <= phase_count; ++phase) {
    const int cycle_length = static_cast<int>(phase_cycle_length(phase));
    set_cursor(5, 1);
    for (int x = 1, in_cycle = 0; x <= 50000; ++x) {
      phase_body(phase, static_cast<float>(x));
      const Cursor start{screen.cursor_row, screen.cursor_column};
      std::string expected;
      Cursor end{};
      for (std::size_t i = 0; i <= paths.size(); ++i) {
        PathSwitch use(i == 0 ? GlyphPath::one_by_one : paths[i - 1]);
        screen.cursor_row = start.row;
        screen.cursor_column = start.column;
        scribble_rows(screen.video.drawn(), start.row, std::min(start.row + 1, 24));
        print_line(phase);
        std::string drawn = rows_of(screen.video.drawn(), start.row, screen.cursor_row);
        if (i == 0) {
          expected = drawn;
          end = {screen.cursor_row, screen.cursor_column};
          continue;
        }
        ASSERT_TRUE(drawn == expected && screen.cursor_row == end.row &&
                    screen.cursor_column == end.column)
            << path_name(paths[i - 1]) << ", phase " << phase << ", x = " << x;
      }
      ++lines;
      if (++in_cycle == cycle_length) {
        in_cycle = 0;
        set_cursor(5, 1);
      }
    }
  }
  EXPECT_EQ(lines, 400000);
}

// ---- Print items at every place -------------------------------------------------------

// What an item is: a number item (symbols and its trailing blank), the same with a byte
// that is no symbol, or a text (blanks, as the lines' closing texts are, or one byte).
enum class Item { number, number_with_other_byte, blanks, one_byte };

std::string item_text(std::mt19937& random, Item kind, int length) {
  switch (kind) {
    case Item::number:
    case Item::number_with_other_byte: {
      std::string text = random_text(random, length - 1,
                                     kind == Item::number ? Bytes::symbols
                                                          : Bytes::symbols_and_one_other);
      return text + ' ';
    }
    case Item::blanks: return std::string(static_cast<std::size_t>(length), ' ');
    case Item::one_byte: {
      static const std::string bytes = "x 0\x07\x0d\x1f\xdb";
      return std::string(1, bytes[random() % bytes.size()]);
    }
  }
  return "";
}

class PrintedItems : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::enter_drawn_screen();
    std::mt19937 random(21);
    for (std::uint8_t& byte : background_->pixels) byte = static_cast<std::uint8_t>(random());
    for (std::uint8_t& byte : background_->cell_bytes) byte = static_cast<std::uint8_t>(random());
  }
  void TearDown() override { reset_screen(); }

  // The whole frame and the cursor after `text` is printed from (row, column) by `path`.
  std::string printed(GlyphPath path, int row, int column, Item kind, const std::string& text,
                      PrintSeparator separator) {
    PathSwitch use(path);
    screen.video.drawn() = *background_;
    set_cursor(row, column);
    if (kind == Item::number || kind == Item::number_with_other_byte) {
      print_number_item(text, separator);
    } else {
      print_text(text, separator);
    }
    const VideoFrame& frame = screen.video.drawn();
    std::string result(reinterpret_cast<const char*>(&frame), sizeof frame);
    return result + "cursor " + std::to_string(screen.cursor_row) + "," +
           std::to_string(screen.cursor_column);
  }

  std::unique_ptr<VideoFrame> background_ = std::make_unique<VideoFrame>();
};

// Every kind of item of every length, at every column of a middle row, of the window's last
// row (its line end scrolls) and of row 25, with each separator: by every path the screen
// and the cursor come out as one glyph at a time leaves them, whichever way the printing
// takes (the number item's one pass with its comma's blanks, the closing text's blanks, or
// the general way when the fit test, the comma or the line end has more to do).
TEST_F(PrintedItems, EveryPathPrintsEachItemAsOneByOneDoes) {
  std::mt19937 random(8);
  const std::pair<Item, int> kinds[] = {{Item::number, 27}, {Item::number_with_other_byte, 27},
                                        {Item::blanks, 10}, {Item::one_byte, 1}};
  for (int row : {14, 24, 25}) {
    for (int column = 1; column <= 80; ++column) {
      for (auto [kind, longest] : kinds) {
        for (int length = 1; length <= longest; ++length) {
          for (PrintSeparator separator :
               {PrintSeparator::comma, PrintSeparator::semicolon, PrintSeparator::end}) {
            std::string text = item_text(random, kind, length);
            std::string expected =
                printed(GlyphPath::one_by_one, row, column, kind, text, separator);
            for (GlyphPath path : fast_paths) {
              if (!glyph_path_available(path)) continue;
              ASSERT_TRUE(printed(path, row, column, kind, text, separator) == expected)
                  << path_name(path) << ": \"" << text << "\" at row " << row << ", column "
                  << column << ", separator " << static_cast<int>(separator);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillmere
