#include "platform/window/window_picture.h"

#include <algorithm>
#include <vector>

namespace quillmere::platform {

PictureRect letterbox_rect(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0, 0, 0};
  // Wider than 4:3: the full height, bars left and right; otherwise the full width.
  if (static_cast<long long>(width) * 3 > static_cast<long long>(height) * 4) {
    int picture_width = static_cast<int>(static_cast<long long>(height) * 4 / 3);
    return {(width - picture_width) / 2, 0, picture_width, height};
  }
  int picture_height = static_cast<int>(static_cast<long long>(width) * 3 / 4);
  return {0, (height - picture_height) / 2, width, picture_height};
}

namespace {

// The picture pixel under the middle of output pixel `at` (from 0) of `size`, when
// `source_size` picture pixels span `size` output pixels: floor((at + 1/2) * source / size).
int source_index(int at, int size, int source_size) {
  return static_cast<int>((2LL * at + 1) * source_size / (2LL * size));
}

}  // namespace

void scale_picture(const std::uint32_t* picture, std::uint32_t* frame, int width, int height,
                   int pitch) {
  PictureRect rect = letterbox_rect(width, height);
  std::vector<int> columns(rect.width);
  for (int x = 0; x < rect.width; ++x) {
    columns[x] = source_index(x, rect.width, VideoMemory::width);
  }
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = frame + static_cast<long long>(y) * pitch;
    std::fill(row, row + width, window_colour_0);
    if (y < rect.y || y >= rect.y + rect.height) continue;
    const std::uint32_t* source =
        picture + source_index(y - rect.y, rect.height, VideoMemory::height) * VideoMemory::width;
    for (int x = 0; x < rect.width; ++x) row[rect.x + x] = source[columns[x]];
  }
}

void expand_pixels(const VideoFrame& video, std::uint32_t* colours) {
  constexpr int bytes = VideoMemory::height * VideoMemory::bytes_per_row;
  for (int index = 0; index < bytes; ++index) {
    std::uint8_t byte = video.pixel_byte(index);
    for (int bit = 7; bit >= 0; --bit) {  // the leftmost pixel in the highest bit
      *colours++ = (byte >> bit) & 1 ? window_colour_1 : window_colour_0;
    }
  }
}

}  // namespace quillmere::platform
