// The terminal's picture mode: in a terminal that shows sixel pictures, the video memory's
// 640x200 pixels as pictures rather than as characters.
//
// Whether the terminal can is asked once, before the program's screen is taken. The
// display thread then builds each frame as pictures of the cell rows that changed while
// the picture fits the text area, and as characters while it does not (a window made too
// small, say), so that a change of size never leaves the screen empty.
#pragma once

#include <string>
#include <sys/ioctl.h>

#include "platform/video.h"

namespace quillmere::platform {

enum class TerminalShows {
  automatic,  // pictures where the terminal shows them, else characters
  characters,
  pictures,  // pictures, or the program ends before the run
};

// What the terminal is to show, from the command line: set by the terminal back-end's start.
void choose_terminal_shows(TerminalShows shows);

// Asks the terminal, once, whether it shows pictures, unless characters were chosen: on
// `output_fd`, the replies read from `input_fd`, which is in raw mode. Called by the
// terminal back-end's start once the keyboard is raw and before the screen is taken.
void detect_terminal_pictures(int output_fd, int input_fd);

// Whether pictures were asked for and the terminal cannot show them: the program then
// says so and ends before the run.
bool terminal_pictures_refused();

// Whether the display draws pictures (rather than characters) in this terminal.
bool terminal_pictures_on();

// Whether the picture fits a terminal of `size`.
bool picture_fits(const winsize& size);

// Builds a frame in picture mode, for the display thread: appends to `frame` what brings
// the terminal to the video memory's current picture, every row when `complete` (after a
// clear or when the terminal was written over). `size` is the terminal's current size.
// False, with nothing appended, when the picture does not fit the text area: the frame is
// then characters.
bool append_picture_frame(std::string& frame, const VideoFrame& video, bool complete,
                          const winsize& size);

}  // namespace quillmere::platform
