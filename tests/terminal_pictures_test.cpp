// The picture back-end's pure parts: the terminal's replies read strictly, the layout of
// the 640x200 pixels in a text area, and the sixel images decoded back into pixels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/terminal/kitty_image.h"
#include "platform/terminal/picture_layout.h"
#include "platform/terminal/sixel_image.h"
#include "platform/terminal/terminal_pictures.h"
#include "platform/terminal/terminal_query.h"
#include "support/kitty_screen.h"
#include "support/sixel_screen.h"

namespace quillmere::platform {
namespace {

// ---------------------------------------------------------------------------------------
// Replies and keys

struct ReplyCase {
  const char* name;
  std::string_view bytes;
  bool attributes_seen;
  bool sixel;
  int area_width, area_height;
  int largest_width, largest_height;
  std::string_view keys;  // what goes into the type-ahead, in order
};

// Recorded from real terminals where a terminal is named.
const ReplyCase reply_cases[] = {
    {"xterm -ti vt340 (recorded)",
     "\x1b[?2;0;800;500S\x1b[?63;1;2;4;6;9;15;16;22;28c", true, true, 0, 0, 800, 500, ""},
    {"xterm, default VT420 (no sixel)", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, false,
     0, 0, 0, 0, ""},
    {"tmux 3.3 answers for itself", "\x1b[?1;2c", true, false, 0, 0, 0, 0, ""},
    {"VT100 form: its 4 is no sixel", "\x1b[?1;4c", true, false, 0, 0, 0, 0, ""},
    {"Linux console", "\x1b[?6c", true, false, 0, 0, 0, 0, ""},
    {"text area size and sixel", "\x1b[4;500;800t\x1b[?62;4;22c", true, true, 800, 500, 0, 0,
     ""},
    {"graphics query refused", "\x1b[?2;3S\x1b[?62;4c", true, true, 0, 0, 0, 0, ""},
    {"graphics query failed, sizes meaningless", "\x1b[?2;1;9;9S\x1b[?62;4c", true, true, 0, 0,
     0, 0, ""},
    {"nothing yet", "", false, false, 0, 0, 0, 0, ""},
    {"half a reply, then a pause", "\x1b[?63;1;4", false, false, 0, 0, 0, 0, ""},
    {"a key before the replies", "x\x1b[?62;4c", true, true, 0, 0, 0, 0, "x"},
    {"an arrow key before the replies", "\x1b[A\x1b[?62;4c", true, true, 0, 0, 0, 0, "\x1b[A"},
    {"Escape alone, then the reply", "\x1b\x1b[?62;4c", true, true, 0, 0, 0, 0, "\x1b"},
    {"Escape alone at the end, after a pause", "ab\x1b", false, false, 0, 0, 0, 0, "ab\x1b"},
    {"Alt+x and a function key", "\x1b" "x\x1b[15~", false, false, 0, 0, 0, 0,
     "\x1bx\x1b[15~"},
    // Shapes no key has, that no form of the table takes: dropped, never keys.
    {"a number too large for any size", "\x1b[?2;0;5000000;800S\x1b[?62c", true, false, 0, 0,
     0, 0, ""},
    {"an empty parameter is 0", "\x1b[?2;;800;500S\x1b[?62c", true, false, 0, 0, 800, 500, ""},
    // kitty's attributes end with an empty parameter: still the sentinel.
    {"kitty 0.26 (recorded)", "\x1b_Gi=31;OK\x1b\\\x1b[4;475;800t\x1b[6;19;10t\x1b[?62;c", true,
     false, 800, 475, 0, 0, ""},
    {"the graphics query refused", "\x1b_Gi=31;EINVAL:unsupported\x1b\\\x1b[?62;c", true, false,
     0, 0, 0, 0, ""},
    {"another APC is keys (Alt+_, then keys)", "\x1b_Gi=7;OK\x1b\\\x1b[?62;c", true, false, 0, 0,
     0, 0, "\x1b_Gi=7;OK\x1b\\"},
    // mlterm answers the largest-picture query for another item, with status 3.
    {"mlterm 3.9 (recorded)", "\x1b[?1;3;0S\x1b[?63;1;2;3;4;7;29c", true, true, 0, 0, 0, 0, ""},
    {"xterm allowing window reports (recorded)",
     "\x1b[4;500;800t\x1b[6;20;10t\x1b[?2;0;800;500S\x1b[?63;1;2;4;6;9;15;16;22;28c", true,
     true, 800, 500, 800, 500, ""},
    {"too many parameters", "\x1b[?62;1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9;1;2;3;4;5;6c", false,
     false, 0, 0, 0, 0, ""},
    {"a secondary attributes reply", "\x1b[>41;379;0c\x1b[?62c", true, false, 0, 0, 0, 0, ""},
    {"a control byte inside a reply", "\x1b[?62;\n4c\x1b[?62c", true, false, 0, 0, 0, 0,
     "\n4c"},
    // Without a private marker a sequence of no known form may be a key.
    {"the size reply with a wrong first number", "\x1b[8;25;80t\x1b[?62c", true, false, 0, 0, 0,
     0, "\x1b[8;25;80t"},
    {"a late second reply is taken, not typed", "\x1b[?62;4c\x1b[?62;4ck", true, true, 0, 0, 0,
     0, "k"},
    // A known final byte with the wrong count of numbers is no form of the table.
    {"the picture size with a number missing", "\x1b[?2;0;800S\x1b[?62c", true, false, 0, 0, 0,
     0, ""},
    {"the area size with a number missing", "\x1b[4;500t\x1b[?62c", true, false, 0, 0, 0, 0,
     "\x1b[4;500t"},
    {"a reply cut off after its marker", "\x1b[?\x1b[?62c", true, false, 0, 0, 0, 0, ""},
};

// Sequences longer than any reply, as the filter bounds them.
std::string repeated(std::string_view start, char byte, std::size_t count, std::string_view end) {
  return std::string(start) + std::string(count, byte) + std::string(end);
}
const std::string long_reply_cut = repeated("\x1b[?", ';', 100, "\nx\x1b[?62c");
const std::string long_key_sequence = repeated("\x1b[", '1', 100, "A\x1b[?62c");
const std::string long_key_keys = repeated("\x1b[", '1', 100, "A");
const ReplyCase long_cases[] = {
    {"an endless reply cut by a control byte: dropped, the byte a key", long_reply_cut, true,
     false, 0, 0, 0, 0, "\nx"},
    {"an overlong sequence without a marker: every byte a key", long_key_sequence, true, false,
     0, 0, 0, 0, long_key_keys},
};

// The filter's result for `bytes` fed in pieces of `piece` bytes, with a pause at the end.
struct Filtered {
  TerminalReplies replies;
  std::string keys;
  long reply_bytes;
};
Filtered filter(std::string_view bytes, std::size_t piece) {
  TerminalInput input;
  static TypeAhead keys;
  keys = TypeAhead{};
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::string_view part = bytes.substr(at, piece);
    input.feed(part.data(), part.size(), keys);
  }
  input.end_pending(keys);
  return {input.replies(), std::string(keys.held()), input.reply_bytes()};
}

TEST(TerminalReplies, RecordedExchangesWholeAndByteByByte) {
  std::vector<ReplyCase> cases(std::begin(reply_cases), std::end(reply_cases));
  cases.insert(cases.end(), std::begin(long_cases), std::end(long_cases));
  for (const ReplyCase& c : cases) {
    for (std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{5}}) {
      Filtered f = filter(c.bytes, piece);
      const TerminalReplies& r = f.replies;
      EXPECT_EQ(r.attributes_seen, c.attributes_seen) << c.name << ", pieces of " << piece;
      EXPECT_EQ(r.sixel, c.sixel) << c.name;
      EXPECT_EQ(r.area_width, c.area_width) << c.name;
      EXPECT_EQ(r.area_height, c.area_height) << c.name;
      EXPECT_EQ(r.largest_width, c.largest_width) << c.name;
      EXPECT_EQ(r.largest_height, c.largest_height) << c.name;
      EXPECT_EQ(f.keys, c.keys) << c.name << ", pieces of " << piece;
      EXPECT_EQ(f.reply_bytes + static_cast<long>(f.keys.size()),
                static_cast<long>(c.bytes.size()))
          << c.name << ": every byte a key or a reply's";
    }
  }
}

