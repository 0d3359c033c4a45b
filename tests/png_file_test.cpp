// The PNG picture of the video memory: read back, every pixel is the video memory's.
#include "platform/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace quillmere::platform {
namespace {

std::string temporary_path() {
  char path[] = "/tmp/quillmere-png-XXXXXX";
  int fd = mkstemp(path);
  close(fd);
  return path;
}

TEST(WritePng, EveryPixelReadsBackBlackOrWhite) {
  auto video = std::make_unique<VideoMemory>();
  // A pattern that tells left from right and top from bottom: a diagonal, the rule on
  // pixel row 25, the leftmost column, and one odd byte.
  for (int y = 0; y < VideoMemory::height; ++y) {
    int x = y * 3;
    int index = y * VideoMemory::bytes_per_row + x / 8;
    video->set_pixel_byte(index,
                          static_cast<std::uint8_t>(video->pixel_byte(index) | (0x80 >> (x % 8))));
    video->set_pixel_byte(
        y * VideoMemory::bytes_per_row,
        static_cast<std::uint8_t>(video->pixel_byte(y * VideoMemory::bytes_per_row) | 0x80));
  }
  for (int i = 0; i < VideoMemory::bytes_per_row; ++i) video->set_pixel_byte(25 * 80 + i, 0xFF);
  video->set_pixel_byte(199 * 80 + 79, 0x35);

  std::string path = temporary_path();
  std::string error;
  ASSERT_TRUE(write_png(*video, path, -1, error)) << error;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 200u);
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr), 0) << image.message;
  unlink(path.c_str());

  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      bool set = (video->pixel_byte(y * 80 + x / 8) & (0x80 >> (x % 8))) != 0;
      int expected = set ? 255 : 0;
      if (grey[static_cast<std::size_t>(y * 640 + x)] != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(WritePng, AFileThatCannotBeWrittenIsReported) {
  auto video = std::make_unique<VideoMemory>();
  std::string error;
  EXPECT_FALSE(write_png(*video, "/nonexistent-quillmere-dir/picture.png", -1, error));
  EXPECT_NE(error.find("/nonexistent-quillmere-dir/picture.png"), std::string::npos) << error;
  if (access("/dev/full", W_OK) == 0) {  // the disk is full
    error.clear();
    EXPECT_FALSE(write_png(*video, "/dev/full", -1, error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace quillmere::platform
