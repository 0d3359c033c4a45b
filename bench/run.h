// The benchmark run: the program's one straight sequence from the mode switch to the end.
#pragma once

#include <cstdint>

#include "bench/phases.h"

namespace quillmere {

// The run's module variables, all zero before the run starts (value_a, value_b and value_c
// are the phase bodies'). Tests read and set them here.
extern double start_time;  // the clock before phase 1
extern double elapsed;     // the clock after phase 8, then the seconds between the two
extern float line_count;   // lines printed since the cursor last went back to row 5
extern float x;            // the phase loop's control variable; 50001 after a phase

// A fine monotonic clock (nanoseconds) at the phase boundaries, for the results record:
// [0] at the start of the timed stretch, [p] after phase p, and [8] at its end, so that
// phase 8's time holds the clearing and framing of the work area. [0] and [8] are the
// moments of the Result's own two clock readings: the phases' sum then differs from the
// Result by the Result's rounding alone (hundredths, then single precision: under 0.018 s).
extern std::int64_t phase_boundary_ns[phase_count + 1];

// Switches the screen on, times the eight workload phases, shows the elapsed seconds,
// waits for a key and ends the program. Never returns.
[[noreturn]] void run_benchmark();

// The pieces of the run that return, for the tests.

// One phase (1-8): line_count = 0 and the cursor to row 5, column 1; then a pass for each x
// from 1 to 50000, each printing one line of the phase's three values and its closing text,
// the cursor going back to row 5 after every cycle of the phase's length.
void run_phase(int phase);

// The seconds from the clock reading `start` to the reading `end` taken later. The clock
// restarts at midnight, so a run across it gives a negative difference: it gets the day
// back that the difference lost, and the result is the true elapsed time.
//   elapsed_between(100, 141.25)  -> 41.25
//   elapsed_between(86399.5, .75) -> 1.25
double elapsed_between(double start, double end);

}  // namespace quillmere
