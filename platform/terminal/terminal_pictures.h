// The terminal's picture mode: in a terminal that shows sixel pictures or the images of the
// kitty graphics protocol, the video memory's 640x200 pixels as pictures rather than as
// characters.
//
// Whether the terminal can is asked once, before the program's screen is taken; where it
// shows both kinds, the kitty protocol's images are sent: they cost the terminal and the
// display thread less per frame (README: a frame of the run is about a sixth of the bytes
// of its sixel images, and takes about a third of the time to build). The
// display thread then builds each frame as pictures of the cell rows that changed while
// the picture fits the text area, and as characters while it does not (a window made too
// small, say), so that a change of size never leaves the screen empty.
#pragma once

#include <string>
#include <string_view>
#include <sys/ioctl.h>

#include "platform/terminal/picture_layout.h"
#include "platform/terminal/terminal_query.h"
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

// How the pictures are sent: "sixel" or "kitty"; "" when they are not.
const char* terminal_picture_protocol();

// What goes to the terminal, before the program's screen is left, so that no picture stays
// behind (for the kitty protocol: its images deleted); empty where nothing is needed. A
// fixed string, for the signal handlers' way out.
std::string_view picture_give_back_sequence();

// The cell size in pixels as the replies tell it, 0x0 where they do not: the cell size
// (CSI 16 t); else the text area (CSI 14 t) divided by the cells of `size`; else the
// largest picture, where it is the window's pixels less a border of the same width on
// every side and a whole number of cells (xterm's default: its text area).
struct CellSize {
  int width = 0;
  int height = 0;
};
CellSize cell_size_from_replies(const TerminalReplies& replies, const winsize& size);

// The text area of a terminal of `size`: its cells of `cell` pixels where that cell size
// is known and the window's pixels (where it tells them) have room for them; otherwise the
// window's pixels as they are, which, where a border is part of them, makes each cell up
// to 2 border / rows pixels too tall (and 2 border / columns too wide).
TextArea terminal_text_area(const winsize& size, CellSize cell);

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