TEST(TerminalReplies, TheGraphicsReplyAndTheCellSize) {
  Filtered kitty = filter("\x1b_Gi=31;OK\x1b\\\x1b[4;475;800t\x1b[6;19;10t\x1b[?62;c", 1);
  EXPECT_TRUE(kitty.replies.graphics);
  EXPECT_EQ(kitty.replies.cell_width, 10);
  EXPECT_EQ(kitty.replies.cell_height, 19);
  EXPECT_FALSE(filter("\x1b_Gi=31;EINVAL:unsupported\x1b\\\x1b[?62;c", 1).replies.graphics);
}

// The graphics query is not sent where a multiplexer would take it for a title, or the
// Linux console print it.
TEST(GraphicsQuery, SentOutsideMultiplexersAndTheConsole) {
  struct Case {
    const char* term;
    const char* tmux;
    const char* sty;
    bool safe;
  };
  const Case cases[] = {
      {"xterm-kitty", nullptr, nullptr, true},
      {"xterm-256color", nullptr, nullptr, true},
      {nullptr, nullptr, nullptr, true},
      {"xterm-kitty", "/tmp/tmux-0/default,1,0", nullptr, false},
      {"xterm-kitty", nullptr, "1234.pts-0.host", false},
      {"xterm-kitty", "", "", true},
      {"screen-256color", nullptr, nullptr, false},
      {"tmux-256color", nullptr, nullptr, false},
      {"screen", nullptr, nullptr, false},
      {"linux", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graphics_query_safe(c.term, c.tmux, c.sty), c.safe)
        << (c.term ? c.term : "(no TERM)") << " TMUX=" << (c.tmux ? c.tmux : "(unset)")
        << " STY=" << (c.sty ? c.sty : "(unset)");
  }
}

