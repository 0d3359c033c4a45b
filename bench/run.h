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

// How many whole runs the program makes in one process (--warmup, --runs): `warmup` runs
// first, then `runs` measured ones, each of which tells its Result on standard output when
// the display is hidden and appends its record line. With `summary` (--runs), the summary
// of the measured runs' total seconds is the last line on standard error, on every way out.
// Set before run_benchmark.
struct RunSeries {
  int warmup = 0;
  int runs = 1;
  bool summary = false;
};
extern RunSeries run_series;

// The most runs a series may ask for, warm-up runs included: hours of running. The
// summary, made afresh after every run so that any way out can write it, sorts the totals
// so far; at this many a sort takes a few milliseconds, between runs.
inline constexpr int most_runs = 100'000;

// The whole program's work: the run of run_series.warmup + run_series.runs times, each
// starting as the program does (below); then the picture of the last run's screen if one
// was asked for, the wait for a key and the end of the program. Never returns.
[[noreturn]] void run_benchmark();

// Puts everything a run reads back as it was when the program started: the generator at
// its start value, the run's variables zero, the Screen in its start-up text mode (the run
// switches the mode and clears the screen itself).
void start_as_the_program_does();

// One whole run: the mode switch, the banner and rule, the eight timed phases, the frame
// and the Result on the screen.
void run_once();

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
