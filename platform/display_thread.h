// Starting the thread that shows the video memory, for every display back-end.
#pragma once

#include <atomic>

namespace quillmere::platform {

// Starts `body` on a detached thread with every asynchronous signal blocked in it (and so in
// any thread it starts), so that they all reach the program's thread, whose handlers give
// the host back. Faults stay unblocked: they belong to the thread that causes them.
// Detached, because giving the display back must work from a signal handler, which may not
// join: the thread ends by itself and clears `running` as it goes. `running` is set before
// the thread starts and cleared again if it cannot start. Returns whether it started.
bool start_display_thread(void* (*body)(void*), std::atomic<bool>& running);

}  // namespace quillmere::platform
