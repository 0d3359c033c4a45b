// The video memory's pixels as a picture back-end sends them: a copy taken at one moment,
// and what the terminal shows of them, to find which cell rows changed since.
#pragma once

#include <cstdint>

#include "platform/terminal/picture_layout.h"
#include "platform/video.h"

namespace quillmere::platform {

// A copy of the video memory's pixels, as VideoMemory lays them out: 80 bytes a pixel row,
// the leftmost pixel in the highest bit, a set bit colour 1.
struct PixelSnapshot {
  static constexpr int size = VideoMemory::height * VideoMemory::bytes_per_row;
  std::uint8_t bytes[size];

  bool pixel(int x, int y) const {
    return (bytes[y * VideoMemory::bytes_per_row + x / 8] >> (7 - x % 8)) & 1;
  }
  const std::uint8_t* row(int y) const { return bytes + y * VideoMemory::bytes_per_row; }
};

// What a terminal shows of the picture, as the images sent so far have left it.
struct ShownPicture {
  PixelSnapshot pixels;
  bool known = false;  // false: nothing sent yet, or the screen was cleared since
};

// Copies the video memory's pixels as they are at this moment.
void take_snapshot(const VideoFrame& video, PixelSnapshot& snapshot);

// Whether any source row that the layout's cell row `row` shows differs between the two.
bool cell_row_changed(const PixelSnapshot& now, const PixelSnapshot& shown,
                      const PictureLayout& layout, int row);

}  // namespace quillmere::platform
