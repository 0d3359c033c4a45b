// The display: how the video memory reaches something a person can see.
//
// One back-end is chosen when the host is taken (host_start) and shows the video memory
// for the whole run: a terminal (standard output, or else /dev/tty), a window when asked
// for, hidden when asked for (drawn as for a terminal, shown nowhere), or none (no terminal
// and no window: the video memory lives in memory only). Showing runs beside the program:
// the program never waits on a slow terminal.
#pragma once

#include <string>

#include "platform/video.h"

namespace quillmere::platform {

// How the chosen back-end shows the screen, in the words of --display: "text" or
// "pictures" (a terminal), "window", "hidden", or "none".
const char* display_name();

// How a display that shows pictures in a terminal sends them: "sixel" or "kitty" (the
// kitty graphics protocol); "" for every other display.
const char* display_protocol();

// Whether the chosen back-end is the hidden one: the screen is drawn as for a terminal and
// shown nowhere, so the run tells its Result on standard output instead.
bool display_hidden();

// Whether this build can show a window at all.
bool display_window_supported();

// Whether the back-end can show the 640x200 mode (80x25 cells of 8x8 pixels): a terminal
// of at least 80 columns and 24 rows; always in a window or with no display at all.
bool display_can_show_graphics();

// Why it cannot, as one line for a person with what was found and what is needed: "the
// terminal is 79x30; the screen needs 80x24 or more: widen it, or use --display window".
// Empty when it can.
std::string display_graphics_refusal();

// Starts showing `video` (a terminal's alternate screen with the cursor hidden, or the
// window's picture) at the display rate, with a copy of what it holds now handed over.
// Idempotent. The back-end shows the copies that the program's thread hands over as it
// draws (VideoMemory::offer_frame).
void display_show_graphics(VideoMemory& video);

// Hands over what is drawn now, sends the complete picture and returns once it is shown.
void display_refresh_now();

// Whether what the display shows of the Screen is lost when the display is given back (a
// terminal's alternate screen is left and cleared, a window closes), so that text the
// program must leave behind has to be written again afterwards.
bool display_screen_lost_at_give_back();

// Stops showing and gives the display back in its start-up state: the start-up screen,
// blank, with the cursor at the top-left and shown. A display that never showed the
// program's screen leaves the start-up screen as it is. Safe to call twice. Every way out
// does this through the host's give-back list; tests call it directly.
void display_restore();

}  // namespace quillmere::platform
