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

#include "platform/terminal/picture_layout.h"
#include "platform/terminal/sixel_image.h"
#include "platform/terminal/terminal_query.h"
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
    {"an empty parameter", "\x1b[?2;;800;500S\x1b[?62c", true, false, 0, 0, 0, 0, ""},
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
  EXPECT_FALSE(ask_terminal(near_end, near_end, 1000, input, keys));
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(waiting(near_end), 2);
}

TEST_F(AskTerminal, TheRepliesAreTakenAndTheKeysKeptInOrder) {
  bool asked = false;
  std::thread program([&] { asked = ask_terminal(near_end, near_end, 60000, input, keys); });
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
  EXPECT_TRUE(ask_terminal(near_end, near_end, 50, input, keys));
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

}  // namespace
}  // namespace quillmere::platform
