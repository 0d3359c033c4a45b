// The eight workload phases: what one pass computes, how its line ends, how many lines
// make a cycle of the display area.
#pragma once

#include <string_view>

#include "bench/pass_values.h"

namespace quillmere {

inline constexpr int phase_count = 8;

// Computes value_a, then value_b, then value_c of phase `phase` (1-8) for the loop
// variable x, in the extended format, each rounded to double once when stored. A phase
// outside 1-8: "Illegal function call".
void phase_body(int phase, float x);

// The text printed after value_c: four blanks in phase 1, one blank in phases 2-8.
std::string_view phase_closing_text(int phase);

// Lines per cycle before the cursor goes back to row 5: 5 in phases 1-2, 10 in phases 3-8.
float phase_cycle_length(int phase);

}  // namespace quillmere
