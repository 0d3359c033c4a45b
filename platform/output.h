// The process's standard streams.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmere::platform {

// Whether standard output (input) is the console, that is a terminal.
bool stdout_is_console();
bool stdin_is_console();

// Writes to standard output through the process's own buffer. A failed write is not a
// success: the host is given back, the failure is told on standard error and the process
// ends with a non-zero status.
void write_stdout(std::string_view text);
void flush_stdout();

// Writes a line to standard error at once (for the host's own failures).
void write_stderr(std::string_view text);

}  // namespace quillmere::platform
