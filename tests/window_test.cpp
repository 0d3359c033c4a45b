#include "platform/window_picture.h"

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
  for (auto& byte : test_video.pixels) byte.store(0);
  test_video.set_pixel_byte(0, 0x80);    // pixel (0,0)
  test_video.set_pixel_byte(79, 0x01);   // pixel (639,0)
  test_video.set_pixel_byte(80, 0xA5);   // pixels 0..7 of row 1: 10100101
  test_video.set_pixel_byte(15999, 0xFF);  // the last 8 pixels of row 199
  std::vector<std::uint32_t> colours(VideoMemory::width * VideoMemory::height, 0x12345678);
  expand_pixels(test_video, colours.data());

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

TEST(WindowPicture, ColoursAreOpaqueBlackAndWhite) {
  EXPECT_EQ(window_colour_0, 0xFF000000u);
  EXPECT_EQ(window_colour_1, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quillmere::platform
