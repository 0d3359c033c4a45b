// The picture as images of the kitty graphics protocol: the bytes that make a terminal
// show some whole text rows of the picture, scaled as its layout says.
//
// The picture is cut into bands of whole cell rows, each one image with an id of its own
// that stays the band's for the layout's life. An image sent again under the same id
// replaces the one shown, so a frame sends only the bands whose cell rows changed (the
// display thread makes the whole picture one band: see terminal_pictures.cpp). Each image
// covers whole cells, as a sixel image does: the band's cells from the picture's first
// column, every pixel painted (colour 1 white, colour 0 and the cells' margins around the
// picture black), placed at its first cell with no offset, so that it needs nothing of the
// protocol beyond transmitting and showing a PNG at the cursor. It is a PNG of two colours
// (1 bit a pixel, the video memory's own bit order, each source row repeated scale_y
// times), deflated and in base64, cut into escape sequences of at most 4096 bytes of
// payload.
//
// Plain computation on memory, no terminal: the display thread builds its frames with it,
// the tests decode what it writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/picture_layout.h"
#include "platform/terminal/picture_snapshot.h"

namespace quillmere::platform {

// The largest picture assumed of a terminal of this protocol, which says none: kitty 0.26
// takes images of 10000x10000 pixels and wider ones (tested up to 20000x400); a text area
// beyond this shows characters rather than an image the terminal might refuse in silence.
inline constexpr int kitty_largest_picture = 10000;

// The most payload bytes in one escape sequence, as the protocol asks.
inline constexpr int kitty_chunk_bytes = 4096;

// The id of the band that starts at the layout's cell row first_row + band * band_rows.
inline constexpr std::uint32_t kitty_first_image_id = 1000;

// Deletes every image on the screen (the alternate screen's, all this program's), freeing
// their data, with no reply. What a cut-off frame began is ended first: CAN ends a control
// sequence; a string terminator ends an image's escape sequence (kitty does not take CAN
// for the end of one, and would otherwise read on through everything after it); and an
// empty last chunk ends a chunked image (or, when none was begun, fails silently).
inline constexpr std::string_view kitty_delete_images =
    "\x18\x1b\\\x1b_Gm=0,q=2;\x1b\\\x1b_Ga=d,d=A,q=2\x1b\\";

// Appends one image of the layout's cell rows `first_row` to `first_row + rows - 1`, under
// `id`: the cursor put on the band's first picture cell, then the image, which leaves the
// cursor where it is and asks for no reply. False, with nothing appended, when the image
// cannot be made (no memory to deflate it).
bool append_kitty_rows(std::string& out, const PixelSnapshot& pixels, const PictureLayout& layout,
                       int first_row, int rows, std::uint32_t id);

// Appends the images that bring the terminal from `shown` to `now`: the bands of
// `band_rows` cell rows in which a cell row shows a source row that changed, or all of them
// when nothing is known of the terminal. Then `shown` is `now` (or unknown, so that every
// band goes again, where an image could not be made). Nothing when nothing changed.
void append_kitty_changes(std::string& out, const PixelSnapshot& now, ShownPicture& shown,
                          const PictureLayout& layout, int band_rows);

// The PNG of the layout's cell rows `first_row` to `first_row + rows - 1`, as
// append_kitty_rows sends it: columns x cell_width pixels wide, rows x cell_height high;
// empty when it cannot be made.
std::string kitty_cells_png(const PixelSnapshot& pixels, const PictureLayout& layout, int first_row,
                            int rows);

}  // namespace quillmere::platform
