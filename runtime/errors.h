// Run-time errors: the one way the program reports a failure.
//
// Every failure that a service detects becomes a numbered run-time error: one report line
// with the message and the place in the program's code from which the failing service was
// called, a key prompt when the console is interactive, and the end of the program with
// exit status 1. Nothing is retried and no service returns an error code.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillmere {

// The numbered run-time errors that have a path in this program.
inline constexpr int error_illegal_function_call = 5;
inline constexpr int error_overflow = 6;
inline constexpr int error_division_by_zero = 11;

// Reports run-time error `number` (1-255) with the place of the failing call, prompts for
// a key at the console, and ends the program through the end steps. Never returns. When the
// report went onto the graphics screen and no prompt holds it there (standard input is not
// the console), it is written once more on the terminal given back, so that it outlasts the
// screen.
[[noreturn]] void raise_error(int number);

// The same for a fault whose instruction is known (a trapped exception): the place is
// `address` when that lies in the program's own code, and otherwise the program's call into
// the service that holds it.
[[noreturn]] void raise_error_at(int number, std::uintptr_t address);

// An internal failure ("Out of stack space"): reported like a numbered error.
[[noreturn]] void raise_internal_error(int number);

// A start-up failure: a line end, the message, a line end; no place and no prompt; exit
// status 1.
[[noreturn]] void start_up_failure(int code);

// A low-level failure (r6000, r6002, r6003): a line end, "run-time error " and the R code,
// a line end, the code's text, a line end; exit status 255.
[[noreturn]] void low_level_failure(int code);

// The start-up set-up of this part, called once before the program's own code runs: checks
// the floating-point unit (R6002) and the system's version, and routes floating-point traps
// and division faults to the report. The host gives the handlers back at the end.
void install_error_handlers();

// How the report's text reaches the console. The display installs its writer when it
// enters the graphics mode, so that the report goes onto the screen from the current text
// position; until then (and with nullptr) the text goes to standard output.
using ConsoleWriter = void (*)(std::string_view text);
void set_console_writer(ConsoleWriter writer);

}  // namespace quillmere
