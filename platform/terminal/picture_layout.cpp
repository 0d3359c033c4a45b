#include "platform/terminal/picture_layout.h"

#include <algorithm>

#include "platform/video.h"

namespace quillmere::platform {
namespace {

// round(2.4 k), in integers: (24 k + 5) div 10.
int nearest_4_3_rows(int scale_x) {
  return (24 * scale_x + 5) / 10;
}

// The lowest pixel row (exclusive) that any image of the picture may reach: the top of the
// last text row, less the overhang of an image's last band.
int reachable_bottom(const TextArea& area, int cell_height) {
  return (area.rows - 1) * cell_height - area.overhang;
}

// Whether images covering the cells from `top` for `height` pixel rows stay above the
// last row.
bool stays_above_last_row(const TextArea& area, int cell_height, int top, int height) {
  int last_cell_end = ((top + height - 1) / cell_height + 1) * cell_height;
  return last_cell_end <= reachable_bottom(area, cell_height);
}

// The picture's top: centred in the text area, moved up as far as the last row needs.
// Negative when it cannot stay above the last row.
int picture_top(const TextArea& area, int cell_height, int height) {
  int top = (area.rows * cell_height - height) / 2;
  while (top >= 0 && !stays_above_last_row(area, cell_height, top, height)) --top;
  return top;
}

}  // namespace

int PictureLayout::width() const {
  return VideoMemory::width * scale_x;
}
int PictureLayout::height() const {
  return VideoMemory::height * scale_y;
}

std::optional<PictureLayout> picture_layout(const TextArea& area) {
  if (area.columns <= 0 || area.rows <= 1 || area.width <= 0 || area.height <= 0) {
    return std::nullopt;
  }
  int cell_width = area.width / area.columns;
  int cell_height = area.height / area.rows;
  if (cell_width <= 0 || cell_height <= 0) return std::nullopt;
  int largest_width = area.largest_width > 0 ? area.largest_width : assumed_largest_picture;
  largest_width = std::min(largest_width, widest_sixel_image);
  int largest_height = area.largest_height > 0 ? area.largest_height : assumed_largest_picture;
  int usable_width = std::min(area.columns * cell_width, largest_width);
  for (int scale_x = usable_width / VideoMemory::width; scale_x >= 1; --scale_x) {
    PictureLayout layout{};
    layout.scale_x = scale_x;
    layout.scale_y = nearest_4_3_rows(scale_x);
    layout.cell_width = cell_width;
    layout.cell_height = cell_height;
    layout.left = (area.columns * cell_width - layout.width()) / 2;
    layout.top = picture_top(area, cell_height, layout.height());
    if (layout.top < 0) continue;
    layout.first_column = layout.left / cell_width;
    layout.first_row = layout.top / cell_height;
    layout.columns = (layout.left + layout.width() - 1) / cell_width - layout.first_column + 1;
    layout.rows = (layout.top + layout.height() - 1) / cell_height - layout.first_row + 1;
    // Every image is within the cells covered, its last band's overhang included.
    if (layout.columns * cell_width > largest_width) continue;
    if (layout.rows * cell_height + area.overhang > largest_height) continue;
    return layout;
  }
  return std::nullopt;
}

}  // namespace quillmere::platform
