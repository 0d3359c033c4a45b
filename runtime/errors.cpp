#include "runtime/errors.h"

#include "platform/call_chain.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/output.h"
#include "platform/process.h"
#include "platform/soft/soft_unit.h"
#include "platform/unit_words.h"
#include "runtime/errors_internal.h"
#include "runtime/float_control.h"
#include "runtime/program_code.h"
#include "runtime/program_end.h"

// The address inside the call that entered raise_error, for a failure with no program
// code on the chain.
#define QUILLMERE_CALLER_ADDRESS() \
  (reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) - 1)

namespace quillmere {
namespace {

constexpr std::string_view line_end = "\r\n";

ConsoleWriter console_writer = nullptr;

std::string_view word(int number) { return message_text(MessageFamily::report_word, number); }

std::string_view failure_text(MessageFamily family, int number) {
  if (family == MessageFamily::run_time_error) return run_time_error_text(number);
  return message_text(family, number);
}

// The fixed pause before the key wait: 200 x 1000 steps of a countdown, each kept by an
// empty asm statement the compiler may not remove; a fraction of a millisecond today. It lets
// a key pressed as the failure happened be among those discarded.
void pause_before_key() {
  for (int outer = 200; outer > 0; --outer) {
    for (int inner = 1000; inner > 0; --inner) asm volatile("");
  }
}

bool report_begun = false;

// Whether the report goes onto the Screen, as the display's writer draws it when the text
// goes there, and the display takes it away when it is given back.
bool report_lost_with_the_screen() {
  return console_writer != nullptr && !platform::text_goes_to_stdout() &&
         platform::display_screen_lost_at_give_back();
}

// Without the prompt nothing holds the screen, and giving the display back would take the
// report with it, leaving no trace of the failure at all. The report is written once more
// after the display is given back, as a report before the screen mode is.
void keep_report_after_the_screen(MessageFamily family, int number, std::uint32_t place) {
  set_console_writer(platform::write_stdout_after_give_back);
  error_report(family, number, place);
}

// Whether the error word holds a failure whose report ends with the prompt: a numbered or
// internal one, not a start-up failure (whose codes lie above the error numbers).
bool prompt_due() { return last_error != 0 && last_error < start_up_requires_newer_system; }

[[noreturn]] void end_with_error(MessageFamily family, int number, std::uintptr_t address) {
  // A failure inside the report itself ends the program at once: one report only.
  if (report_begun) platform::exit_process(platform::status_failure);
  report_begun = true;
  last_error = number;
  reset_float_unit();
  std::uint32_t place = place_offset(address);
  bool lost_with_the_screen = report_lost_with_the_screen();
  error_report(family, number, place);
  if (platform::console_is_interactive()) {
    exit_prompt();
  } else if (lost_with_the_screen) {
    keep_report_after_the_screen(family, number, place);
  }
  // A failure, though the report is the program's own: a script that goes on after it
  // must be able to tell.
  platform::exit_process(platform::status_failure);
}

// The host's version check: the program needs a system of version 2.10 or later. Every
// system this program runs on is later, so the check always passes; it keeps its place in
// the set-up, and the failure its text.
bool system_version_sufficient() { return true; }

void check_float_unit() {
  if (!platform::fpu_usable()) low_level_failure(r6002);
}

// SSE exception flags lie where the x87 ones do; the SSE masks lie 7 bits above them.
constexpr int vector_mask_shift = 7;

// The error of each exception class, in the order the classes are asked when a trap shows
// more than one.
struct FlagError {
  unsigned flag;
  int number;
};
constexpr FlagError flag_errors[] = {
    {platform::exception_invalid, error_overflow},
    {platform::exception_zero_divide, error_division_by_zero},
    {platform::exception_denormal, error_illegal_function_call},
    {platform::exception_overflow, error_overflow},
    {platform::exception_underflow, error_overflow},
    {platform::exception_inexact, error_illegal_function_call},
};

int error_for_flags(unsigned flags) {
  // A register-stack overflow or underflow is signalled as an invalid operation with the
  // stack-fault bit set; it is a fault of the unit, not of the value.
  constexpr unsigned stack_fault = platform::status_stack_fault | platform::exception_invalid;
  if ((flags & stack_fault) == stack_fault) return error_illegal_function_call;
  for (const FlagError& entry : flag_errors) {
    if (flags & entry.flag) return entry.number;
  }
  return error_illegal_function_call;
}

int error_for_cause(platform::FpuTrapCause cause) {
  using enum platform::FpuTrapCause;
  switch (cause) {
    case float_division: return error_division_by_zero;
    case float_invalid:
    case float_overflow:
    case float_underflow: return error_overflow;
    default: return error_illegal_function_call;
  }
}

// The processor's overflow trap: the program's own arithmetic overflowed, or, from inside a
// service, the service was given a value it cannot work with.
int error_for_overflow_trap(std::uintptr_t address) {
  return in_program_code(address) ? error_overflow : error_illegal_function_call;
}

void on_fpu_trap(const platform::FpuTrap& trap) {
  TrapError error = trap_error(trap);
  raise_error_at(error.number, error.address);
}

// The software unit takes its traps at the instruction, and names the exceptions itself.
void on_soft_unit_trap(std::uint16_t exceptions, std::uintptr_t address) {
  raise_error_at(error_for_flags(exceptions), address);
}

}  // namespace

void set_console_writer(ConsoleWriter writer) { console_writer = writer; }

void console_write(std::string_view text) {
  if (console_writer != nullptr) {
    console_writer(text);
  } else {
    platform::write_stdout(text);
  }
}

__attribute__((noinline)) void raise_error(int number) {
  end_with_error(MessageFamily::run_time_error, number,
                 program_call_place(QUILLMERE_CALLER_ADDRESS()));
}

void raise_error_at(int number, std::uintptr_t address) {
  std::uintptr_t place = in_program_code(address) ? address : program_call_place(address);
  end_with_error(MessageFamily::run_time_error, number, place);
}

__attribute__((noinline)) void raise_internal_error(int number) {
  end_with_error(MessageFamily::internal_failure, number,
                 program_call_place(QUILLMERE_CALLER_ADDRESS()));
}

void start_up_failure(int code) {
  last_error = code;
  error_report(MessageFamily::start_up_failure, code, 0);
  platform::exit_process(platform::status_failure);
}

void low_level_failure(int code) {
  char code_text[] = {'R',
                      static_cast<char>('0' + code / 1000 % 10),
                      static_cast<char>('0' + code / 100 % 10),
                      static_cast<char>('0' + code / 10 % 10),
                      static_cast<char>('0' + code % 10)};
  console_write(line_end);
  console_write(word(word_run_time_error));
  console_write({code_text, sizeof code_text});
  console_write(line_end);
  console_write(message_text(MessageFamily::low_level_failure, code));
  console_write(line_end);
  platform::exit_process(platform::status_low_level);
}

void error_report(MessageFamily family, int number, std::uint32_t place) {
  console_write(line_end);
  console_write(failure_text(family, number));
  if (family != MessageFamily::start_up_failure) {
    console_write(word(word_in));
    console_write(word(word_module));
    console_write(module_field);
    console_write(word(word_at_address));
    console_write(format_place(place).view());
  }
  console_write(line_end);
}

void exit_prompt() {
  if (!prompt_due() || !platform::console_is_interactive()) return;
  console_write(line_end);
  console_write(word(word_hit_any_key));
  pause_before_key();
  // The report and the prompt must be on the display before the wait begins.
  platform::flush_stdout();
  platform::display_refresh_now();
  platform::keyboard_take_key();
  console_write(line_end);
}

void reset_float_unit() { install_program_float_control(); }

TrapError trap_error(const platform::FpuTrap& trap) {
  // A division fault covers a divisor of zero and a quotient too large for its register.
  if (trap.cause == platform::FpuTrapCause::integer_division) {
    return {error_division_by_zero, trap.stopped_instruction};
  }
  if (trap.cause == platform::FpuTrapCause::integer_overflow) {
    return {error_for_overflow_trap(trap.stopped_instruction), trap.stopped_instruction};
  }
  unsigned unit_pending = trap.unit_status & ~trap.unit_control & platform::exception_all;
  if (unit_pending != 0) {
    // The x87 unit signals an exception at its next instruction; the one that caused it is
    // the last it began.
    unsigned stack_fault = trap.unit_status & platform::status_stack_fault;
    return {error_for_flags(unit_pending | stack_fault), trap.unit_instruction};
  }
  unsigned vector = trap.vector_control_status;
  unsigned vector_pending = vector & ~(vector >> vector_mask_shift) & platform::exception_all;
  if (vector_pending != 0) return {error_for_flags(vector_pending), trap.stopped_instruction};
  return {error_for_cause(trap.cause), trap.stopped_instruction};
}

void install_error_handlers() {
  check_float_unit();
  if (!system_version_sufficient()) start_up_failure(start_up_requires_newer_system);
  platform::executable_load_bias();  // looked up now rather than first in a signal handler
  platform::fpu_trap_install(on_fpu_trap);
  platform::soft::set_trap_handler(on_soft_unit_trap);
}

}  // namespace quillmere
