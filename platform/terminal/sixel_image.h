// The picture as sixel images: the bytes that make a terminal draw some whole text rows of
// the picture, scaled as its layout says.
//
// Plain computation on memory, no terminal: the display thread builds its frames with it,
// the tests decode what it writes.
#pragma once

#include <cstdint>
#include <string>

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
};

// Appends what draws the layout's cell rows `first_row` to `first_row + rows - 1` (counted
// from the top of the text area, within the picture's rows): the cursor put on the first
// row's first picture column, then one sixel image of those cells, every pixel painted:
// colour 1 bright white, colour 0 and the cells' margins around the picture black. Pixels
// below the last cell (the rest of the last sixel band) are left as they are.
//
// The image: DCS 0;1;0 q (pixels that no colour paints are left as they are), raster
// attributes 1:1 and its size, colour registers 0 black and 1 white (RGB percentages),
// then per band of 6 pixel rows the white pixels, a return to the band's start ($), the
// black pixels, and the next band (-). Runs of 4 or more equal characters are repeats
// (! count character).
void append_sixel_rows(std::string& out, const PixelSnapshot& pixels, const PictureLayout& layout,
                       int first_row, int rows);

}  // namespace quillmere::platform

namespace quillmere::platform {

// What a terminal shows of the picture, as the images sent so far have left it.
struct ShownPicture {
  PixelSnapshot pixels;
  bool known = false;  // false: nothing sent yet, or the screen was cleared since
};

// Copies the video memory's pixels as they are at this moment.
void take_snapshot(const VideoFrame& video, PixelSnapshot& snapshot);

// Appends the images that bring the terminal from `shown` to `now`: one image for each run
// of the layout's cell rows that show a source row that changed, or for all of them when
// nothing is known of the terminal. Then `shown` is `now`. Nothing when nothing changed.
void append_picture_changes(std::string& out, const PixelSnapshot& now, ShownPicture& shown,
                            const PictureLayout& layout);

}  // namespace quillmere::platform
