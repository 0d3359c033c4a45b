// The message table: every text that a failure report shows, each under a family and a
// number.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillmere {

enum class MessageFamily : std::uint8_t {
  run_time_error,     // the numbered errors, 1-255
  report_word,        // the words the reports are built from
  internal_failure,   // reported like a numbered error, with the place
  start_up_failure,   // reported without a place, before the program's code runs
  low_level_failure,  // the short reports with an R code and exit status 255
};

// Report words.
inline constexpr int word_in = 1;
inline constexpr int word_module = 2;
inline constexpr int word_at_address = 3;
inline constexpr int word_hit_any_key = 4;
inline constexpr int word_break = 5;
inline constexpr int word_unprintable_error = 6;  // for a numbered error without a text
inline constexpr int word_run_time_error = 7;     // the head of a low-level report

// Internal failures.
inline constexpr int internal_out_of_stack_space = 1;

// Start-up failures. Their codes lie above the run-time error numbers, so that the error
// word tells the two families apart.
inline constexpr int start_up_requires_newer_system = 256;

// Low-level failures, numbered by their R codes.
inline constexpr int r6000 = 6000;
inline constexpr int r6002 = 6002;
inline constexpr int r6003 = 6003;

// The module field of the report: the name that the program's code carries, 8 characters.
inline constexpr std::string_view module_field = "QUILLMR ";
static_assert(module_field.size() == 8);

// The text under (family, number), or an empty view when the table has none.
std::string_view message_text(MessageFamily family, int number);

// A numbered run-time error's text; "Unprintable error" for a number without one.
std::string_view run_time_error_text(int number);

}  // namespace quillmere
