// Random print sequences: texts of every length and byte, every separator, every cursor
// place, text windows and line widths set through the Screen's fields, control bytes and
// scrolling. After every item the plain path's screen (pixels and cell bytes) and cursor
// are what a model of the print rules, one character at a time, says; every other glyph
// path leaves the whole video memory and the cursor exactly as the plain path does; and
// with standard output redirected the text is what the model writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/screen.h"
#include "platform/display.h"
#include "platform/font.h"
#include "platform/output.h"
#include "platform/x86/glyph_kernels.h"
#include "runtime/errors.h"
#include "tests/support/drawn_screen.h"
#include "tests/support/glyph_paths.h"
#include "tests/support/redirected_stdout.h"

namespace quillmere {
namespace {

using platform::GlyphPath;
using platform::VideoFrame;
using testing_support::path_name;
using testing_support::PathSwitch;
using testing_support::RedirectedStdout;

constexpr int rows = VideoFrame::text_rows;
constexpr int columns = VideoFrame::text_columns;
constexpr std::uint8_t blank = ' ';

// ---- The model: the print rules one character at a time --------------------------------

struct Model {
  std::uint8_t cells[rows][columns];
  int row = 1;
  int column = 1;
  int line_width = 80;
  int window_top = 1;
  int window_bottom = 24;
  bool to_text = false;
  std::string text;  // what goes to standard output when it is redirected
  int text_column = 1;

  int& current_column() { return to_text ? text_column : column; }

  void scroll() {
    std::memmove(cells[0], cells[1], sizeof cells[0] * (rows - 2));
    std::memset(cells[rows - 2], blank, sizeof cells[0]);
  }
  void new_line() {
    if (to_text) {
      text += "\r\n";
      text_column = 1;
      return;
    }
    column = 1;
    if (row == rows) row = window_bottom;
    if (row == window_bottom) {
      scroll();
    } else {
      ++row;
    }
  }
  void draw(std::uint8_t ch) {
    if (current_column() > line_width) new_line();
    if (to_text) {
      text += static_cast<char>(ch);
      ++text_column;
    } else {
      cells[row - 1][column - 1] = ch;
      ++column;
    }
  }
  void home() {
    row = window_top;
    column = 1;
  }
  void put_char(std::uint8_t ch) {
    switch (ch) {
      case 7: return;
      case 9:
        do {
          draw(blank);
        } while ((current_column() - 1) % 8 != 0 && current_column() <= line_width);
        return;
      case 10:
      case 13: new_line(); return;
      case 11:
        if (!to_text) home();
        return;
      case 12:
        if (to_text) return;
        for (int r = window_top; r <= window_bottom; ++r) std::memset(cells[r - 1], blank, columns);
        std::memset(cells[rows - 1], blank, columns);
        home();
        return;
      case 28:
        if (to_text) return;
        if (column < line_width) {
          ++column;
        } else if (row < window_bottom) {
          ++row;
          column = 1;
        }
        return;
      case 29:
        if (to_text) return;
        if (column > 1) {
          column = std::min(column - 1, line_width);
        } else if (row > window_top) {
          --row;
          column = line_width;
        }
        return;
      case 30:
        if (!to_text && row > window_top) --row;
        return;
      case 31:
        if (!to_text && row < window_bottom) ++row;
        return;
      default: draw(ch);
    }
  }
  void print(const std::string& item, PrintSeparator separator) {
    const int used = current_column() - 1;
    if (static_cast<int>(item.size()) > line_width - used && used > 0) new_line();
    for (char c : item) put_char(static_cast<std::uint8_t>(c));
    if (separator == PrintSeparator::end) new_line();
    if (separator == PrintSeparator::comma) {
      const int p = current_column() - 1;
      const int s = 14 - p % 14;
      if (line_width - p >= s + 14) {
        for (int i = 0; i < s; ++i) draw(blank);
      } else if (p > 0) {
        new_line();
      }
    }
  }
};

// ---- Random sequences -------------------------------------------------------------------

struct Sequence {
  int window_top;
  int window_bottom;
  int line_width;
  int row;
  int column;
  std::vector<std::pair<std::string, PrintSeparator>> items;
};

std::string random_item(std::mt19937& random) {
  static const std::string symbols = "0123456789 +-.DE";
  static const std::string controls = "\x07\x09\x0a\x0b\x0c\x0d\x1c\x1d\x1e\x1f";
  const int kind = static_cast<int>(random() % 6);
  const int length = kind == 5 ? static_cast<int>(random() % 200)
                               : static_cast<int>(random() % (kind == 0 ? 4 : 40));
  std::string item;
  for (int i = 0; i < length; ++i) {
    switch (kind) {
      case 0:  // short closing texts: blanks or one byte
      case 1: item += random() % 3 == 0 ? static_cast<char>(random()) : ' '; break;
      case 2: item += symbols[random() % symbols.size()]; break;  // number texts
      case 3:  // numbers with a control byte now and then
        item += random() % 12 == 0 ? controls[random() % controls.size()]
                                   : symbols[random() % symbols.size()];
        break;
      default: item += static_cast<char>(random()); break;  // any byte at all
    }
  }
  return item;
}

Sequence random_sequence(std::mt19937& random, int length) {
  Sequence sequence;
  // Mostly the run's own window and width, the others often enough.
  if (random() % 3 == 0) {
    sequence.window_top = 1;
    sequence.window_bottom = 24;
    sequence.line_width = 80;
  } else {
    sequence.window_top = 1 + static_cast<int>(random() % 24);
    sequence.window_bottom =
        sequence.window_top + static_cast<int>(random() % (25 - sequence.window_top));
    sequence.line_width = 1 + static_cast<int>(random() % 80);
  }
  sequence.row = 1 + static_cast<int>(random() % 25);
  sequence.column = 1 + static_cast<int>(random() % 81);
  for (int i = 0; i < length; ++i) {
    const auto separator = static_cast<PrintSeparator>(random() % 3);
    sequence.items.emplace_back(random_item(random), separator);
  }
  return sequence;
}

void print(const std::string& item, PrintSeparator separator, bool as_number) {
  if (as_number) {
    print_number_item(item, separator);
  } else {
    print_text(item, separator);
  }
}

// Whether `item` may go as a number item: one never holds a control byte.
bool may_be_number(const std::string& item) {
  for (char c : item) {
    if (is_control_byte(static_cast<std::uint8_t>(c))) return false;
  }
  return true;
}

struct State {
  std::unique_ptr<VideoFrame> frame = std::make_unique<VideoFrame>();
  int row = 0;
  int column = 0;

