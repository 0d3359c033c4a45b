/*
 * Copies video pixels byte by byte, and compares two copies over just the source rows behind one
 * text row.
 */
#include "platform/terminal/picture_snapshot.h"

#include <cstring>

namespace quillmere::platform {

void take_snapshot(const VideoFrame& video, PixelSnapshot& snapshot) {
  for (int i = 0; i < PixelSnapshot::size; ++i) snapshot.bytes[i] = video.pixel_byte(i);
}

bool cell_row_changed(const PixelSnapshot& now, const PixelSnapshot& shown,
                      const PictureLayout& layout, int row) {
  int first_y = row * layout.cell_height - layout.top;
  int last_y = first_y + layout.cell_height - 1;
  if (first_y < 0) first_y = 0;
  if (last_y >= layout.height()) last_y = layout.height() - 1;
  // Clamping leaves an empty range for a row wholly in the margin.
  if (last_y < first_y) return false;
  int first = first_y / layout.scale_y * VideoMemory::bytes_per_row;
  int end = (last_y / layout.scale_y + 1) * VideoMemory::bytes_per_row;
  return std::memcmp(now.bytes + first, shown.bytes + first,
                     static_cast<std::size_t>(end - first)) != 0;
}

}  // namespace quillmere::platform
