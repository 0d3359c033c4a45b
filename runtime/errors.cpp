#include "runtime/errors.h"

#include "platform/output.h"
#include "platform/process.h"

namespace quillmere {
namespace {

ConsoleWriter console_writer = nullptr;

std::string_view error_message(int number) {
  switch (number) {
    case error_illegal_function_call: return "Illegal function call";
    case error_overflow: return "Overflow";
    case error_division_by_zero: return "Division by zero";
    default: return "Unprintable error";
  }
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

void raise_error(int number) {
  console_write("\r\n");
  console_write(error_message(number));
  console_write("\r\n");
  platform::exit_process(0);
}

}  // namespace quillmere
