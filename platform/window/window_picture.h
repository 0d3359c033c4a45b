// The window's picture, apart from any window system: the 640x200 pixels as 32-bit colours,
// and the 4:3 rectangle they are scaled to in a window of any size.
#pragma once

#include <cstdint>

#include "platform/video.h"

namespace quillmere::platform {

// Colours as 0xAARRGGBB: colour 0 black, colour 1 white, both opaque.
constexpr std::uint32_t window_colour_0 = 0xFF000000;
constexpr std::uint32_t window_colour_1 = 0xFFFFFFFF;

// The picture's size in the window before any resizing: 640x480, so that the 640x200
// pixels fill a 4:3 screen as a monitor of the time showed them.
constexpr int window_start_width = 640;
constexpr int window_start_height = 480;

struct PictureRect {
  int x;
  int y;
  int width;
  int height;
};

// The largest 4:3 rectangle centred in an output of `width` x `height` pixels; the rest of
// the output is black bars, above and below or left and right.
PictureRect letterbox_rect(int width, int height);

// Scales `picture` (VideoMemory::width * height colours) with nearest pixels into its
// letterbox rectangle in `frame`, `width` x `height` colours `pitch` apart a row, and the
// bars around it black. An output pixel shows the picture pixel under its middle.
void scale_picture(const std::uint32_t* picture, std::uint32_t* frame, int width, int height,
                   int pitch);

// Writes the video memory's pixels, row by row, as VideoMemory::width * height colours.
void expand_pixels(const VideoFrame& video, std::uint32_t* colours);

}  // namespace quillmere::platform