  void take() {
    *frame = screen.video.drawn();
    row = screen.cursor_row;
    column = screen.cursor_column;
  }
  void put_back() const {
    screen.video.drawn() = *frame;
    screen.cursor_row = row;
    screen.cursor_column = column;
  }
  bool operator==(const State& other) const {
    return row == other.row && column == other.column &&
           std::memcmp(frame.get(), other.frame.get(), sizeof *frame) == 0;
  }
};

// The first difference between the Screen and the model, or "".
std::string differs_from_model(const Model& model) {
  if (screen.cursor_row != model.row || screen.cursor_column != model.column) {
    return "cursor " + std::to_string(screen.cursor_row) + "," +
           std::to_string(screen.cursor_column) + ", not " + std::to_string(model.row) + "," +
           std::to_string(model.column);
  }
  const VideoFrame& frame = screen.video.drawn();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::uint8_t ch = model.cells[r][c];
      const std::string place = "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1);
      if (frame.cell_bytes[r * columns + c] != ch) {
        return "cell byte at " + place + ": " + std::to_string(frame.cell_bytes[r * columns + c]) +
               ", not " + std::to_string(ch);
      }
      for (int y = 0; y < 8; ++y) {
        if (frame.pixels[(r * 8 + y) * columns + c] != platform::font_glyphs[ch][y]) {
          return "pixels at " + place + " are not the glyph of " + std::to_string(ch);
        }
      }
    }
  }
  return "";
}

