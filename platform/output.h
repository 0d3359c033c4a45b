// The process's standard streams, and the console questions, each answered in one place.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmere::platform {

// Whether standard output (input) is the console, that is a terminal. Each is asked of the
// system once, at the first question (host_start asks both).
bool stdout_is_console();
bool stdin_is_console();
// Whether standard error is a terminal.
bool stderr_is_console();

// A write to a closed pipe fails (and is told as any failed write) instead of ending the
// process with SIGPIPE. host_start sets this with the rest of its signals; a run that takes
// nothing else of the host (--verify) sets it alone.
void ignore_broken_pipe();

// Where the program's text goes: onto the Screen when standard output is the console,
// otherwise to standard output as text.
inline bool text_goes_to_stdout() { return !stdout_is_console(); }

// Whether a prompt can wait for a person: standard input and output both the console.
inline bool console_is_interactive() { return stdin_is_console() && stdout_is_console(); }

// Writes to standard output through the process's own buffer. A failed write is not a
// success: the host is given back, the failure is told on standard error and the process
// ends with status 1.
void write_stdout(std::string_view text);
// The same for `text` and then `after` (a print item and its comma's blanks, or its line
// end): one piece in the buffer.
void write_stdout(std::string_view text, std::string_view after);
void flush_stdout();

// Writes a line to standard error (for the host's own failures): at once, or, while the
// display holds the terminal that standard error goes to, once the host is given back.
void write_stderr(std::string_view text);

// Keeps `text` for standard output until the host is given back: for a report that the
// display would take with it when it is given back. What does not fit is dropped.
void write_stdout_after_give_back(std::string_view text);

// While on, messages for a standard error that is a terminal wait for the host to be given
// back (the display would draw over them, or clear them at the end). Turned on by a display
// back-end as it takes the terminal, off as it gives it back. Async-signal-safe.
void hold_stderr_on_terminal(bool on);

// Answers the console questions and registers the restore that writes, last of all, what
// was kept for after the give-back. Called by host_start before anything is taken.
void output_start();

}  // namespace quillmere::platform
