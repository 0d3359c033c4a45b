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

#include "platform/command_line.h"
#include "platform/process.h"
#include "runtime/build_info.h"
#include "numtext_reader.h"

namespace {

using quillmere::numtext::Line;

constexpr std::string_view usage =
    "usage: quillmere-numtext < LINES\n"
    "       quillmere-numtext --version | --help\n";

constexpr std::string_view about =
    "Writes the number text of each line of standard input between double quotes: a\n"
    "line holds 16 hex digits (a double's bit pattern) or s and 8 hex digits (a\n"
    "single's). A malformed line is told on standard error, and the program goes on.\n";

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

class Converter {
 public:
  void take(const Line& line) {
    ++line_number_;
    if (!line.too_long) {
      if (const auto text = quillmere::numtext::text_of_line(line.text)) {
        return output_.add_text(*text);
      }
    }
    any_malformed_ = true;
    output_.flush();  // what came before the line goes first
    std::string message =
        "quillmere-numtext: " + quillmere::numtext::malformed_report(line_number_, line) + "\n";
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
  quillmere::numtext::LineReader reader;
  auto take = [&converter](const Line& line) { converter.take(line); };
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
    reader.feed(std::string_view(input, static_cast<std::size_t>(count)), take);
  }
  reader.finish(take);  // a last line without a line end
  return converter.finish();
}
