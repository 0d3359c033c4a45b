// The process's standard streams.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmere::platform {

// Whether standard output (input) is the console, that is a terminal.
bool stdout_is_console();
bool stdin_is_console();
// Whether standard error is a terminal.
bool stderr_is_console();

// Writes to standard output through the process's own buffer. A failed write is not a
// success: the host is given back, the failure is told on standard error and the process
// ends with a non-zero status.
void write_stdout(std::string_view text);
void flush_stdout();

// Writes a line to standard error (for the host's own failures): at once, or, while the
// display holds the terminal that standard error goes to, once the terminal is given back.
void write_stderr(std::string_view text);

// Writes what write_stderr kept back while the display held the terminal. Called by
// host_restore once the display is given back. Async-signal-safe.
void write_kept_stderr();

}  // namespace quillmere::platform
