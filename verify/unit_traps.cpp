#include "verify/unit_traps.h"

#include <csetjmp>
#include <csignal>

#include "platform/benchmark_unit.h"
#include "platform/fpu_trap.h"
#include "runtime/errors.h"
#include "runtime/float_control.h"
#include "verify/tally.h"
#include "verify/unit_state.h"

namespace quillmere::verify {
namespace {

// The mask is saved with the jump target (sigsetjmp's second argument), so that a jump out
// of the SIGFPE handler unblocks SIGFPE again for the next pass.
sigjmp_buf pass_start;
volatile std::sig_atomic_t catching = 0;
std::string what_ended_it;

// What the handler saw, kept as plain data: the text is made after the jump, outside the
// handler, where allocating memory is allowed.
platform::FpuTrapCause trapped_cause;
PrimitiveInFlight trapped_in_flight;

constexpr int ended_by_text = 1;  // what_ended_it already holds the text
constexpr int ended_by_trap = 2;  // the text is made from the trapped_ data

const char* cause_text(platform::FpuTrapCause cause) {
  switch (cause) {
    case platform::FpuTrapCause::float_invalid: return "invalid-operation trap";
    case platform::FpuTrapCause::float_division: return "division-by-zero trap";
    case platform::FpuTrapCause::float_overflow: return "overflow trap";
    case platform::FpuTrapCause::float_underflow: return "underflow trap";
    case platform::FpuTrapCause::float_inexact: return "inexact trap";
    case platform::FpuTrapCause::integer_division: return "integer division fault";
    case platform::FpuTrapCause::integer_overflow: return "integer overflow fault";
    case platform::FpuTrapCause::float_other: break;
  }
  return "floating-point trap";
}

std::string in_flight_text(const PrimitiveInFlight& primitive) {
  std::string text = std::string(" at ") + primitive_name(primitive.primitive);
  for (int i = 0; i < primitive.operand_count; ++i) {
    const char* first = primitive.operand_count == 1 ? ", operand " : ", operands ";
    text += (i == 0 ? first : " and ") + describe(primitive.operands[i]);
  }
  return text;
}

[[noreturn]] void end_pass(std::string what) {
  what_ended_it = std::move(what);
  catching = 0;
  siglongjmp(pass_start, ended_by_text);
}

// Called from the host's SIGFPE handler. Outside a pass the trap is the program's own:
// returning lets the host end the process as it would. Inside one it only notes what it saw
// and jumps: nothing here may allocate.
void on_unit_trap(const platform::FpuTrap& trap) {
  if (!catching) return;
  trapped_cause = trap.cause;
  trapped_in_flight = in_flight;
  catching = 0;
  siglongjmp(pass_start, ended_by_trap);
}

// After a trap the kernel has given the handler a freshly reset unit, which the jump out
// of it keeps; a run-time error leaves whatever the function had loaded. Either way: the
// program's settings, an empty register stack.
void reset_unit() {
  platform::ProcessorInstructions::fninit();
  platform::ProcessorInstructions::fldcw(program_control_word);
  checked_control_word = program_control_word;
}

}  // namespace

void catch_unit_traps() { platform::fpu_trap_install(on_unit_trap); }

bool run_catching(void (*body)(void* context), void* context) {
  const int ended = sigsetjmp(pass_start, 1);
  if (ended != 0) {
    reset_unit();
    if (ended == ended_by_trap) {
      what_ended_it = cause_text(trapped_cause) + in_flight_text(trapped_in_flight);
    }
    return false;
  }
  catching = 1;
  body(context);
  catching = 0;
  return true;
}

void end_pass_with_text(const char* what) {
  if (!catching) raise_error(error_illegal_function_call);
  end_pass(what + in_flight_text(in_flight));
}

const std::string& last_unit_trap() { return what_ended_it; }

void end_pass_with_error(int number) {
  if (!catching) raise_error(number);
  end_pass("run-time error " + std::to_string(number) + in_flight_text(in_flight));
}

}  // namespace quillmere::verify
