#include "platform/window_picture.h"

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

void expand_pixels(const VideoMemory& video, std::uint32_t* colours) {
  constexpr int bytes = VideoMemory::height * VideoMemory::bytes_per_row;
  for (int index = 0; index < bytes; ++index) {
    std::uint8_t byte = video.pixel_byte(index);
    for (int bit = 7; bit >= 0; --bit) {  // the leftmost pixel in the highest bit
      *colours++ = (byte >> bit) & 1 ? window_colour_1 : window_colour_0;
    }
  }
}

}  // namespace quillmere::platform
