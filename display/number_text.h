// The text of a number: a sign position, then at most 16 significant digits for a double
// (7 for a single) in fixed notation, or in exponent notation with "D" ("E" for a single).
//
//   format_number(0.5)        -> " .5"
//   format_number(-1.0)       -> "-1"
//   format_number(1e16)       -> " 1D+16"
//   format_number(0.0123)     -> " .0123"
//   format_number(2.7f)       -> " 2.7"
//   format_number(12345678.f) -> " 1.234568E+07"
//   format_number(-INFINITY)  -> "-1.#INF"
//   format_number(int16_t{7}) -> " 7"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmere {

// The longest text, "-1.797693134862316D+308", and the blank print_double appends.
inline constexpr std::size_t longest_number_text = 23;
inline constexpr std::size_t number_text_capacity = longest_number_text + 1;

// Room for the text and its blank, and beyond them for the formatter's whole 16-byte
// stores of digits, which may reach past the end of the text.
inline constexpr std::size_t number_text_buffer_size = 40;
static_assert(number_text_buffer_size >= number_text_capacity);

// The formatter's own buffer. Every call writes its text from the start of it and
// overwrites the text of the call before; the place behind the text is free for the blank.
extern char number_text_buffer[number_text_buffer_size];

// Return the text of value, 2 to 23 characters in number_text_buffer; every bit pattern has
// one. The text depends on the value's bits and kind only, not on floating-point settings.
std::string_view format_number(double value);
std::string_view format_number(float value);
std::string_view format_number(std::int16_t value);
std::string_view format_number(std::int32_t value);

}  // namespace quillmere
