// The host's terminal, as the platform layer's own parts share it: which descriptors the
// picture and the keys use, chosen once by host_start. Nothing outside platform/ needs it.
#pragma once

#include <cstddef>

#include "platform/video.h"

namespace quillmere::platform {

// Chooses the terminal once: the picture goes to standard output when it is a terminal,
// or else to /dev/tty when that can be opened; keys come from standard input when it is
// a terminal, or else from that same terminal. With neither, there is no terminal: the
// display is none and there is no keyboard. Until it is called (as in unit tests) there
// is no terminal either.
void choose_terminal();

// Takes the given descriptors as the terminal instead of choosing one, -1 for none: for
// tests that drive the display through a pseudo-terminal.
void use_terminal(int output_fd, int input_fd);

// The descriptor the picture is written to, or -1 when there is no terminal.
int terminal_output_fd();

// The descriptor keys are noticed and read on, or -1 when there is no keyboard.
int terminal_input_fd();

// Writes all `size` bytes to `fd`, going on after an interruption, a partial write or a
// full non-blocking descriptor. Returns false, with errno set, when the write fails.
// Async-signal-safe.
bool write_all(int fd, const char* data, std::size_t size);

// The terminal as a display, as display.h describes each operation of the same name:
// display.cpp calls these when the display is the terminal (or none).
bool terminal_can_show_graphics();
void terminal_show_graphics(const VideoMemory& video);
void terminal_refresh_now();
void terminal_suspend();
void terminal_resume();
bool terminal_held();
void terminal_restore();

// Sleeps for `milliseconds`, or less when a signal arrives. Async-signal-safe.
void sleep_milliseconds(int milliseconds);

}  // namespace quillmere::platform
