// A trap of the unit, or a run-time error raised on the unit's side, ends the pass of the
// check that raised it instead of the program: the check notes it and goes on.
#pragma once

#include <string>

namespace quillmere::verify {

// Routes the unit's traps here for the rest of the check.
void catch_unit_traps();

// Runs body(context); returns false if a trap or a checked run-time error ended it, with
// the unit reset to the program's settings and what happened in last_unit_trap().
bool run_catching(void (*body)(void* context), void* context);

template <class Body>
bool run_catching(Body& body) {
  return run_catching([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

// What ended the last pass that run_catching reported, e.g. "overflow trap at FST m64".
const std::string& last_unit_trap();

// A run-time error on the unit's side, inside run_catching: that pass ends. Outside it, the
// program's own error report.
[[noreturn]] void end_pass_with_error(int number);
// The same for another reason the unit's side cannot go on, named in `what`.
[[noreturn]] void end_pass_with_text(const char* what);

}  // namespace quillmere::verify