class PrintSequences : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::enter_drawn_screen();
    set_console_writer(nullptr);
    for (GlyphPath path : {GlyphPath::avx2, GlyphPath::sse2, GlyphPath::portable}) {
      if (platform::glyph_path_available(path)) {
        paths_.push_back(path);
      } else {
        missing_ += std::string(" ") + path_name(path);
      }
    }
  }
  void TearDown() override { reset_screen(); }

  // The Screen and the model at the start of `sequence`: everything blank, the window, the
  // width and the cursor set through the Screen's fields.
  void start(const Sequence& sequence, Model& model) {
    testing_support::enter_drawn_screen();
    screen.window_top = sequence.window_top;
    screen.window_bottom = sequence.window_bottom;
    screen.line_width = sequence.line_width;
    screen.cursor_row = sequence.row;
    screen.cursor_column = sequence.column;
    std::memset(model.cells, blank, sizeof model.cells);
    model.window_top = sequence.window_top;
    model.window_bottom = sequence.window_bottom;
    model.line_width = sequence.line_width;
    model.row = sequence.row;
    model.column = sequence.column;
  }

  std::vector<GlyphPath> paths_;
  std::string missing_;
};

TEST_F(PrintSequences, TheBlankGlyphIsAllBackground) {
  for (int y = 0; y < 8; ++y) ASSERT_EQ(platform::font_glyphs[blank][y], 0);
}

TEST_F(PrintSequences, EveryPathLeavesWhatThePlainPathAndTheRulesLeave) {
  std::mt19937 random(2024);
  State before, plain, tested;
  for (int s = 0; s < 2000; ++s) {
    const Sequence sequence = random_sequence(random, 12);
    Model model;
    start(sequence, model);
    for (std::size_t i = 0; i < sequence.items.size(); ++i) {
      const auto& [item, separator] = sequence.items[i];
      const bool as_number = may_be_number(item) && random() % 2 == 0;
      before.take();
      {
        PathSwitch use(GlyphPath::one_by_one);
        print(item, separator, as_number);
      }
      model.print(item, separator);
      const std::string difference = differs_from_model(model);
      ASSERT_EQ(difference, "") << "sequence " << s << ", item " << i << " (" << item.size()
                                << " bytes, separator " << static_cast<int>(separator) << ")";
      plain.take();
      for (GlyphPath path : paths_) {
        before.put_back();
        PathSwitch use(path);
        print(item, separator, as_number);
        tested.take();
        ASSERT_TRUE(tested == plain) << path_name(path) << ": sequence " << s << ", item " << i
                                     << " (" << item.size() << " bytes, separator "
                                     << static_cast<int>(separator) << ")";
      }
      plain.put_back();
    }
  }
  if (!missing_.empty()) GTEST_SKIP() << "compared every path but" << missing_ << ", which this processor lacks";
}

// ---- The same sequences written as text ---------------------------------------------------

// With standard output redirected the items go there as the model writes them, whatever the
// glyph path, and the Screen is left as it was.
TEST_F(PrintSequences, RedirectedTextIsWhatTheRulesWrite) {
  std::mt19937 random(77);
  for (int s = 0; s < 200; ++s) {
    const Sequence sequence = random_sequence(random, 12);
    const GlyphPath path =
        s % 2 == 0 || paths_.empty() ? GlyphPath::one_by_one : paths_[s % paths_.size()];
    PathSwitch use(path);
    Model model;
    start(sequence, model);
    model.to_text = true;
    const int text_column = 1 + static_cast<int>(random() % 81);
    model.text_column = text_column;
    screen.text_to_stdout = true;
    screen.stdout_column = text_column;
    State before;
    before.take();
    // Every third sequence with each item's first piece refused by the output's buffer, as
    // a console's or a failed output's are: the piece then goes through the library.
    const bool buffer_refuses = s % 3 == 0;
    std::string written;
    {
      RedirectedStdout file;
      for (const auto& [item, separator] : sequence.items) {
        if (buffer_refuses) platform::stdout_buffer::piece_limit = 0;
        print(item, separator, may_be_number(item) && random() % 2 == 0);
        model.print(item, separator);
      }
      written = file.contents();
    }
    screen.text_to_stdout = false;
    ASSERT_EQ(written, model.text) << "sequence " << s << " on " << path_name(path)
                                   << (buffer_refuses ? ", the buffer refusing" : "");
    ASSERT_EQ(screen.stdout_column, model.text_column) << "sequence " << s;
    State after;
    after.take();
    ASSERT_TRUE(after == before) << "sequence " << s << ": the Screen changed";
  }
}

