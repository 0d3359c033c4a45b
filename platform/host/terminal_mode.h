// A terminal's mode, changed for the run and given back: the terminal back-end's raw mode,
// and the window back-end's terminal with its signal keys off.
#pragma once

#include <termios.h>

#include <atomic>

namespace quillmere::platform {

struct TerminalMode {
  int fd = -1;
  termios start_up{};  // the mode the program found
  termios running{};   // the mode it runs with
  std::atomic<bool> changed{false};  // running is in force (or lent while stopped)
};

// Records the mode of the terminal on `fd`, lets `adjust` make the running mode of it and
// sets that. False, changing nothing, when `fd` is no terminal.
bool take_terminal_mode(TerminalMode& mode, int fd, void (*adjust)(termios& running));

// The start-up mode while the program is stopped, and the running mode again when it
// continues. Async-signal-safe; nothing happens unless the mode was taken.
void lend_terminal_mode(TerminalMode& mode);
void retake_terminal_mode(TerminalMode& mode);

// Gives the start-up mode back. TCSANOW: at once, keeping what was typed (TCSAFLUSH would
// throw away the key that ended the wait) and without waiting for output to drain, which a
// terminal that reads nothing would never let happen. Safe to call twice; async-signal-safe.
void give_back_terminal_mode(TerminalMode& mode);

}  // namespace quillmere::platform
