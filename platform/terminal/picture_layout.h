// Where the 640x200 pixels go in a terminal that shows pictures: how many terminal pixels
// each source pixel takes, and which text cells the picture covers.
//
// Every source pixel stays visible and equal to its neighbours: a whole number of terminal
// pixels per source column (scale_x) and per source row (scale_y). The pair is the largest
// whose shape is nearest to 4:3, as a monitor of the time showed the mode (640x480 being
// the window's model): scale_y = round(2.4 scale_x), which is never a tie, since 2.4 k
// has the fractions .4 .8 .2 .6 .0. A smaller pair of the same rule is taken rather than a
// larger one of a flatter shape: scale_x 1 and scale_y 2 (640x400) is the least.
//
// The picture is centred in the text area, but never reaches its last row: a picture that
// touches the last row makes the terminal scroll its screen once the picture is drawn (the
// cursor moves below it). A picture is drawn as images that start at a cell's top-left
// corner and cover whole cells; a sixel image is drawn in bands of 6 pixel rows, so its
// last band may reach up to 5 pixel rows below its last cell, and that too stays above the
// last row (an image of the other protocol ends at its last cell: no overhang).
#pragma once

#include <optional>

namespace quillmere::platform {

// The pixel rows a sixel band holds; an image's last band may reach this less one below it.
inline constexpr int sixel_band_rows = 6;

// The terminal's text area, as it tells it. A largest picture of 0 is not said.
struct TextArea {
  int columns = 0;
  int rows = 0;
  int width = 0;  // in pixels, possibly with a border included (the cell size is rounded down)
  int height = 0;
  int largest_width = 0;  // the largest picture the terminal shows
  int largest_height = 0;
  int overhang = sixel_band_rows - 1;  // how far an image may reach below its last cell
};

// The largest picture assumed of a terminal that does not say: xterm's default.
inline constexpr int assumed_largest_picture = 1000;

// The widest image the sixel encoder writes (sixel_image.cpp): 1000 pixels, the largest
// picture of the terminals measured, and then some. The layout never makes one wider, even
// where the terminal allows more.
inline constexpr int widest_sixel_image = 4096;


struct PictureLayout {
  int scale_x;  // terminal pixels per source column
  int scale_y;  // terminal pixels per source row
  int cell_width;
  int cell_height;
  int left;  // the picture's top-left corner in the text area, in pixels
  int top;
  int first_column;  // the cells the picture covers, counted from 0
  int first_row;
  int columns;
  int rows;

  int width() const;   // the picture in terminal pixels: 640 scale_x
  int height() const;  // 200 scale_y
};

// The layout in `area`, or nothing when the area (or the terminal's largest picture) is
// too small for 640x400 or does not tell its size.
std::optional<PictureLayout> picture_layout(const TextArea& area);

}  // namespace quillmere::platform
