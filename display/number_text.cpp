// Placeholder until the digit generation lands.
#include "display/number_text.h"

#include <cstdio>

namespace quillmere {

char number_text_buffer[number_text_capacity];

std::string_view format_number(double value) {
  int n = std::snprintf(number_text_buffer, number_text_capacity, "% .16G", value);
  return {number_text_buffer, static_cast<std::size_t>(n)};
}
std::string_view format_number(float value) { return format_number(static_cast<double>(value)); }
std::string_view format_number(std::int16_t value) { return format_number(static_cast<std::int32_t>(value)); }
std::string_view format_number(std::int32_t value) {
  int n = std::snprintf(number_text_buffer, number_text_capacity, "% d", value);
  return {number_text_buffer, static_cast<std::size_t>(n)};
}

}  // namespace quillmere