// ---- Frame offers -------------------------------------------------------------------------

// A back-end that asks for a frame gets one after every print item: each kind of item, with
// each separator, shows in the next frame it takes.
TEST_F(PrintSequences, EveryItemOffersAFrame) {
  const std::string items[] = {" ", "    ", "x", " .8414709848078965 ", "ab\rcd",
                               std::string(100, 'w')};
  for (GlyphPath path : {GlyphPath::one_by_one, platform::glyph_path}) {
    PathSwitch use(path);
    for (const std::string& item : items) {
      for (PrintSeparator separator :
           {PrintSeparator::comma, PrintSeparator::semicolon, PrintSeparator::end}) {
        for (bool as_number : {false, true}) {
          if (as_number && !may_be_number(item)) continue;
          testing_support::enter_drawn_screen();
          screen.cursor_row = 5;
          screen.cursor_column = 3;
          (void)screen.video.latest_frame();  // taken: the back-end wants the next one
          print(item, separator, as_number);
          const VideoFrame& shown = screen.video.latest_frame();
          ASSERT_EQ(std::memcmp(&shown, &screen.video.drawn(), sizeof shown), 0)
              << path_name(path) << ": \"" << item << "\", separator "
              << static_cast<int>(separator) << (as_number ? " as a number item" : "");
        }
      }
    }
  }
}

// Each way of clearing offers a frame: the whole screen, the text window, a smaller viewport.
// What is cleared is first shown, so that a frame not offered shows it still.
TEST_F(PrintSequences, EveryClearOffersAFrame) {
  for (std::optional<int> which : {std::optional<int>{}, std::optional<int>{0},
                                   std::optional<int>{1}, std::optional<int>{2}}) {
    testing_support::enter_drawn_screen();
    if (which == 1) screen.viewport = {0, 0, 100, 50};
    (void)screen.video.latest_frame();
    print_text("before the clear", PrintSeparator::end);
    ASSERT_EQ(screen.video.latest_frame().cell_bytes[0], 'b');
    clear_screen(which);
    const VideoFrame& shown = screen.video.latest_frame();
    EXPECT_EQ(std::memcmp(&shown, &screen.video.drawn(), sizeof shown), 0)
        << (which ? std::to_string(*which) : "no argument");
  }
}

// The separators' codes, by which the program's print-item operations carry them.
TEST_F(PrintSequences, SeparatorCodes) {
  EXPECT_EQ(static_cast<int>(PrintSeparator::comma), 0);
  EXPECT_EQ(static_cast<int>(PrintSeparator::semicolon), 1);
  EXPECT_EQ(static_cast<int>(PrintSeparator::end), 2);
}

// The console text of an error report offers a frame as a print item does.
TEST_F(PrintSequences, ConsoleTextOffersAFrame) {
  (void)screen.video.latest_frame();
  write_console_text("Illegal function call\r\n");
  const VideoFrame& shown = screen.video.latest_frame();
  EXPECT_EQ(std::memcmp(&shown, &screen.video.drawn(), sizeof shown), 0);
}

// The mode switch hands the Screen to the display, which from then on can ask for what is
// drawn at any time.
TEST_F(PrintSequences, TheModeSwitchShowsTheScreen) {
  screen.video.set_pixel_byte(100, 0x5A);  // drawn with no frame offered
  (void)screen.video.latest_frame();
  platform::display_refresh_now();
  const VideoFrame& shown = screen.video.latest_frame();
  EXPECT_EQ(shown.pixels[100], 0x5A);
}

}  // namespace
}  // namespace quillmere
