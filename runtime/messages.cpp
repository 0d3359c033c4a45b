/*
 * Finds report texts by a linear search of a constant table, keyed on family and number together.
 * run_time_error_text builds on message_text and adds a fallback for numbers without a text. The
 * views point into string literals, so they stay valid for the whole run.
 */
#include "runtime/messages.h"

namespace quillmere {
namespace {

struct Message {
  MessageFamily family;
  // Unique only within its family: 5 is "Illegal function call" under run_time_error but "*Break*"
  // under report_word.
  int number;
  std::string_view text;
};

using enum MessageFamily;

// The texts with a path in this program. The numbers of the run-time errors are those the
// services raise; the low-level ones are their R codes.
// clang-format off
constexpr Message message_table[] = {
    {run_time_error,    5,                              "Illegal function call"},
    {run_time_error,    6,                              "Overflow"},
    {run_time_error,    11,                             "Division by zero"},
    {report_word,       word_in,                        " in "},
    {report_word,       word_module,                    "module "},
    {report_word,       word_at_address,                " at address "},
    {report_word,       word_hit_any_key,               "Hit any key to return to system"},
    {report_word,       word_break,                     "*Break*"},
    {report_word,       word_unprintable_error,         "Unprintable error"},
    {report_word,       word_run_time_error,            "run-time error "},
    {internal_failure,  internal_out_of_stack_space,    "Out of stack space"},
    {start_up_failure,  start_up_requires_newer_system, "Requires DOS 2.10 or later"},
    {low_level_failure, r6000,                          "- stack overflow"},
    {low_level_failure, r6002,                          "- floating point not loaded"},
    {low_level_failure, r6003,                          "- integer divide by 0"},
};
// clang-format on

}  // namespace

std::string_view message_text(MessageFamily family, int number) {
  for (const Message& message : message_table) {
    // The first match wins, so a later row with the same pair would never be returned.
    if (message.family == family && message.number == number) return message.text;
  }
  return {};
}

std::string_view run_time_error_text(int number) {
  std::string_view text = message_text(run_time_error, number);
  // Empty means no row: 200 misses, so the second lookup returns "Unprintable error". Without that
  // row the result would be empty.
  return text.empty() ? message_text(report_word, word_unprintable_error) : text;
}

}  // namespace quillmere
