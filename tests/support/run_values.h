// The values a whole benchmark run prints, in the order it prints them: value_a, value_b
// and value_c of every pass of the eight phases, computed by the phase bodies themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/phases.h"
#include "runtime/random.h"

namespace quillmere::testing_support {

inline constexpr int passes_per_phase = 50000;
inline constexpr std::uint32_t run_initial_random_state = 327680;

// Call under the program's floating-point settings. The generator starts where a run
// starts and runs on from phase to phase, as in the run.
inline std::vector<double> run_values() {
  std::vector<double> values;
  values.reserve(std::size_t{3} * phase_count * passes_per_phase);
  random_state = run_initial_random_state;
  for (int phase = 1; phase <= phase_count; ++phase) {
    for (float x = 1; x <= passes_per_phase; x = x + 1) {
      phase_body(phase, x);
      values.insert(values.end(), {value_a, value_b, value_c});
    }
  }
  return values;
}

}  // namespace quillmere::testing_support
