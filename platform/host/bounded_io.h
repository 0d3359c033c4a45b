// Time, sleeping and writes that cannot block for ever: the pieces every display back-end
// and the way out share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system_facts.h"  // monotonic_ns, async-signal-safe

namespace quillmere::platform {

// The monotonic time `milliseconds` from now. Async-signal-safe.
std::int64_t deadline_after_ms(int milliseconds);

// Milliseconds left until `deadline_ns`, 0 once it has passed. Async-signal-safe.
int milliseconds_until(std::int64_t deadline_ns);

// Sleeps for `milliseconds`, or less when a signal arrives. Async-signal-safe.
void sleep_milliseconds(int milliseconds);

// Writes all `size` bytes to `fd`, going on after an interruption, a partial write or a
// full non-blocking descriptor. Returns false, with errno set, when the write fails. For
// standard output redirected to a file or a pipe, whose reader may be slow. Async-signal-safe.
bool write_all(int fd, const char* data, std::size_t size);

// The same, but it gives up at `deadline_ns`: on a non-blocking descriptor it never waits
// past it, however little the reader takes. Returns whether everything was written; errno
// is left as it was. Async-signal-safe.
bool write_until(int fd, const char* data, std::size_t size, std::int64_t deadline_ns);

// The same for a descriptor that may block (standard output redirected to a pipe, a file
// or a terminal, whose flags the program does not change): it writes only once poll says
// there is room, at most PIPE_BUF bytes at a time, which a pipe with room takes without
// waiting. Returns how many bytes were written by `deadline_ns`. Async-signal-safe.
std::size_t write_polled_until(int fd, const char* data, std::size_t size,
                               std::int64_t deadline_ns);

// The terminal on `fd` opened once more, by its name, as a description of its own that is
// non-blocking: writes through it never wait, and the descriptor the program shares with
// its shell keeps its flags. -1 when `fd` is no terminal or it cannot be opened.
int open_nonblocking_twin(int fd);

}  // namespace quillmere::platform
