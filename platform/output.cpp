// Standard output through the process's own buffer, and standard error direct (or, while
// the program's screen is up, once it is gone).
//
// Redirected, the benchmark writes some 30 MB of text; the buffer makes that a few hundred
// writes instead of millions. A failed write is never taken for a success: the host is
// given back, standard error tells what failed, and the process ends with status 1.
#include "platform/output.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/display.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace quillmere::platform {
namespace {

constexpr std::size_t stdout_buffer_size = 64 * 1024;
char stdout_buffer[stdout_buffer_size];
std::size_t stdout_used = 0;
bool stdout_failed = false;  // after a failure nothing more is written

// Whether standard output is the console, as far as buffering goes: text for a person is
// written at once, so that a prompt is on the screen before the key it asks for.
// 0 unknown, 1 yes, 2 no; looked up at the first write.
int stdout_console_state = 0;

// Messages for standard error that came while the display held its terminal: the end
// would clear them with the program's screen, so they wait for the terminal to be given
// back. What does not fit is dropped.
constexpr std::size_t kept_stderr_size = 4096;
char kept_stderr[kept_stderr_size];
std::atomic<std::size_t> kept_stderr_used{0};

// Whether standard error goes to a terminal, looked up at the first message.
bool stderr_is_terminal() {
  static const bool terminal = isatty(STDERR_FILENO) != 0;
  return terminal;
}

void keep_stderr(std::string_view text) {
  std::size_t used = kept_stderr_used.load();
  std::size_t size = std::min(text.size(), kept_stderr_size - used);
  std::memcpy(kept_stderr + used, text.data(), size);
  kept_stderr_used.store(used + size);  // after the bytes: a signal handler writes only those
}

[[noreturn]] void stdout_write_failed(int error) {
  stdout_failed = true;
  stdout_used = 0;
  host_restore();  // the terminal first, so that the message lands on a normal screen
  write_stderr("quillmere: cannot write standard output: ");
  write_stderr(std::strerror(error));
  write_stderr("\n");
  exit_process(1);
}

void write_direct(const char* data, std::size_t size) {
  if (!write_all(STDOUT_FILENO, data, size)) stdout_write_failed(errno);
}

}  // namespace

bool stdout_is_console() {
  return isatty(STDOUT_FILENO) != 0;
}
bool stdin_is_console() {
  return isatty(STDIN_FILENO) != 0;
}
bool stderr_is_console() {
  return stderr_is_terminal();
}

void write_stdout(std::string_view text) {
  if (stdout_failed) return;
  if (text.size() > stdout_buffer_size - stdout_used) {
    flush_stdout();
    if (text.size() >= stdout_buffer_size) {
      write_direct(text.data(), text.size());
      return;
    }
  }
  std::memcpy(stdout_buffer + stdout_used, text.data(), text.size());
  stdout_used += text.size();
  if (stdout_console_state == 0) stdout_console_state = stdout_is_console() ? 1 : 2;
  if (stdout_console_state == 1) flush_stdout();
}

void flush_stdout() {
  if (stdout_failed || stdout_used == 0) return;
  std::size_t size = stdout_used;
  stdout_used = 0;
  write_direct(stdout_buffer, size);
}

void write_stderr(std::string_view text) {
  if (display_holds_terminal() && stderr_is_terminal()) {
    keep_stderr(text);
    return;
  }
  // Nothing is left to tell about a failing standard error.
  int saved_errno = errno;
  write_all(STDERR_FILENO, text.data(), text.size());
  errno = saved_errno;
}

void write_kept_stderr() {
  std::size_t used = kept_stderr_used.exchange(0);
  int saved_errno = errno;
  write_all(STDERR_FILENO, kept_stderr, used);
  errno = saved_errno;
}

}  // namespace quillmere::platform
