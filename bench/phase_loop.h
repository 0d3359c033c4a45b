// The phase loop, written once over a unit like the phase bodies: x from 1 while
// compare_reals(x, 50000) is not above, the line count and its cycle. The benchmark prints
// each pass's line in `pass` and sets the cursor back in `cycle_end` (bench/run.cpp); the
// check compares the values instead.
#pragma once

#include "bench/phases.h"
#include "runtime/math_inline.h"

namespace quillmere {

inline constexpr float last_x = 50000;

template <class Unit, class Pass, class CycleEnd>
[[gnu::always_inline]] inline void phase_loop(int phase, float& x, float& line_count, Pass pass,
                                              CycleEnd cycle_end) {
  const float cycle_length = phase_cycle_length(phase);
  line_count = 0;
  cycle_end();
  for (x = 1; inline_math::compare_reals<Unit>(x, last_x) != Comparison::above; x = x + 1) {
    line_count = line_count + 1;
    pass();
    if (inline_math::compare_reals<Unit>(line_count, cycle_length) == Comparison::equal) {
      line_count = 0;
      cycle_end();
    }
  }
}

}  // namespace quillmere
