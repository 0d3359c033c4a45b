// Taking the host's resources at start and giving them back on every way out.
#pragma once

namespace quillmere::platform {

// Records the host's start-up state (terminal modes, signal actions) and installs the
// handlers that give it back on a termination signal or a crash. Called first in main.
void host_start();

// Gives back everything taken from the host, in order: display, keyboard, signal
// handlers. Safe to call more than once and from a signal handler.
void host_restore();

// Flushes standard output, gives the host back and ends the process with `status`.
[[noreturn]] void exit_process(int status);

}  // namespace quillmere::platform