TEST(TerminalReplies, KeysAmongTheRepliesKeepTheirOrder) {
  Filtered f = filter("ab\x1b[?2;0;800;500S\x1b[Axy\x1b[?62;4c", 64);
  EXPECT_EQ(f.keys, "ab\x1b[Axy");
  EXPECT_EQ(f.replies.largest_width, 800);
  EXPECT_TRUE(f.replies.sixel);
}

TEST(TerminalReplies, AnEndlessReplyIsBoundedAndDropped) {
  std::string bytes = "\x1b[?";
  bytes.append(10000, ';');
  bytes += "c\x1b[?62;4ck";
  Filtered f = filter(bytes, 4096);
  EXPECT_EQ(f.keys, "k");
  EXPECT_TRUE(f.replies.sixel);
}

TEST(TypeAhead, HoldsTheFirstBytesAndCountsEvery) {
  static TypeAhead keys;
  std::string typed(5000, 'a');
  typed[0] = 'F';
  keys.add(typed.data(), 3000);
  keys.add(typed.data() + 3000, 2000);
  EXPECT_EQ(keys.typed, 5000);
  EXPECT_EQ(keys.held().size(), std::size_t{TypeAhead::capacity});
  EXPECT_EQ(keys.held()[0], 'F');
}

// Asking a terminal: a pseudo-terminal in raw mode, its far end played by the test.
class AskTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&far_end, &near_end, nullptr, nullptr, nullptr), 0);
    termios mode;
    tcgetattr(near_end, &mode);
    cfmakeraw(&mode);
    tcsetattr(near_end, TCSANOW, &mode);
  }
  void TearDown() override {
    close(far_end);
    close(near_end);
  }

  void type(std::string_view bytes) {
    ASSERT_EQ(write(far_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The bytes are waiting at the near end once FIONREAD counts them.
    for (int i = 0; i < 1000 && waiting(near_end) < static_cast<int>(bytes.size()); ++i) {
      usleep(1000);
    }
  }
  static int waiting(int fd) {
    int count = 0;
    ioctl(fd, FIONREAD, &count);
    return count;
  }
  std::string sent() {  // what the program wrote, as the far end reads it
    std::string bytes;
    pollfd in{far_end, POLLIN, 0};
    while (poll(&in, 1, 100) > 0) {
      char buffer[256];
      ssize_t n = read(far_end, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  int far_end = -1;
  int near_end = -1;
  TerminalInput input;
  TypeAhead keys;
};

TEST_F(AskTerminal, KeysAlreadyWaitingAreLeftAndNothingIsAsked) {
  type("ab");
  EXPECT_FALSE(ask_terminal(near_end, near_end, 1000, false, input, keys));
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(waiting(near_end), 2);
}

TEST_F(AskTerminal, TheRepliesAreTakenAndTheKeysKeptInOrder) {
  bool asked = false;
  std::thread program([&] { asked = ask_terminal(near_end, near_end, 60000, false, input, keys); });
  // The far end answers once it has read the queries, a key amid the replies and one
  // after them.
  std::string queries;
  while (queries.size() < terminal_queries.size()) {
    char buffer[64];
    ssize_t n = read(far_end, buffer, sizeof buffer);
    if (n <= 0) break;
    queries.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(queries, terminal_queries);
  std::string_view answer = "\x1b[?2;0;800;500Sq\x1b[?63;1;2;4cxyz";
  EXPECT_EQ(write(far_end, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  program.join();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(input.replies().sixel);
  EXPECT_EQ(input.replies().largest_width, 800);
  // What came after the attributes reply in the same read went through the filter too;
  // anything later is still waiting for the reader.
  std::string later(static_cast<std::size_t>(waiting(near_end)), '?');
  if (!later.empty()) {
    ASSERT_EQ(read(near_end, later.data(), later.size()), static_cast<ssize_t>(later.size()));
  }
  EXPECT_EQ(std::string(keys.held()) + later, "qxyz");
}

TEST_F(AskTerminal, ASilentTerminalIsWaitedForUpToTheLimit) {
  EXPECT_TRUE(ask_terminal(near_end, near_end, 50, false, input, keys));
  EXPECT_FALSE(input.replies().attributes_seen);
  EXPECT_EQ(sent(), terminal_queries);
}

// ---------------------------------------------------------------------------------------
// Layout

struct LayoutCase {
  const char* name;
  TextArea area;
  bool shown;
  int scale_x, scale_y, left, top, first_column, first_row, columns, rows;
};

const LayoutCase layout_cases[] = {
    // xterm 80x25 with the 10x20 font: 800x500 and a 2-pixel border each side.
    {"xterm 10x20, 80x25", {80, 25, 804, 504, 800, 500}, true, 1, 2, 80, 50, 8, 2, 64, 21},
    // xterm's default 6x13 font: 480x325, too small for 640x400.
    {"xterm 6x13, 80x25", {80, 25, 484, 329, 480, 325}, false, 0, 0, 0, 0, 0, 0, 0, 0},
    // 25 rows of 16 pixels hold 400 rows only by touching the last row.
    {"8x16 cells, 80x25", {80, 25, 640, 400, 0, 0}, false, 0, 0, 0, 0, 0, 0, 0, 0},
    // 27 rows: centred, the picture's last cell would be row 26 of 27 and its last band
    // would reach row 27, so it moves up to the top.
    {"8x16 cells, 80x27", {80, 27, 640, 432, 0, 0}, true, 1, 2, 0, 0, 0, 0, 80, 25},
    // 8x16 cells, 100x40: centred at 80,120, cells down to pixel row 527, and the last
    // band's overhang above the last row (624).
    {"8x16 cells, 100x40", {100, 40, 800, 640, 0, 0}, true, 1, 2, 80, 120, 10, 7, 80, 26},
    // Wide enough for 2x but not tall enough for 2x5: the 4:3 rule keeps 1x2.
    {"wide and short", {200, 30, 2000, 600, 4000, 4000}, true, 1, 2, 680, 100, 68, 5, 64, 20},
    // Room for 1280x1000, but the assumed largest picture is 1000x1000.
    {"large, largest not said", {160, 50, 1600, 1500, 0, 0}, true, 1, 2, 480, 550, 48, 18, 64,
     14},
    {"large, largest said", {160, 50, 1600, 1500, 2000, 2000}, true, 2, 5, 160, 250, 16, 8, 128,
     34},
    // A terminal's largest picture smaller than its window.
    {"largest picture 600 wide", {80, 25, 804, 504, 600, 500}, false, 0, 0, 0, 0, 0, 0, 0, 0},
    {"no pixel size", {80, 25, 0, 0, 0, 0}, false, 0, 0, 0, 0, 0, 0, 0, 0},
    // 7680x4320 (384x216 cells of 20x20) that allows pictures as large: the encoder's 4096
    // pixels bound the images, so 6x14 (3840x2800), centred, rows 40 to 180.
    {"7680x4320, largest as large", {384, 216, 7680, 4320, 7680, 4320}, true, 6, 14, 1920, 760,
     96, 38, 192, 140},
    {"no rows", {80, 0, 800, 500, 0, 0}, false, 0, 0, 0, 0, 0, 0, 0, 0},
};

TEST(PictureLayout, ScaleNearestFourToThreeCentredAboveTheLastRow) {
  for (const LayoutCase& c : layout_cases) {
    std::optional<PictureLayout> layout = picture_layout(c.area);
    ASSERT_EQ(layout.has_value(), c.shown) << c.name;
    if (!layout) continue;
    EXPECT_EQ(layout->scale_x, c.scale_x) << c.name;
    EXPECT_EQ(layout->scale_y, c.scale_y) << c.name;
    EXPECT_EQ(layout->left, c.left) << c.name;
    EXPECT_EQ(layout->top, c.top) << c.name;
    EXPECT_EQ(layout->first_column, c.first_column) << c.name;
    EXPECT_EQ(layout->first_row, c.first_row) << c.name;
    EXPECT_EQ(layout->columns, c.columns) << c.name;
    EXPECT_EQ(layout->rows, c.rows) << c.name;
  }
}

// The cell size where a border is part of the window's pixels: xterm -b 30, 80x25 cells of
// 10x20, reports a window of 860x560 pixels.
TEST(CellSize, TheRepliesThatLeaveOutTheBorder) {
  struct Case {
    const char* name;
    std::string_view replies;
    winsize size;
    int cell_width, cell_height;
  };
  const Case cases[] = {
      {"cell size (CSI 16 t)", "\x1b[6;20;10t\x1b[?62;4c", {25, 80, 860, 560}, 10, 20},
      {"text area (CSI 14 t)", "\x1b[4;500;800t\x1b[?62;4c", {25, 80, 860, 560}, 10, 20},
      {"cell size before text area", "\x1b[4;500;800t\x1b[6;20;10t\x1b[?62;4c",
       {25, 80, 860, 560}, 10, 20},
      {"largest picture: the window less 30 each side (xterm's default)",
       "\x1b[?2;0;800;500S\x1b[?63;4c", {25, 80, 860, 560}, 10, 20},
      {"largest picture, borders unequal: no cell said", "\x1b[?2;0;600;500S\x1b[?63;4c",
       {25, 80, 804, 504}, 0, 0},
      {"largest picture not whole cells: no cell said", "\x1b[?2;0;790;490S\x1b[?63;4c",
       {25, 80, 800, 500}, 0, 0},
      {"largest picture larger than the window: no cell said",
       "\x1b[?2;0;1000;700S\x1b[?63;4c", {25, 80, 800, 500}, 0, 0},
      {"nothing said", "\x1b[?63;4c", {25, 80, 860, 560}, 0, 0},
  };
  for (const Case& c : cases) {
    CellSize cell = cell_size_from_replies(filter(c.replies, c.replies.size() + 1).replies, c.size);
    EXPECT_EQ(cell.width, c.cell_width) << c.name;
    EXPECT_EQ(cell.height, c.cell_height) << c.name;
  }
}

TEST(CellSize, TheTextAreaIsTheCellsWhereTheWindowHasRoomForThem) {
  struct Case {
    const char* name;
    winsize size;
    CellSize cell;
    int width, height;
  };
  const Case cases[] = {
      {"border left out", {25, 80, 860, 560}, {10, 20}, 800, 500},
      {"resized, border left out", {30, 100, 1060, 660}, {10, 20}, 1000, 600},
      {"no pixels told", {25, 80, 0, 0}, {10, 20}, 800, 500},
      {"the font grew: the window's pixels", {25, 80, 1000, 700}, {12, 30}, 1000, 700},
      {"no cell known: the window's pixels", {25, 80, 860, 560}, {}, 860, 560},
  };
  for (const Case& c : cases) {
    TextArea area = terminal_text_area(c.size, c.cell);
    EXPECT_EQ(area.columns, c.size.ws_col) << c.name;
    EXPECT_EQ(area.rows, c.size.ws_row) << c.name;
    EXPECT_EQ(area.width, c.width) << c.name;
    EXPECT_EQ(area.height, c.height) << c.name;
  }
  // xterm -b 30: the cells from the window's pixels alone would be 10x22, and the picture
  // 6 pixels off the rows it replaces; from the border-free size they are 10x20.
  std::optional<PictureLayout> layout =
      picture_layout(terminal_text_area({25, 80, 860, 560}, {10, 20}));
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->cell_height, 20);
  EXPECT_EQ(layout->top, 50);
}

TEST(PictureLayout, ScaleYIsTheRoundedFourToThreeRows) {
  // 200 scale_y nearest to 3/4 of 640 scale_x: 480 scale_x. Up to 6: 7 is wider than the
  // encoder's images (widest_sixel_image).
  const int expected[] = {0, 2, 5, 7, 10, 12, 14};
  for (int scale_x = 1; scale_x <= 6; ++scale_x) {
    int width = 640 * scale_x;
    TextArea area{1000, 1000, 10 * 1000, 40 * 1000, width, 200 * expected[scale_x] + 100};
    std::optional<PictureLayout> layout = picture_layout(area);
    ASSERT_TRUE(layout) << scale_x;
    EXPECT_EQ(layout->scale_x, scale_x);
    EXPECT_EQ(layout->scale_y, expected[scale_x]) << scale_x;
  }
}

// ---------------------------------------------------------------------------------------
// Sixel images

// A picture whose every pixel tells its place: a frame, a diagonal, and a checkerboard of
// one-pixel squares in the top-left text cell.
PixelSnapshot test_pixels() {
  PixelSnapshot p{};
  auto set = [&p](int x, int y) {
    p.bytes[y * VideoMemory::bytes_per_row + x / 8] |= static_cast<std::uint8_t>(0x80 >> x % 8);
  };
  for (int x = 0; x < 640; ++x) set(x, 25), set(x, 199);
  for (int y = 25; y < 200; ++y) set(0, y), set(639, y);
  for (int i = 0; i < 200; ++i) set(i * 3, i);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if ((x + y) % 2 == 0) set(x, y);
    }
  }
  return p;
}

// Checks every pixel of the cells from `first_row` for `rows`, as drawn on `screen`, and
// that nothing else was painted.
void expect_rows_drawn(const test::SixelScreen& screen, const PixelSnapshot& pixels,
                       const PictureLayout& l, int first_row, int rows, int screen_width,
                       int screen_height, const char* name) {
  int mismatches = 0;
  int cells_left = l.first_column * l.cell_width;
  int cells_right = (l.first_column + l.columns) * l.cell_width;
  int cells_top = first_row * l.cell_height;
  int cells_bottom = (first_row + rows) * l.cell_height;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      int expected = test::SixelScreen::unpainted;
      if (x >= cells_left && x < cells_right && y >= cells_top && y < cells_bottom) {
        int px = x - l.left;
        int py = y - l.top;
        bool inside = px >= 0 && px < l.width() && py >= 0 && py < l.height();
        bool white = inside && pixels.pixel(px / l.scale_x, py / l.scale_y);
        expected = white ? test::sixel_white : test::sixel_black;
      }
      if (screen.pixel(x, y) != expected && ++mismatches <= 5) {
        ADD_FAILURE() << name << ": pixel " << x << "," << y << " is " << screen.pixel(x, y)
                      << ", expected " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << name;
}

TEST(SixelImage, DecodesToTheScaledPictureInWholeCells) {
  struct Case {
    const char* name;
    TextArea area;
  };
  const Case cases[] = {
      {"1x2, cells 10x20", {80, 25, 804, 504, 800, 500}},
      {"1x2, cells 7x15, odd margins", {97, 31, 679, 465, 0, 0}},
      {"2x5, cells 16x40", {160, 50, 2560, 2000, 2560, 2000}},
  };
  PixelSnapshot pixels = test_pixels();
  for (const Case& c : cases) {
    std::optional<PictureLayout> layout = picture_layout(c.area);
    ASSERT_TRUE(layout) << c.name;
    int width = c.area.columns * layout->cell_width;
    int height = c.area.rows * layout->cell_height;
    test::SixelScreen screen(width, height, layout->cell_width, layout->cell_height);
    std::string bytes;
    append_sixel_rows(bytes, pixels, *layout, layout->first_row, layout->rows);
    screen.receive(bytes);
    EXPECT_EQ(screen.faults(), 0) << c.name;
    EXPECT_EQ(screen.images(), 1) << c.name;
    expect_rows_drawn(screen, pixels, *layout, layout->first_row, layout->rows, width, height,
                      c.name);
  }
}

TEST(SixelImage, SomeRowsPaintThoseCellsAlone) {
  TextArea area{97, 31, 679, 465, 0, 0};  // cells 7x15: no band boundary on a cell boundary
  std::optional<PictureLayout> layout = picture_layout(area);
  ASSERT_TRUE(layout);
  PixelSnapshot pixels = test_pixels();
  for (int first : {layout->first_row, layout->first_row + 3,
                    layout->first_row + layout->rows - 1}) {
    test::SixelScreen screen(679, 465, layout->cell_width, layout->cell_height);
    std::string bytes;
    append_sixel_rows(bytes, pixels, *layout, first, 1);
    screen.receive(bytes);
    EXPECT_EQ(screen.faults(), 0);
    expect_rows_drawn(screen, pixels, *layout, first, 1, 679, 465, "one row");
  }
}

TEST(SixelImage, OnlyImageBytesAndCursorPlacement) {
  std::optional<PictureLayout> layout = picture_layout({80, 25, 804, 504, 800, 500});
  ASSERT_TRUE(layout);
  std::string bytes;
  append_sixel_rows(bytes, test_pixels(), *layout, 2, 21);
  EXPECT_EQ(bytes.rfind("\x1b[3;9H\x1bP0;1;0q\"1;1;640;420#0;2;0;0;0#1;2;100;100;100", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\x1b\\");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    bool escape_at_known_place = b == 0x1b && (i == 0 || i == 6 || i == bytes.size() - 2);
    EXPECT_TRUE((b >= 32 && b < 127) || escape_at_known_place) << "byte " << i;
  }
}

void set_pixel(PixelSnapshot& p, int x, int y, bool white) {
  std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> x % 8);
  std::uint8_t& byte = p.bytes[y * VideoMemory::bytes_per_row + x / 8];
  byte = white ? byte | bit : byte & ~bit;
}

TEST(PictureChanges, OnlyTheCellRowsOfChangedSourceRows) {
  TextArea area{97, 31, 679, 465, 0, 0};  // cells 7x15, picture rows 2 terminal rows each
  std::optional<PictureLayout> layout = picture_layout(area);
  ASSERT_TRUE(layout);
  test::SixelScreen screen(679, 465, layout->cell_width, layout->cell_height);
  PixelSnapshot pixels = test_pixels();
  ShownPicture shown;
  std::string first;
  append_picture_changes(first, pixels, shown, *layout);
  screen.receive(first);
  EXPECT_EQ(screen.images(), 1) << "nothing known: the whole picture at once";

  std::string none;
  append_picture_changes(none, pixels, shown, *layout);
  EXPECT_EQ(none, "") << "nothing changed";

  // Source row 100 lies on terminal rows top + 200 and 201; row 7 on top + 14 and 15, which
  // straddle two cell rows when top + 14 is a cell's last row.
  struct Change {
    int x, y;
  };
  for (const Change& change : {Change{320, 100}, Change{5, 7}, Change{639, 199}}) {
    set_pixel(pixels, change.x, change.y, !pixels.pixel(change.x, change.y));
    std::string bytes;
    append_picture_changes(bytes, pixels, shown, *layout);
    int images_before = screen.images();
    screen.receive(bytes);
    int first_cell_row = (layout->top + change.y * 2) / layout->cell_height;
    int last_cell_row = (layout->top + change.y * 2 + 1) / layout->cell_height;
    EXPECT_EQ(screen.images() - images_before, 1) << change.y;
    EXPECT_EQ(bytes.rfind("\x1b[" + std::to_string(first_cell_row + 1) + ";", 0), 0u)
        << change.y;
    EXPECT_NE(bytes.find(";" + std::to_string((last_cell_row - first_cell_row + 1) * 15) + "#"),
              std::string::npos)
        << change.y << ": the image's height is its cell rows'";
  }
  // Two rows far apart: two images.
  set_pixel(pixels, 1, 30, true);
  set_pixel(pixels, 1, 150, true);
  std::string two;
  append_picture_changes(two, pixels, shown, *layout);
  int images_before = screen.images();
  screen.receive(two);
  EXPECT_EQ(screen.images() - images_before, 2);

  EXPECT_EQ(screen.faults(), 0);
  expect_rows_drawn(screen, pixels, *layout, layout->first_row, layout->rows, 679, 465,
                    "after the changes");
}

// Compares every pixel of a test screen of `width` x `height`, `actual(x, y)`, with what it
// should show, `expected(x, y)`.
template <class Actual, class Expected>
void expect_pixels(int width, int height, Actual actual, Expected expected, const char* name) {
  int mismatches = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (actual(x, y) != expected(x, y) && ++mismatches <= 5) {
        ADD_FAILURE() << name << ": pixel " << x << "," << y << " is " << actual(x, y)
                      << ", expected " << expected(x, y);
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << name;
}

// Checks every pixel of the cells from `first_row` for `rows`, as drawn on `screen` (a
// test terminal whose pixels are `white`, `black` or Screen::unpainted), and that nothing
// else was painted.
template <class Screen>
void expect_cells_drawn(const Screen& screen, int white, int black, const PixelSnapshot& pixels,
                        const PictureLayout& l, int first_row, int rows, int screen_width,
                        int screen_height, const char* name) {
  int cells_left = l.first_column * l.cell_width;
  int cells_right = (l.first_column + l.columns) * l.cell_width;
  int cells_top = first_row * l.cell_height;
  int cells_bottom = (first_row + rows) * l.cell_height;
  auto expected = [&](int x, int y) {
    if (x < cells_left || x >= cells_right || y < cells_top || y >= cells_bottom) {
      return Screen::unpainted;
    }
    int px = x - l.left;
    int py = y - l.top;
    bool inside = px >= 0 && px < l.width() && py >= 0 && py < l.height();
    return inside && pixels.pixel(px / l.scale_x, py / l.scale_y) ? white : black;
  };
  expect_pixels(
      screen_width, screen_height, [&](int x, int y) { return screen.pixel(x, y); }, expected,
      name);
}

// ---------------------------------------------------------------------------------------
// Images of the kitty graphics protocol

// The text area of kitty 0.26 at 80x25 with a 12-point font: cells of 10x19.
constexpr TextArea kitty_area{80, 25, 800, 475, kitty_largest_picture, kitty_largest_picture, 0};

void expect_kitty_rows_drawn(const test::KittyScreen& screen, const PixelSnapshot& pixels,
                             const PictureLayout& l, int first_row, int rows, int screen_width,
                             int screen_height, const char* name) {
  expect_cells_drawn(screen, 255, 0, pixels, l, first_row, rows, screen_width, screen_height,
                     name);
}

TEST(KittyImage, DecodesToTheScaledPictureInWholeCells) {
  struct Case {
    const char* name;
    TextArea area;
  };
  const Case cases[] = {
      {"1x2, kitty's cells 10x19", kitty_area},
      {"1x2, cells 7x15, odd margins", {97, 31, 679, 465, 0, 0, 0}},
      {"1x2, cells 9x15, margins of 4 and 5", {80, 30, 720, 450, 0, 0, 0}},
      {"2x5, cells 16x40", {160, 50, 2560, 2000, kitty_largest_picture, kitty_largest_picture, 0}},
      {"3x7, cells 9x17", {240, 100, 2160, 1700, kitty_largest_picture, kitty_largest_picture, 0}},
  };
  PixelSnapshot pixels = test_pixels();
  for (const Case& c : cases) {
    std::optional<PictureLayout> layout = picture_layout(c.area);
    ASSERT_TRUE(layout) << c.name;
    int width = c.area.columns * layout->cell_width;
    int height = c.area.rows * layout->cell_height;
    for (int band_rows : {1, 4, layout->rows}) {
      test::KittyScreen screen(width, height, layout->cell_width, layout->cell_height);
      ShownPicture shown;
      std::string bytes;
      append_kitty_changes(bytes, pixels, shown, *layout, band_rows);
      screen.receive(bytes);
      EXPECT_EQ(screen.faults(), 0) << c.name;
      EXPECT_EQ(screen.images_shown(), (layout->rows + band_rows - 1) / band_rows) << c.name;
      expect_kitty_rows_drawn(screen, pixels, *layout, layout->first_row, layout->rows, width,
                              height, c.name);
    }
  }
}

// Random pixels deflate least: the whole picture as one image, at 2x5, needs several chunks.
TEST(KittyImage, ALargeImageGoesInChunks) {
  TextArea area{160, 50, 2560, 2000, kitty_largest_picture, kitty_largest_picture, 0};
  std::optional<PictureLayout> layout = picture_layout(area);
  ASSERT_TRUE(layout);
  PixelSnapshot pixels{};
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : pixels.bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  std::string bytes;
  append_kitty_rows(bytes, pixels, *layout, layout->first_row, layout->rows, 7);
  EXPECT_GT(bytes.size(), 3u * kitty_chunk_bytes);
  test::KittyScreen screen(2560, 2000, layout->cell_width, layout->cell_height);
  screen.receive(bytes);
  EXPECT_EQ(screen.faults(), 0);
  EXPECT_EQ(screen.images_sent(), 1);
  expect_kitty_rows_drawn(screen, pixels, *layout, layout->first_row, layout->rows, 2560, 2000,
                          "random pixels");
}

TEST(KittyImage, OnlyPrintableBytesBetweenTheEscapes) {
  std::optional<PictureLayout> layout = picture_layout(kitty_area);
  ASSERT_TRUE(layout);
  std::string bytes;
  append_kitty_rows(bytes, test_pixels(), *layout, layout->first_row, 3, 1000);
  EXPECT_EQ(bytes.rfind("\x1b[2;9H\x1b_Ga=T,f=100,q=2,C=1,i=1000;", 0), 0u) << bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    bool escape = b == 0x1b && (bytes.compare(i, 3, "\x1b_G") == 0 ||
                                bytes.compare(i, 2, "\x1b\\") == 0 || i == 0);
    EXPECT_TRUE((b >= 32 && b < 127) || escape) << "byte " << i;
  }
}

TEST(KittyChanges, OnlyTheBandsOfChangedSourceRowsUnderTheirOwnIds) {
  std::optional<PictureLayout> layout = picture_layout(kitty_area);
  ASSERT_TRUE(layout);
  test::KittyScreen screen(800, 475, layout->cell_width, layout->cell_height);
  PixelSnapshot pixels = test_pixels();
  ShownPicture shown;
  std::string first;
  append_kitty_changes(first, pixels, shown, *layout, 1);
  screen.receive(first);
  EXPECT_EQ(screen.images_sent(), layout->rows) << "nothing known: every band";

  std::string none;
  append_kitty_changes(none, pixels, shown, *layout, 1);
  EXPECT_EQ(none, "") << "nothing changed";

  struct Change {
    int x, y;
  };
  for (const Change& change : {Change{320, 100}, Change{5, 7}, Change{639, 199}, Change{0, 0}}) {
    set_pixel(pixels, change.x, change.y, !pixels.pixel(change.x, change.y));
    std::string bytes;
    append_kitty_changes(bytes, pixels, shown, *layout, 1);
    int sent_before = screen.images_sent();
    screen.receive(bytes);
    int first_cell_row = (layout->top + change.y * 2) / layout->cell_height;
    int last_cell_row = (layout->top + change.y * 2 + 1) / layout->cell_height;
    EXPECT_EQ(screen.images_sent() - sent_before, last_cell_row - first_cell_row + 1) << change.y;
    std::string id = std::to_string(kitty_first_image_id + first_cell_row - layout->first_row);
    EXPECT_NE(bytes.find(",i=" + id), std::string::npos) << change.y;
    EXPECT_EQ(screen.images_shown(), layout->rows) << "replaced, not added";
  }
  EXPECT_EQ(screen.faults(), 0);
  expect_kitty_rows_drawn(screen, pixels, *layout, layout->first_row, layout->rows, 800, 475,
                          "after the changes");
}

}  // namespace
}  // namespace quillmere::platform
