// The cell kernels: every fast path draws exactly the pixels and cell bytes of the plain one
// glyph at a time, over every place a run can go and over the whole benchmark run's items,
// and touches no byte outside the cells it draws.
#include "platform/x86/glyph_kernels.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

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
#include "tests/support/glyph_paths.h"

namespace quillmere {
namespace {

using platform::CellRow;
using platform::glyph_path;
using platform::glyph_path_available;
using platform::GlyphPath;
using platform::VideoFrame;
using platform::VideoMemory;
using testing_support::path_name;
using testing_support::PathSwitch;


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
// and one by the plain path. A path this processor lacks is skipped, and says so.
class GlyphKernelTest : public ::testing::TestWithParam<GlyphPath> {
 protected:
  void SetUp() override {
    if (!glyph_path_available(GetParam())) {
      GTEST_SKIP() << path_name(GetParam()) << ": this processor or build lacks the path";
    }
    std::mt19937 random(12);
    for (std::uint8_t& byte : background_->pixels) byte = static_cast<std::uint8_t>(random());
    for (std::uint8_t& byte : background_->cell_bytes) byte = static_cast<std::uint8_t>(random());
  }
  void reset() {
    tested_->drawn() = *background_;
    plain_->drawn() = *background_;
  }
  template <typename Draw>
  std::string compare(Draw draw) {
    reset();
    {
      PathSwitch use(GetParam());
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
// symbols with one other byte somewhere (the shuffle path gives up, maybe halfway); one byte
// repeated (the repeated-glyph path); one byte repeated but one other somewhere (that path
// gives up).
enum class Bytes { any, symbols, symbols_and_one_other, repeated, repeated_but_one };
constexpr Bytes all_kinds[] = {Bytes::any, Bytes::symbols, Bytes::symbols_and_one_other,
                               Bytes::repeated, Bytes::repeated_but_one};

std::string random_text(std::mt19937& random, int length, Bytes kind) {
  static const std::string symbols = "0123456789 +-.DE";
  if (kind == Bytes::repeated || kind == Bytes::repeated_but_one) {
    const auto byte = static_cast<char>(random() % 2 == 0 ? ' ' : random());
    std::string text(static_cast<std::size_t>(length), byte);
    if (kind == Bytes::repeated_but_one && length > 0) {
      text[random() % length] = static_cast<char>(byte ^ (1 << (random() % 8)));
    }
    return text;
  }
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

// Draws `text` and `blanks` into `video` at (row, column) by the path in force. The text lies
// between 32 number symbols on either side, so that a kernel that reads a byte outside it
// draws a symbol that is not the text's instead of giving up on a byte that is no symbol.
void draw(VideoMemory& video, int row, int column, const std::string& text, int blanks) {
  static const std::string symbols = "0123456789 +-.DE0123456789 +-.DE";
  const std::string padded = symbols + text + symbols;
  platform::draw_cells(platform::cell_row(video.drawn(), row), column - 1,
                       std::string_view(padded).substr(symbols.size(), text.size()), blanks);
}

// Every length of text at every column of the first, a middle and the last row, no blanks.
TEST_P(GlyphKernelTest, DrawsWhatOneByOneDrawsWhereverTheRunLies) {
  std::mt19937 random(3);
  for (Bytes kind : all_kinds) {
    for (int row : {1, 14, 25}) {
      for (int column = 1; column <= 80; ++column) {
        for (int length = 0; length <= 81 - column; ++length) {
          std::string text = random_text(random, length, kind);
          std::string difference =
              compare([&](VideoMemory& video) { draw(video, row, column, text, 0); });
          ASSERT_EQ(difference, "") << path_name(GetParam()) << ": " << length
                                    << " bytes at row " << row << ", column " << column;
        }
      }
    }
  }
}

// Texts with the blanks after them (a comma's, up to 14, and more), blanks alone included.
TEST_P(GlyphKernelTest, DrawsTextAndBlanksAsOneByOneDoes) {
  std::mt19937 random(5);
  for (Bytes kind : all_kinds) {
    for (int column = 1; column <= 80; ++column) {
      for (int length = 0; length <= 81 - column; ++length) {
        const int most_blanks = 81 - column - length;
        for (int blanks = 1; blanks <= most_blanks; blanks += blanks < 16 ? 1 : 7) {
          std::string text = random_text(random, length, kind);
          std::string difference =
              compare([&](VideoMemory& video) { draw(video, 14, column, text, blanks); });
          ASSERT_EQ(difference, "") << path_name(GetParam()) << ": " << length << " bytes and "
                                    << blanks << " blanks at column " << column;
        }
      }
    }
  }
}

// A text row whose pixel rows and cell bytes lie against pages that cannot be touched, in
// front of it or behind it: a kernel that reads or writes a byte outside the row's cells
// ends the test program.
class GuardedRow {
 public:
  GuardedRow(bool guard_after) {
    const long page = sysconf(_SC_PAGESIZE);
    page_ = static_cast<std::size_t>(page);
    // Guard, pixels' page, guard, cells' page, guard.
    size_ = 5 * page_;
    void* mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = static_cast<std::uint8_t*>(mapped == MAP_FAILED ? nullptr : mapped);
    if (base_ == nullptr) return;
    for (int guard : {0, 2, 4}) mprotect(base_ + guard * page_, page_, PROT_NONE);
    constexpr std::size_t pixel_bytes = VideoFrame::cell_size * VideoFrame::bytes_per_row;
    row_.pixels = guard_after ? base_ + 2 * page_ - pixel_bytes : base_ + page_;
    row_.cells = guard_after ? base_ + 4 * page_ - VideoFrame::text_columns : base_ + 3 * page_;
  }
  ~GuardedRow() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  GuardedRow(const GuardedRow&) = delete;
  GuardedRow& operator=(const GuardedRow&) = delete;
  bool mapped() const { return base_ != nullptr; }
  CellRow row() const { return row_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t page_ = 0;
  std::size_t size_ = 0;
  CellRow row_{};
};

TEST_P(GlyphKernelTest, TouchesNothingOutsideTheRow) {
  std::mt19937 random(9);
  PathSwitch use(GetParam());
  for (bool guard_after : {false, true}) {
    GuardedRow guarded(guard_after);
    ASSERT_TRUE(guarded.mapped());
    for (Bytes kind : {Bytes::symbols, Bytes::any}) {
      for (int column = 1; column <= 80; ++column) {
        for (int length = 0; length <= 81 - column; ++length) {
          for (int blanks = 0; blanks <= std::min(14, 81 - column - length); ++blanks) {
            std::string text = random_text(random, length, kind);
            platform::draw_cells(guarded.row(), column - 1, text, blanks);
          }
        }
      }
    }
  }
}

constexpr GlyphPath all_fast_paths[] = {GlyphPath::avx2, GlyphPath::sse2, GlyphPath::portable};
INSTANTIATE_TEST_SUITE_P(Paths, GlyphKernelTest, ::testing::ValuesIn(all_fast_paths),
                         [](const auto& info) { return std::string(path_name(info.param)); });

TEST(GlyphPaths, TheChosenPathIsAvailableAndThePlainOnesAlwaysAre) {
  EXPECT_TRUE(glyph_path_available(glyph_path));
  EXPECT_TRUE(glyph_path_available(GlyphPath::portable));
  EXPECT_TRUE(glyph_path_available(GlyphPath::one_by_one));
}

// A path is available exactly where the processor has its instructions: a path wrongly
// reported missing would be skipped by every test of it.
TEST(GlyphPaths, EveryPathTheProcessorHasIsAvailable) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  EXPECT_TRUE(glyph_path_available(GlyphPath::sse2));
  EXPECT_EQ(glyph_path_available(GlyphPath::avx2), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(glyph_path, __builtin_cpu_supports("avx2") ? GlyphPath::avx2 : GlyphPath::sse2);
#else
  EXPECT_FALSE(glyph_path_available(GlyphPath::sse2));
  EXPECT_FALSE(glyph_path_available(GlyphPath::avx2));
  EXPECT_EQ(glyph_path, GlyphPath::portable);
#endif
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

// Item i (0-3) of a phase line, as the run prints it.
void print_item_of_line(int phase, int i) {
  switch (i) {
    case 0: print_double(value_a, PrintSeparator::comma); break;
    case 1: print_double(value_b, PrintSeparator::comma); break;
    case 2: print_double(value_c, PrintSeparator::semicolon); break;
    default: print_text(phase_closing_text(phase), PrintSeparator::end); break;
  }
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

// Each item of each line of the eight phases as the run prints it (its place, its zones,
// the cycle back to row 5), printed first the plain way and then by each path under test,
// each time from the same cursor over rows scribbled the same way: the rows the item can touch (its
// own and the next, none of the run's line ends scrolls) and the cursor come out the same.
TEST_F(WholeRun, EveryPathPrintsEachItemAsOneByOneDoes) {
  std::vector<GlyphPath> paths;
  std::string missing;
  for (GlyphPath path : all_fast_paths) {
    if (glyph_path_available(path)) {
      paths.push_back(path);
    } else {
      missing += std::string(" ") + path_name(path);
    }
  }
  long items = 0;
  for (int phase = 1; phase <= phase_count; ++phase) {
    const int cycle_length = static_cast<int>(phase_cycle_length(phase));
    set_cursor(5, 1);
    for (int x = 1, in_cycle = 0; x <= 50000; ++x) {
      phase_body(phase, static_cast<float>(x));
      for (int item = 0; item < 4; ++item) {
        const Cursor start{screen.cursor_row, screen.cursor_column};
        const int last_row = std::min(start.row + 1, 24);
        std::string expected;
        Cursor end{};
        {
          PathSwitch use(GlyphPath::one_by_one);
          scribble_rows(screen.video.drawn(), start.row, last_row);
          print_item_of_line(phase, item);
          expected = rows_of(screen.video.drawn(), start.row, last_row);
          end = {screen.cursor_row, screen.cursor_column};
        }
        for (GlyphPath path : paths) {
          PathSwitch use(path);
          screen.cursor_row = start.row;
          screen.cursor_column = start.column;
          scribble_rows(screen.video.drawn(), start.row, last_row);
          print_item_of_line(phase, item);
          ASSERT_TRUE(rows_of(screen.video.drawn(), start.row, last_row) == expected &&
                      screen.cursor_row == end.row && screen.cursor_column == end.column)
              << path_name(path) << ", phase " << phase << ", x = " << x << ", item " << item;
        }
        ++items;
      }
      if (++in_cycle == cycle_length) {
        in_cycle = 0;
        set_cursor(5, 1);
      }
    }
  }
  EXPECT_EQ(items, 1600000);
  if (!missing.empty()) GTEST_SKIP() << "compared every path but" << missing << ", which this processor lacks";
}

}  // namespace
}  // namespace quillmere
