// The three values of the current pass: the phase bodies store them (bench/phase_bodies.h),
// the run prints them. Module variables of the run, defined in bench/phases.cpp beside the
// benchmark's own bodies.
#pragma once

namespace quillmere {

extern double value_a;
extern double value_b;
extern double value_c;

}  // namespace quillmere
