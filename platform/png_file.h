// Writes a two-colour picture as a PNG file.
#pragma once

#include <string>

#include "platform/video.h"

namespace quillmere::platform {

// Writes the 640x200 pixels of `video`, one image pixel per pixel, colour 0 black and
// colour 1 white: to `descriptor` when it is one (open_picture_device's), else to the file
// at `path`, created or truncated. Returns false (with `error` set) when the picture
// cannot be written.
bool write_png(const VideoMemory& video, const std::string& path, int descriptor,
               std::string& error);

// Opens `path` at once when it exists and is no regular file (a FIFO, a device), without
// waiting for a reader, so that one that cannot take the picture fails before the run
// rather than holding its end. `descriptor` is then the open file; it is -1 for a regular
// file or a path not there yet, which write_png opens at the end. False, with the
// system's reason in `problem`, when it cannot be opened.
bool open_picture_device(const std::string& path, int& descriptor, std::string& problem);

}  // namespace quillmere::platform
