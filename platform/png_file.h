// Writes a two-colour picture as a PNG file.
#pragma once

#include <string>

#include "platform/video.h"

namespace quillmere::platform {

// Writes the 640x200 pixels of `video`, one image pixel per pixel, colour 0 black and
// colour 1 white. Returns false (with `error` set) when the file cannot be written.
bool write_png(const VideoMemory& video, const std::string& path, std::string& error);

}  // namespace quillmere::platform
