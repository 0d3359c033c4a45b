// quillmere-numtext: the number text of bit patterns read from standard input.
//
// Each line holds 16 hex digits, the bit pattern of a double, or "s" and 8 hex digits, the
// bit pattern of a single; blanks around them are ignored. For each the program writes the
// text between double quotes on a line of its own:
//
//   3FF8000000000000   ->  " 1.5"
//   s3DCCCCCD          ->  " .1"
//
// A malformed line, or one longer than 4,096 bytes, is reported on standard error with its
// number and its first 64 bytes; the program goes on with the next line and ends with
// status 1. Status 2 for a usage error, or when standard input cannot be read or the output
// cannot be written. The output goes out a buffer at a time, flushed before each message,
// so that both keep their order in one file. A reader that goes away ends the program by
// SIGPIPE, as it ends other filters.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "display/number_text.h"
#include "runtime/build_info.h"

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

constexpr std::string_view usage =
    "usage: quillmere-numtext < lines\n"
    "       quillmere-numtext --version | --help\n"
    "Each line: 16 hex digits (a double's bit pattern) or s and 8 hex digits (a single's).\n"
    "Writes the number text of each, between double quotes.\n"
    "  --version  say the version and what this build holds\n"
    "  --help     show this text\n";

// The longest line that is looked at; blanks around a pattern may make a good line long.
constexpr std::size_t longest_line = 4096;
constexpr std::size_t buffer_size = 64 * 1024;

[[noreturn]] void fail(std::string_view what) {
  std::string message =
      "quillmere-numtext: " + std::string(what) + ": " + std::strerror(errno) + "\n";
  (void)!write(STDERR_FILENO, message.data(), message.size());
  _exit(2);
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail("cannot write the output");
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Standard output, a buffer at a time.
class Output {
 public:
  Output() { buffer_.reserve(buffer_size); }
  void add_text(std::string_view text) {
    if (buffer_.size() + text.size() + 3 > buffer_size) flush();
    buffer_ += '"';
    buffer_ += text;
    buffer_ += "\"\n";
  }
  void flush() {
    write_all(STDOUT_FILENO, buffer_);
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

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

class Converter {
 public:
  void take(const Line& line) {
    ++line_number_;
    if (!line.too_long) {
      if (const auto text = text_of_line(line.text)) return output_.add_text(*text);
    }
    any_malformed_ = true;
    output_.flush();  // what came before the line goes first
    std::string message = "quillmere-numtext: line " + std::to_string(line_number_) + ": \"" +
                          shown(line.text) + "\" " +
                          (line.too_long ? "is longer than 4096 bytes"
                                         : "is not 16 hex digits (a double) or s and 8 hex "
                                           "digits (a single)") +
                          "\n";
    write_all(STDERR_FILENO, message);
  }
  int finish() {
    output_.flush();
    return any_malformed_ ? 1 : 0;
  }

 private:
  Output output_;
  long line_number_ = 0;
  bool any_malformed_ = false;
};

bool is_help(std::string_view argument) {
  return argument == "--help" || argument == "-h";
}

// What the arguments ask for: nothing but the conversion, or --help or --version alone;
// anything else is a mistake, told with the usage. Returns the status to end with, or
// nothing to convert.
std::optional<int> answer_arguments(int argc, char** argv) {
  if (argc == 1) return std::nullopt;
  std::string_view first = argv[1];
  if (argc == 2 && is_help(first)) {
    write_all(STDOUT_FILENO, usage);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    write_all(STDOUT_FILENO, quillmere::version_text("quillmere-numtext"));
    return 0;
  }
  std::string problem;
  if (is_help(first) || first == "--version") {
    problem = std::string(first) + " takes no other argument";
  } else if (first.starts_with("-")) {
    problem = "unknown option '" + std::string(first) + "'";
  } else {
    problem = "unexpected argument '" + std::string(first) + "' (the lines come on standard input)";
  }
  write_all(STDERR_FILENO, "quillmere-numtext: " + problem + "\n" + std::string(usage));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = answer_arguments(argc, argv)) return *status;
  Converter converter;
  Line line;
  bool line_started = false;  // bytes of a line that has no line end yet
  static char input[buffer_size];
  for (;;) {
    ssize_t count = read(STDIN_FILENO, input, sizeof input);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      int read_errno = errno;
      converter.finish();  // what was converted goes out before the message
      errno = read_errno;
      fail("cannot read standard input");
    }
    if (count == 0) break;
    std::string_view bytes(input, static_cast<std::size_t>(count));
    while (!bytes.empty()) {
      std::size_t end = bytes.find('\n');
      line.add(bytes.substr(0, end));
      line_started = true;
      if (end == std::string_view::npos) break;
      converter.take(line);
      line = Line{};
      line_started = false;
      bytes.remove_prefix(end + 1);
    }
  }
  if (line_started) converter.take(line);  // a last line without a line end
  return converter.finish();
}
