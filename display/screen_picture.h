// A picture of the Screen, written as a PNG file on request.
#pragma once

#include <string>

namespace quillmere {

// Asks for a picture of the Screen to be written to `path` when the run has shown its
// result. An empty path asks for none.
void request_screen_picture(std::string path);

// Checks the requested picture's path before the run: a FIFO or a device is opened at
// once, so that one that cannot be written fails now. False, with what went wrong in
// `problem`, when it cannot be opened.
bool open_requested_screen_picture(std::string& problem);

// Writes the requested picture, if any. A file that cannot be written is told on standard
// error; the run goes on.
void write_requested_screen_picture();

}  // namespace quillmere
