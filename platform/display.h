// The display back-end: how the video memory reaches something a person can see.
//
// Chosen once, when the program starts: a terminal (standard output, or else /dev/tty),
// a window when asked for, or none (the video memory lives in memory only). Showing runs beside the program: the
// program never waits on a slow terminal.
#pragma once

#include <string>

#include "platform/video.h"

namespace quillmere::platform {

enum class DisplayKind { none, terminal, window };

DisplayKind display_kind();

// Whether this build can show a window at all.
bool display_window_supported();

// Chooses the window instead of the terminal, before host_start: the terminal is then
// neither put in raw mode nor drawn on, and keys come from the window.
void display_choose_window();

// What a terminal shows, before host_start: pictures where it shows them (sixel), else
// characters; characters alone; or pictures alone.
enum class TerminalChoice { automatic, characters, pictures };
void display_choose_terminal(TerminalChoice choice);

// Whether pictures alone were chosen and the terminal cannot show them (or there is no
// terminal), as host_start found: the program ends before the run.
bool display_pictures_refused();

// Opens the chosen window, after host_start, so that it is given back on every way out.
// False, with the window system's message in `problem`, when no window can be opened.
bool display_open_window(std::string& problem);

// Whether the back-end can show the 640x200 mode (80x25 cells of 8x8 pixels): a terminal
// of at least 80 columns and 24 rows; always in a window or with no display at all.
bool display_can_show_graphics();

// Starts showing `video` (alternate screen, cursor hidden, the display rate), with a copy
// of what it holds now handed over. Idempotent. The back-end shows the copies that the
// program's thread hands over as it draws (VideoMemory::offer_frame).
void display_show_graphics(VideoMemory& video);

// Hands over what is drawn now, sends the complete picture and returns once it is written.
void display_refresh_now();

// Lends the terminal to the shell while the program is stopped (the start-up screen shown
// as it was), and takes it again when the program continues: the screen entered again and
// the whole picture sent. Async-signal-safe; nothing happens before display_show_graphics
// or after display_restore. A window simply stays while the program is stopped.
void display_suspend();
void display_resume();

// Whether the display holds the terminal: from display_show_graphics to display_restore.
// Whatever else reaches the terminal meanwhile is drawn over by the program's screen or
// cleared with it at the end.
bool display_holds_terminal();

// Stops showing and gives the display back in its start-up state: the start-up screen,
// blank, with the cursor at the top-left and shown. A display that never showed the
// program's screen leaves the start-up screen as it is. Safe to call twice.
void display_restore();

}  // namespace quillmere::platform
