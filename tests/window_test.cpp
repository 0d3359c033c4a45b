#include "platform/window/window_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillmere::platform {
namespace {

struct LetterboxCase {
  int width;
  int height;
  PictureRect expected;
};

TEST(WindowPicture, LetterboxKeepsFourToThreeCentred) {
  const LetterboxCase cases[] = {
      {640, 480, {0, 0, 640, 480}},     // the start-up size: no bars
      {1280, 960, {0, 0, 1280, 960}},   // twice as large
      {800, 480, {80, 0, 640, 480}},    // wider: bars left and right
      {640, 600, {0, 60, 640, 480}},    // taller: bars above and below
      {1920, 1080, {240, 0, 1440, 1080}},
      {641, 480, {0, 0, 640, 480}},     // one column over: the odd pixel is a bar
      {1, 1, {0, 0, 1, 0}},             // too small for a picture row: nothing shown
      {0, 480, {0, 0, 0, 0}},           // a window system that reports no size
      {640, -1, {0, 0, 0, 0}},
  };
  for (const LetterboxCase& c : cases) {
    PictureRect rect = letterbox_rect(c.width, c.height);
    EXPECT_EQ(rect.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(rect.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(rect.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(rect.height, c.expected.height) << c.width << "x" << c.height;
  }
}

VideoMemory test_video;

TEST(WindowPicture, ExpandsEachBitLeftmostFirst) {
  for (auto& byte : test_video.drawn().pixels) byte = 0;
  test_video.set_pixel_byte(0, 0x80);    // pixel (0,0)
  test_video.set_pixel_byte(79, 0x01);   // pixel (639,0)
  test_video.set_pixel_byte(80, 0xA5);   // pixels 0..7 of row 1: 10100101
  test_video.set_pixel_byte(15999, 0xFF);  // the last 8 pixels of row 199
  std::vector<std::uint32_t> colours(VideoMemory::width * VideoMemory::height, 0x12345678);
  expand_pixels(test_video.drawn(), colours.data());

  auto at = [&colours](int x, int y) { return colours[y * VideoMemory::width + x]; };
  EXPECT_EQ(at(0, 0), window_colour_1);
  EXPECT_EQ(at(1, 0), window_colour_0);
  EXPECT_EQ(at(638, 0), window_colour_0);
  EXPECT_EQ(at(639, 0), window_colour_1);
  const bool row_1[] = {true, false, true, false, false, true, false, true};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(at(x, 1), row_1[x] ? window_colour_1 : window_colour_0) << "x " << x;
  }
  for (int x = 632; x < 640; ++x) EXPECT_EQ(at(x, 199), window_colour_1) << "x " << x;
  int white = 0;
  for (std::uint32_t colour : colours) {
    ASSERT_TRUE(colour == window_colour_0 || colour == window_colour_1);  // every one written
    white += colour == window_colour_1;
  }
  EXPECT_EQ(white, 1 + 1 + 4 + 8);
}

// Each picture pixel its own colour (its index), so that every output pixel says where it
// came from; black where a bar is.
TEST(WindowPicture, ScalesNearestPixelsIntoTheLetterbox) {
  std::vector<std::uint32_t> picture(VideoMemory::width * VideoMemory::height);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint32_t>(i);
  auto index = [](int x, int y) { return static_cast<std::uint32_t>(y * VideoMemory::width + x); };
  struct Case {
    int width, height, x, y;
    std::uint32_t expected;
  };
  const Case cases[] = {
      // 640x480: picture row Y on the rows whose middles fall within 2.4 Y and 2.4 (Y + 1).
      {640, 480, 0, 0, index(0, 0)},
      {640, 480, 5, 59, index(5, 24)},
      {640, 480, 5, 60, index(5, 25)},
      {640, 480, 5, 61, index(5, 25)},
      {640, 480, 5, 62, index(5, 26)},
      {640, 480, 639, 479, index(639, 199)},
      // Wider: bars left and right of a 640x480 picture.
      {800, 480, 79, 100, window_colour_0},
      {800, 480, 80, 100, index(0, 41)},
      {800, 480, 719, 100, index(639, 41)},
      {800, 480, 720, 100, window_colour_0},
      // Taller: bars above and below; twice as wide, each column twice.
      {1280, 1000, 0, 19, window_colour_0},
      {1280, 1000, 0, 20, index(0, 0)},
      {1280, 1000, 1, 20, index(0, 0)},
      {1280, 1000, 2, 20, index(1, 0)},
      {1280, 1000, 1279, 979, index(639, 199)},
      {1280, 1000, 1279, 980, window_colour_0},
  };
  for (const Case& c : cases) {
    const int pitch = c.width + 3;  // rows farther apart than their width
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(pitch) * c.height, 0x12345678);
    scale_picture(picture.data(), frame.data(), c.width, c.height, pitch);
    EXPECT_EQ(frame[c.y * pitch + c.x], c.expected)
        << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    EXPECT_EQ(frame[c.y * pitch + c.width], 0x12345678u) << "past the row's end";
  }
}

TEST(WindowPicture, ColoursAreOpaqueBlackAndWhite) {
  EXPECT_EQ(window_colour_0, 0xFF000000u);
  EXPECT_EQ(window_colour_1, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quillmere::platform
