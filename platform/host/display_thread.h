// The display thread that every back-end shows the video memory from, and the refresh
// handshake through which the program waits, once, for a complete picture.
//
// A back-end scans the video memory the way a monitor scans out a display adapter: from a
// thread of its own, at its display rate, never waited on by the program's thread. The
// program's thread and signal handlers meet that thread through atomics alone.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillmere::platform {

struct DisplayThread {
  std::atomic<bool> running{false};  // set before the thread starts, cleared as it ends
  int wake_read_fd = -1;             // a byte on this pipe wakes the thread early
  int wake_write_fd = -1;
};

// Starts `body` on a detached thread with every asynchronous signal blocked in it (and so in
// any thread it starts), so that they all reach the program's thread, whose handlers give
// the host back. Faults stay unblocked: they belong to the thread that causes them.
// Detached, because giving the display back must work from a signal handler, which may not
// join: the thread ends by itself and calls display_thread_ends as it goes. With
// `wakeable`, a wake pipe is made first. Returns whether the thread started.
bool start_display_thread(DisplayThread& thread, void* (*body)(void*), bool wakeable);

// Called by the thread's body as its last step.
void display_thread_ends(DisplayThread& thread);

// Wakes the thread from display_thread_sleep. Async-signal-safe; nothing without a pipe.
void wake_display_thread(DisplayThread& thread);

// In the thread: sleeps until woken or `milliseconds` have passed, then takes the wake-ups.
void display_thread_sleep(DisplayThread& thread, int milliseconds);

// Waits until the thread has ended, at most until `deadline_ns` (monotonic).
// Async-signal-safe.
void wait_for_display_thread_end(const DisplayThread& thread, std::int64_t deadline_ns);

// The refresh handshake. The program asks for a complete frame and waits; the display
// thread, before each frame, takes the latest request, draws the picture as it is then
// (the program, waiting, draws nothing meanwhile) and marks that request done.
struct RefreshHandshake {
  std::atomic<std::uint32_t> requested{0};  // complete frames asked for
  std::atomic<std::uint32_t> done{0};       // the last request answered
};

// The display thread's side: the request the next frame answers, and whether there is one.
struct RefreshRequest {
  std::uint32_t number;
  bool asked;
};
RefreshRequest take_refresh_request(const RefreshHandshake& handshake);
void answer_refresh_request(RefreshHandshake& handshake, RefreshRequest request);

// The program's side: asks for a complete frame, wakes the thread and waits until it is
// shown, the thread has ended, or `wait_ms` have passed.
void refresh_and_wait(RefreshHandshake& handshake, DisplayThread& thread, int wait_ms);

}  // namespace quillmere::platform
