// The display back-end interface, as the host layer's own parts share it.
//
// A back-end is one plain table of functions; one is chosen when the host is taken
// (display.cpp, choose_back_end) and used for the whole run. Each back-end owns its keys
// and its modes. Adding one means a file or folder that defines its table and one line in
// choose_back_end. The shared pieces a back-end builds on live in platform/host/: the
// display thread and its refresh handshake, the key wait, writes that cannot block for
// ever, a terminal's mode.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display_request.h"
#include "platform/video.h"

namespace quillmere::platform {

enum class DisplayKind { none, terminal, window, hidden };

struct DisplayBackEnd {
  DisplayKind kind;
  const char* (*name)();  // how it shows the screen, in the words of --display

  // Takes what the back-end needs before the run (a terminal's mode, a window), as
  // `request` asks. False, with what went wrong in `problem` ("cannot open a window: ..."),
  // when it cannot; then nothing is left taken. Once it returns true, display.cpp registers
  // give_back in the host's give-back list.
  bool (*start)(DisplayRequest request, std::string& problem);

  // Whether the 640x200 mode can be shown.
  bool (*can_show_graphics)();

  // Starts showing `video` at the display rate, from the copies that the program's thread
  // hands over (VideoMemory::latest_frame). Idempotent.
  void (*show)(const VideoMemory& video);

  // Sends the complete current picture and returns once it is shown (or after a bounded
  // wait).
  void (*refresh)();

  // Lends the host's screen to the shell while the program is stopped, and takes it again
  // when it continues. Async-signal-safe.
  void (*suspend)();
  void (*resume)();

  // Gives everything taken back: the start-up screen, blank, with the cursor at the
  // top-left, the start-up modes. Async-signal-safe, returns by `deadline_ns`, safe to call
  // twice; afterwards the back-end shows nothing more.
  void (*give_back)(std::int64_t deadline_ns);

  // Waits for a key-down after the call, leaving the key for the next reader, at most
  // `milliseconds` (no limit when negative). True at a key-down, and at once with no
  // keyboard; false when the time ran out.
  bool (*wait_key_down)(int milliseconds);

  // Discards every key waiting, then takes one key, unechoed.
  void (*take_key)();

  // Whether what is shown of the Screen disappears when the display is given back.
  bool screen_lost_at_give_back;

  // Where can_show_graphics says no: why, for a person (display_graphics_refusal). Null
  // for a back-end that always can.
  std::string (*graphics_refusal)() = nullptr;
};

// The back-ends. Each lives in a file or folder of its own.
extern const DisplayBackEnd no_display;        // display_none.cpp
extern const DisplayBackEnd terminal_display;  // terminal/
extern const DisplayBackEnd window_display;    // window/: its SDL2 half loaded at start
extern const DisplayBackEnd hidden_display;    // display_none.cpp too

// Chooses the back-end for `request` and starts it. False, with what went wrong in
// `problem`, when it cannot start. Called once, by host_start.
bool display_start(DisplayRequest request, std::string& problem);

// The back-end chosen by display_start (the none back-end until then), and its kind.
const DisplayBackEnd& chosen_display();
DisplayKind display_kind();

// For the stop and continue handlers: the chosen back-end's suspend and resume.
void display_suspend();
void display_resume();

// Takes the given descriptors as the terminal instead of choosing one, -1 for none, and
// chooses the terminal back-end, or none: for tests that drive the display through a
// pseudo-terminal.
void use_terminal(int output_fd, int input_fd);

}  // namespace quillmere::platform
