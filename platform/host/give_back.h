// Giving the host back: one list of restores, run in reverse on every way out.
//
// Each resource the program takes from the host (the signal actions, the floating-point
// trap handler, the terminal's mode and screen, a window) registers its restore when it is
// taken. Every way out (the normal end, an error report, a failed write, a termination
// signal, a crash) runs the list, newest first, each restore once. Nothing in the list
// calls back up: a restore gives back its own resource and returns.
#pragma once

#include <cstdint>

namespace quillmere::platform {

// Gives one resource back. Async-signal-safe, and returns by `deadline_ns` (monotonic)
// however little the terminal or the window system takes: what cannot be given back in
// that time is left.
using Restore = void (*)(std::int64_t deadline_ns);

// Adds `restore` to the list, once: registering it again changes nothing.
void register_restore(Restore restore);

// How long the whole list may take: a termination signal ends the program within a second
// even when the terminal reads nothing.
inline constexpr int give_back_limit_ms = 800;

// Runs every restore registered and not yet run, newest first, with asynchronous signals
// blocked meanwhile so that none interrupts it half-way. Async-signal-safe; safe to call
// twice (the second call finds nothing left).
void give_back_host();

}  // namespace quillmere::platform
