#include "verify/unit_traps.h"

#include <csetjmp>

#include "platform/fpu_trap.h"
#include "platform/x87.h"
#include "runtime/errors.h"
#include "runtime/float_control.h"
#include "verify/checked_unit.h"

namespace quillmere::verify {
namespace {

std::jmp_buf pass_start;
volatile bool catching = false;
std::string what_ended_it;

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

std::string in_flight_text() {
  std::string text = std::string(" at ") + primitive_name(in_flight.primitive);
  for (int i = 0; i < in_flight.operand_count; ++i) {
    const char* first = in_flight.operand_count == 1 ? ", operand " : ", operands ";
    text += (i == 0 ? first : " and ") + describe(in_flight.operands[i]);
  }
  return text;
}

[[noreturn]] void end_pass(std::string what) {
  what_ended_it = std::move(what);
  catching = false;
  std::longjmp(pass_start, 1);
}

// Called from the host's SIGFPE handler. Outside a pass the trap is the program's own:
// returning lets the host end the process as it would.
void on_unit_trap(const platform::FpuTrap& trap) {
  if (!catching) return;
  end_pass(cause_text(trap.cause) + in_flight_text());
}

// After a trap the kernel has given the handler a freshly reset unit, which the jump out
// of it keeps; a run-time error leaves whatever the function had loaded. Either way: the
// program's settings, an empty register stack.
void reset_unit() {
  platform::fninit();
  platform::fldcw(program_control_word);
  checked_control_word = program_control_word;
}

}  // namespace

void catch_unit_traps() { platform::fpu_trap_install(on_unit_trap); }

bool run_catching(void (*body)(void* context), void* context) {
  if (setjmp(pass_start) != 0) {
    reset_unit();
    return false;
  }
  catching = true;
  body(context);
  catching = false;
  return true;
}

void end_pass_with_text(const char* what) {
  if (!catching) raise_error(error_illegal_function_call);
  end_pass(what + in_flight_text());
}

const std::string& last_unit_trap() { return what_ended_it; }

void end_pass_with_error(int number) {
  if (!catching) raise_error(number);
  end_pass("run-time error " + std::to_string(number) + in_flight_text());
}

}  // namespace quillmere::verify
