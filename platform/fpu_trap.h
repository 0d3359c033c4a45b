// The floating-point unit's traps and its reset, as the host delivers and allows them.
//
// A trapped floating-point exception or a processor division fault reaches the program as
// one report, FpuTrap, handed to the one handler that the run-time services register here
// (like an interrupt vector: a plain function pointer, so that the host layer needs
// nothing from the layers above it).
#pragma once

#include <cstdint>

namespace quillmere::platform {

// What the host said caused the trap, before anyone looks at the unit's status.
enum class FpuTrapCause : std::uint8_t {
  integer_division,  // a division fault: a divisor of zero, or a quotient too large
  integer_overflow,  // the processor's overflow trap (x86 Linux sends SIGSEGV for it instead)
  float_division,
  float_invalid,
  float_overflow,
  float_underflow,
  float_inexact,
  float_other,  // denormal operand, a register-stack fault, or a cause the host did not name
};

// The extended unit's status and control words and the vector unit's status-and-control
// word (on x86-64: the x87's and the SSE's), bit for bit, as they stood when the trap was
// taken.
struct FpuTrap {
  FpuTrapCause cause;
  std::uint16_t unit_status;
  std::uint16_t unit_control;
  std::uint32_t vector_control_status;
  std::uintptr_t unit_instruction;     // the last instruction the extended unit began
  std::uintptr_t stopped_instruction;  // where the processor stopped the program
};

// The run-time services' handler. It ends the program; if it returns, the host's own
// action for the signal follows.
using FpuTrapHandler = void (*)(const FpuTrap& trap);

// Routes every floating-point trap and division fault to `handler`, recording the host's
// own action first and registering its restore in the give-back list. Calling it again
// replaces the handler and keeps that first record.
void fpu_trap_install(FpuTrapHandler handler);

// Gives the host its own action back. Safe to call twice and from a signal handler.
void fpu_trap_restore();

// Whether the unit answers as a working x87 does after a reset: its power-on control and
// status words, and a control word read back as it was loaded.
bool fpu_usable();

}  // namespace quillmere::platform
