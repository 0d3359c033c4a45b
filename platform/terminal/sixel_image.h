// The picture as sixel images: the bytes that make a terminal draw some whole text rows of
// the picture, scaled as its layout says.
//
// Plain computation on memory, no terminal: the display thread builds its frames with it,
// the tests decode what it writes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/picture_layout.h"
#include "platform/terminal/picture_snapshot.h"
#include "platform/video.h"

namespace quillmere::platform {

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

// Appends the images that bring the terminal from `shown` to `now`: one image for each run
// of the layout's cell rows that show a source row that changed, or for all of them when
// nothing is known of the terminal. Then `shown` is `now`. Nothing when nothing changed.
void append_picture_changes(std::string& out, const PixelSnapshot& now, ShownPicture& shown,
                            const PictureLayout& layout);

}  // namespace quillmere::platform
