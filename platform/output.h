// The process's standard streams, and the console questions, each answered in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Where the program's text goes: onto the Screen when standard output is the console (or
// whatever it is, after draw_text_whatever_stdout), otherwise to standard output as text.
bool text_goes_to_stdout();

// Whether a prompt can wait for a person: standard input and output both the console, and
// a display that has keys.
bool console_is_interactive();

// From now on the program's text goes onto the Screen whatever standard output is, and no
// prompt waits for a person: for the hidden display, which shows nothing and has no keys.
void draw_text_whatever_stdout();

// Writes to standard output through the process's own buffer. A failed write is not a
// success: the host is given back, the failure is told on standard error and the process
// ends with status 1.
inline void write_stdout(std::string_view text);
// The same for `text` and then `after` (a print item and its comma's blanks, or its line
// end): one piece in the buffer.
inline void write_stdout(std::string_view text, std::string_view after);
void flush_stdout();

// Writes a line to standard error (for the host's own failures): at once, or, while the
// display holds the terminal that standard error goes to, once the host is given back.
void write_stderr(std::string_view text);

// Keeps `text` for standard output until the host is given back: for a report that the
// display would take with it when it is given back. What does not fit is dropped.
void write_stdout_after_give_back(std::string_view text);

// Keeps `text` for standard error until the host is given back, after what was kept for
// standard output: for a line that must come after a report and outlast the screen.
void write_stderr_after_give_back(std::string_view text);

// Keeps `line` as the last words on standard error: written on every way out (the normal
// end, an error report, a termination signal), after the host is given back and after
// everything kept for then. A later call replaces it; what does not fit is dropped.
void write_stderr_at_the_end(std::string_view line);

// While on, messages for a standard error that is a terminal wait for the host to be given
// back (the display would draw over them, or clear them at the end). Turned on by a display
// back-end as it takes the terminal, off as it gives it back. Async-signal-safe.
void hold_stderr_on_terminal(bool on);

// Answers the console questions and registers the restore that writes, last of all, what
// was kept for after the give-back. Called by host_start before anything is taken.
void output_start();

// ---- The buffer's fast path, inline ----------------------------------------------------
//
// A printed line is a few short pieces; a call into this library for each, and a memcpy of
// a length not known at the call, cost more than the copies. So a piece that fits goes
// straight into the buffer where it is written, and only the rest calls the library.

namespace stdout_buffer {
inline constexpr std::size_t size = 64 * 1024;
// Bytes past the end that nothing is ever written out from: a store of fixed size that
// starts inside a piece may run on past it, even at the buffer's end, with no test.
inline constexpr std::size_t slack = 32;
extern char bytes[size + slack];
extern std::size_t used;
// How far pieces may fill the buffer: its size while standard output is known to be no
// console and no write failed, else 0 (a console's text is written at once, a failed output
// takes nothing more). Then a piece that fits may be copied in with no more ado; one
// comparison tells both.
extern std::size_t piece_limit;

// Copies `count` bytes, 0 to 32, with two fixed-size moves of its size class, the second
// overlapping the first (1 to 3 bytes: the first, the middle and the last). No call and no
// loop; nothing is read or written outside the `count` bytes.
[[gnu::always_inline]] inline void copy_up_to_32(char* to, const char* from, std::size_t count) {
  auto move = [&](std::size_t at, auto word) {
    std::memcpy(&word, from + at, sizeof word);
    std::memcpy(to + at, &word, sizeof word);
  };
  struct Sixteen {
    char bytes[16];
  };
  if (count >= 16) {
    move(0, Sixteen{}), move(count - 16, Sixteen{});
  } else if (count >= 8) {
    move(0, std::uint64_t{}), move(count - 8, std::uint64_t{});
  } else if (count >= 4) {
    move(0, std::uint32_t{}), move(count - 4, std::uint32_t{});
  } else if (count > 0) {
    to[0] = from[0], to[count / 2] = from[count / 2], to[count - 1] = from[count - 1];
  }
}

// Copies `count` bytes: short ones as copy_up_to_32 does.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, std::size_t count) {
  if (count <= 32) {
    copy_up_to_32(to, from, count);
  } else {
    std::memcpy(to, from, count);
  }
}

// Whether `count` more bytes fit as a piece.
inline bool takes(std::size_t count) { return used + count <= piece_limit; }

// Where the next piece goes; `slack` bytes past its end may be written too. A piece of
// `count` bytes that takes(count) allowed is kept by piece_written(count).
inline char* next_piece() { return bytes + used; }
inline void piece_written(std::size_t count) { used += count; }
}  // namespace stdout_buffer

// The slow ways: the buffer flushed first, a console, a failed output, the first write.
void write_stdout_through_library(std::string_view text);
void write_stdout_through_library(std::string_view text, std::string_view after);

inline void write_stdout(std::string_view text) {
  if (!stdout_buffer::takes(text.size())) {
    write_stdout_through_library(text);
    return;
  }
  stdout_buffer::copy_short(stdout_buffer::next_piece(), text.data(), text.size());
  stdout_buffer::piece_written(text.size());
}

inline void write_stdout(std::string_view text, std::string_view after) {
  if (!stdout_buffer::takes(text.size() + after.size())) {
    write_stdout_through_library(text, after);
    return;
  }
  char* to = stdout_buffer::next_piece();
  stdout_buffer::copy_short(to, text.data(), text.size());
  stdout_buffer::copy_short(to + text.size(), after.data(), after.size());
  stdout_buffer::piece_written(text.size() + after.size());
}

}  // namespace quillmere::platform
