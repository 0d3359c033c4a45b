// quillmere-numtext: the number text of bit patterns read from standard input.
//
// Each line holds 16 hex digits, the bit pattern of a double, or "s" and 8 hex digits, the
// bit pattern of a single; blanks around them are ignored. For each the program writes the
// text between double quotes on a line of its own:
//
//   3FF8000000000000   ->  " 1.5"
//   s3DCCCCCD          ->  " .1"
//
// A malformed line is reported on standard error with its number and content; the program
// goes on with the next line and ends with status 1. Status 2 for a usage or output error.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "display/number_text.h"

namespace {

std::optional<std::uint64_t> parse_hex(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return value;
}

std::string_view trimmed(std::string_view line) {
  constexpr std::string_view blanks = " \t\r";
  const auto first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// Returns the number text of one input line, or nothing when the line is malformed.
std::optional<std::string_view> text_of_line(std::string_view line) {
  line = trimmed(line);
  if (line.size() == 9 && (line[0] == 's' || line[0] == 'S')) {
    const auto bits = parse_hex(line.substr(1));
    if (!bits) return std::nullopt;
    return quillmere::format_number(std::bit_cast<float>(static_cast<std::uint32_t>(*bits)));
  }
  if (line.size() == 16) {
    const auto bits = parse_hex(line);
    if (!bits) return std::nullopt;
    return quillmere::format_number(std::bit_cast<double>(*bits));
  }
  return std::nullopt;
}

// The line as it can be shown safely on a terminal, cut to a readable length.
std::string shown(std::string_view line) {
  constexpr std::size_t longest_shown = 64;
  std::string result;
  for (std::size_t i = 0; i < line.size() && i < longest_shown; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      result += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      result += escaped;
    }
  }
  if (line.size() > longest_shown) result += "...";
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::cerr
        << "usage: " << argv[0] << " < lines\n"
        << "Each line: 16 hex digits (a double's bit pattern) or s and 8 hex digits (a single's).\n"
        << "Writes the number text of each, between double quotes.\n";
    return 2;
  }
  std::string line;
  long line_number = 0;
  bool any_malformed = false;
  while (std::getline(std::cin, line)) {
    ++line_number;
    if (const auto text = text_of_line(line)) {
      std::cout << '"' << *text << "\"\n";
    } else {
      any_malformed = true;
      std::cout.flush();  // keep the order of the two streams when both go to one place
      std::cerr << "quillmere-numtext: line " << line_number << ": \"" << shown(line)
                << "\" is not 16 hex digits (a double) or s and 8 hex digits (a single)\n";
    }
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "quillmere-numtext: cannot write the output\n";
    return 2;
  }
  return any_malformed ? 1 : 0;
}
