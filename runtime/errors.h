// Run-time errors: the one way the program reports a failure.
#pragma once

#include <string_view>

namespace quillmere {

// The numbered run-time errors that have a path in this program.
inline constexpr int error_illegal_function_call = 5;
inline constexpr int error_overflow = 6;
inline constexpr int error_division_by_zero = 11;

// Reports run-time error `number` (1-255) with the place of the failing call, prompts for
// a key at the console, and ends the program through the end steps. Never returns.
[[noreturn]] void raise_error(int number);

// How the report's text reaches the console. The display installs its writer when it
// enters the graphics mode, so that the report goes onto the screen from the current text
// position; until then the text goes to standard output.
using ConsoleWriter = void (*)(std::string_view text);
void set_console_writer(ConsoleWriter writer);
void console_write(std::string_view text);

}  // namespace quillmere
