// The parts of the run-time error handling that its tests look at.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fpu_trap.h"
#include "runtime/messages.h"

namespace quillmere {

// The report of a numbered, internal or start-up failure, at `place` (see program_code.h).
void error_report(MessageFamily family, int number, std::uint32_t place);

// The key prompt, when the error word holds a numbered or internal failure and standard
// input and output are both the console: a line end, "Hit any key to return to system", a
// short pause, the keys waiting discarded and one key taken unechoed, a line end.
// Otherwise nothing.
void exit_prompt();

// Empties the floating-point register stack and installs the program's own settings, as the
// report does before it prints, whatever a failing service had in force.
void reset_float_unit();

// The run-time error that a floating-point trap or division fault selects, and the
// instruction it names.
struct TrapError {
  int number;
  std::uintptr_t address;
};
TrapError trap_error(const platform::FpuTrap& trap);

// Writes report text through the console writer (or to standard output).
void console_write(std::string_view text);

}  // namespace quillmere
