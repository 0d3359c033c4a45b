// The benchmark run: the program's one straight sequence from the mode switch to the end.
#pragma once

namespace quillmere {

// Switches the screen on, times the eight workload phases, shows the elapsed seconds,
// waits for a key and ends the program. Never returns.
[[noreturn]] void run_benchmark();

}  // namespace quillmere
