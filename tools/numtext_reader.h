// quillmere-numtext's reading: its input cut into lines as the bytes come, and each line
// turned into its number text or into the report of a malformed line. Kept apart from the
// program's input and output, so that the fuzz target drives the same code.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "display/number_text.h"

namespace quillmere::numtext {

// The longest line that is looked at; blanks around a pattern may make a good line long.
inline constexpr std::size_t longest_line = 4096;

inline std::optional<std::uint64_t> parse_hex(std::string_view digits) {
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

inline std::string_view trimmed(std::string_view line) {
  constexpr std::string_view blanks = " \t\r";
  const auto first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// Returns the number text of one input line, or nothing when the line is malformed.
inline std::optional<std::string_view> text_of_line(std::string_view line) {
  line = trimmed(line);
  if (line.size() == 9 && (line[0] == 's' || line[0] == 'S')) {
    const auto bits = parse_hex(line.substr(1));
    if (!bits) return std::nullopt;
    return format_number(std::bit_cast<float>(static_cast<std::uint32_t>(*bits)));
  }
  if (line.size() == 16) {
    const auto bits = parse_hex(line);
    if (!bits) return std::nullopt;
    return format_number(std::bit_cast<double>(*bits));
  }
  return std::nullopt;
}

// The line as it can be shown safely on a terminal, cut to a readable length.
inline std::string shown(std::string_view line) {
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

// One line of input as it is looked at: its first longest_line bytes, and whether it had
// more (those are read past, never held).
struct Line {
  std::string text;
  bool too_long = false;
  void add(std::string_view bytes) {
    std::size_t room = longest_line - text.size();
    if (bytes.size() > room) too_long = true;
    text.append(bytes.substr(0, std::min(room, bytes.size())));
  }
};

// The report of malformed line `number` (from 1), without the program's name.
inline std::string malformed_report(long number, const Line& line) {
  return "line " + std::to_string(number) + ": \"" + shown(line.text) + "\" " +
         (line.too_long ? "is longer than 4096 bytes"
                        : "is not 16 hex digits (a double) or s and 8 hex digits (a single)");
}

// Cuts the input into lines as it arrives, in pieces of any size: each line, its line end
// left out, goes to `take` once it is whole, and a last line without a line end at finish.
class LineReader {
 public:
  template <class Take>
  void feed(std::string_view bytes, Take&& take) {
    while (!bytes.empty()) {
      std::size_t end = bytes.find('\n');
      line_.add(bytes.substr(0, end));
      started_ = true;
      if (end == std::string_view::npos) return;
      take(static_cast<const Line&>(line_));
      line_ = Line{};
      started_ = false;
      bytes.remove_prefix(end + 1);
    }
  }

  template <class Take>
  void finish(Take&& take) {
    if (started_) take(static_cast<const Line&>(line_));
    line_ = Line{};
    started_ = false;
  }

 private:
  Line line_;
  bool started_ = false;  // bytes of a line that has no line end yet
};

}  // namespace quillmere::numtext
