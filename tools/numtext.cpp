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
// status 1, as it does when standard input cannot be read or the output cannot be written;
// status 2 for a usage mistake. The output goes out a buffer at a time, flushed before each message,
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
#include "platform/command_line.h"
#include "platform/process.h"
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
    "usage: quillmere-numtext < LINES\n"
    "       quillmere-numtext --version | --help\n";

constexpr std::string_view about =
    "Writes the number text of each line of standard input between double quotes: a\n"
    "line holds 16 hex digits (a double's bit pattern) or s and 8 hex digits (a\n"
    "single's). A malformed line is told on standard error, and the program goes on.\n";

// The longest line that is looked at; blanks around a pattern may make a good line long.
constexpr std::size_t longest_line = 4096;
constexpr std::size_t buffer_size = 64 * 1024;

[[noreturn]] void fail(std::string_view what) {
  std::string message =
      "quillmere-numtext: " + std::string(what) + ": " + std::strerror(errno) + "\n";
  (void)!write(STDERR_FILENO, message.data(), message.size());
  _exit(quillmere::platform::status_failure);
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
    return any_malformed_ ? quillmere::platform::status_failure
                          : quillmere::platform::status_success;
  }

 private:
  Output output_;
  long line_number_ = 0;
  bool any_malformed_ = false;
};

// What the arguments ask for: the conversion, --help or --version, or a mistake, told with
// the usage. Returns the status to end with, or nothing to convert.
std::optional<int> answer_arguments(int argc, char** argv) {
  namespace platform = quillmere::platform;
  const platform::CommandLine line = platform::parse_command_line({}, argc, argv);
  std::string mistake = line.mistake;
  if (mistake.empty() && line.request == platform::CommandLine::Request::help) {
    write_all(STDOUT_FILENO, std::string(usage) + "\n" + std::string(about) + "\n" +
                                 platform::options_help({}) + "\n" +
                                 std::string(platform::exit_statuses_help));
    return platform::status_success;
  }
  if (mistake.empty() && line.request == platform::CommandLine::Request::version) {
    write_all(STDOUT_FILENO, quillmere::version_text("quillmere-numtext"));
    return platform::status_success;
  }
  if (mistake.empty() && !line.operands.empty()) {
    mistake = "unexpected operand '" + line.operands.front() +
              "' (the lines come on standard input)";
  }
  if (mistake.empty()) return std::nullopt;
  write_all(STDERR_FILENO, platform::usage_mistake_text("quillmere-numtext", mistake, usage));
  return platform::status_usage;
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
