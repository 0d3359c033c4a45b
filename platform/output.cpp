// Standard output through the process's own buffer, and standard error direct (or, while
// the program's screen is up, once the host is given back).
//
// Redirected, the benchmark writes some 30 MB of text; the buffer makes that a few hundred
// writes instead of millions. A failed write is never taken for a success: the host is
// given back, standard error tells what failed, and the process ends with status 1.
#include "platform/output.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/host/give_back.h"
#include "platform/host/bounded_io.h"

namespace quillmere::platform {

namespace stdout_buffer {
char bytes[size + slack];
std::size_t used = 0;
std::size_t piece_limit = 0;
}  // namespace stdout_buffer

namespace {

using stdout_buffer::copy_short;
constexpr std::size_t stdout_buffer_size = stdout_buffer::size;
std::size_t& stdout_used = stdout_buffer::used;
bool stdout_failed = false;  // after a failure nothing more is written

// A console question's answer: asked of the system at the first question.
enum class Answer : char { unknown, yes, no };
Answer stdout_console = Answer::unknown;
Answer stdin_console = Answer::unknown;

bool answer(Answer& cached, int fd) {
  if (cached == Answer::unknown) cached = isatty(fd) ? Answer::yes : Answer::no;
  return cached == Answer::yes;
}

// The inline fast path takes pieces once standard output is known to be no console, until
// a write fails.
void update_takes_pieces() {
  bool takes_pieces = stdout_console == Answer::no && !stdout_failed;
  stdout_buffer::piece_limit = takes_pieces ? stdout_buffer_size : 0;
}

// Text kept for after the give-back: what does not fit is dropped. The count is stored
// after the bytes, so that a signal handler writes only bytes that are there.
struct KeptText {
  static constexpr std::size_t size = 4096;
  char bytes[size];
  std::atomic<std::size_t> used{0};
};
KeptText kept_stdout;
KeptText kept_stderr;
std::atomic<bool> stderr_held{false};
bool text_drawn_whatever_stdout = false;

// The last words on standard error, in two halves: the program's thread fills the one not
// shown and then shows it, so that a signal handler on the way out writes a whole line.
struct EndLine {
  static constexpr std::size_t size = 256;
  char bytes[2][size];
  std::size_t used[2];
  std::atomic<int> shown{-1};  // the half to write, -1 for none
};
EndLine end_line;

void keep(KeptText& kept, std::string_view text) {
  std::size_t used = kept.used.load();
  std::size_t size = std::min(text.size(), KeptText::size - used);
  std::memcpy(kept.bytes + used, text.data(), size);
  kept.used.store(used + size);
}

// Writes to `fd` through a non-blocking twin when `fd` is a terminal, so that a terminal
// that reads nothing cannot hold the way out.
void write_by_deadline(int fd, const char* bytes, std::size_t size, std::int64_t deadline_ns) {
  int twin = open_nonblocking_twin(fd);
  write_until(twin >= 0 ? twin : fd, bytes, size, deadline_ns);
  if (twin >= 0) close(twin);
}

void write_kept(KeptText& kept, int fd, std::int64_t deadline_ns) {
  std::size_t used = kept.used.exchange(0);
  if (used > 0) write_by_deadline(fd, kept.bytes, used, deadline_ns);
}

// "quillmere: N bytes of standard output not written (it took nothing more)\n", with no
// library call that a signal handler may not make. Returns the length.
int format_unwritten_report(char* out, std::size_t size, std::size_t count) {
  char digits[24];
  int digit_count = 0;
  do {
    digits[digit_count++] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count > 0);
  std::size_t length = 0;
  auto append = [&](const char* text, std::size_t text_length) {
    for (std::size_t i = 0; i < text_length && length < size; ++i) out[length++] = text[i];
  };
  constexpr char before[] = "quillmere: ";
  constexpr char after[] = " bytes of standard output not written (it took nothing more)\n";
  append(before, sizeof before - 1);
  while (digit_count > 0) append(&digits[--digit_count], 1);
  append(after, sizeof after - 1);
  return static_cast<int>(length);
}

// How long of the way out's time the buffered text may take, so that its report, if it
// cannot be written whole, still has time.
constexpr int stdout_report_reserve_ms = 100;

// The text buffered and not yet written, on a way out that bypasses exit_process (a
// termination signal): written until the deadline, in pieces that a blocking pipe or
// terminal takes without waiting once it has room, and what is not taken told on standard
// error. A normal end has flushed it already.
void flush_stdout_on_the_way_out(std::int64_t deadline_ns) {
  std::size_t used = stdout_used;
  if (used == 0 || stdout_failed || stdout_console != Answer::no) return;
  stdout_used = 0;
  std::int64_t stdout_deadline = deadline_ns - std::int64_t{stdout_report_reserve_ms} * 1'000'000;
  std::size_t written = write_polled_until(STDOUT_FILENO, stdout_buffer::bytes, used,
                                           stdout_deadline);
  if (written == used) return;
  char report[128];
  int length = format_unwritten_report(report, sizeof report, used - written);
  write_polled_until(STDERR_FILENO, report, static_cast<std::size_t>(length), deadline_ns);
}

// The last restore: the host's screen is back, so what waited for it can be written.
void write_kept_text(std::int64_t deadline_ns) {
  stderr_held.store(false);
  write_kept(kept_stdout, STDOUT_FILENO, deadline_ns);
  write_kept(kept_stderr, STDERR_FILENO, deadline_ns);
  int half = end_line.shown.exchange(-1);
  if (half >= 0) {
    write_by_deadline(STDERR_FILENO, end_line.bytes[half], end_line.used[half], deadline_ns);
  }
}

// Whether standard error goes to a terminal, looked up at the first message.
bool stderr_is_terminal() {
  static const bool terminal = isatty(STDERR_FILENO) != 0;
  return terminal;
}

[[noreturn]] void stdout_write_failed(int error) {
  stdout_failed = true;
  update_takes_pieces();
  stdout_used = 0;
  give_back_host();  // the terminal first, so that the message lands on a normal screen
  write_stderr("quillmere: cannot write standard output: ");
  write_stderr(std::strerror(error));
  write_stderr("\n");
  _exit(1);
}

void write_direct(const char* data, std::size_t size) {
  if (!write_all(STDOUT_FILENO, data, size)) stdout_write_failed(errno);
}

}  // namespace

bool stdout_is_console() {
  bool console = answer(stdout_console, STDOUT_FILENO);
  update_takes_pieces();
  return console;
}
bool stdin_is_console() { return answer(stdin_console, STDIN_FILENO); }

bool text_goes_to_stdout() { return !text_drawn_whatever_stdout && !stdout_is_console(); }

bool console_is_interactive() {
  return !text_drawn_whatever_stdout && stdin_is_console() && stdout_is_console();
}

void draw_text_whatever_stdout() { text_drawn_whatever_stdout = true; }

void output_start() {
  stdout_is_console();
  stdin_is_console();
  register_restore(write_kept_text);
  register_restore(flush_stdout_on_the_way_out);
}
bool stderr_is_console() {
  return stderr_is_terminal();
}

void ignore_broken_pipe() {
  signal(SIGPIPE, SIG_IGN);
}

void write_stdout_through_library(std::string_view text, std::string_view after) {
  std::size_t size = text.size() + after.size();
  if (stdout_failed || size > stdout_buffer_size - stdout_used || stdout_console != Answer::no) {
    write_stdout_through_library(text);
    write_stdout_through_library(after);
    return;
  }
  copy_short(stdout_buffer::bytes + stdout_used, text.data(), text.size());
  copy_short(stdout_buffer::bytes + stdout_used + text.size(), after.data(), after.size());
  stdout_used += size;
}

void write_stdout_through_library(std::string_view text) {
  if (stdout_failed) return;
  if (text.size() > stdout_buffer_size - stdout_used) {
    flush_stdout();
    if (text.size() >= stdout_buffer_size) {
      write_direct(text.data(), text.size());
      return;
    }
  }
  copy_short(stdout_buffer::bytes + stdout_used, text.data(), text.size());
  stdout_used += text.size();
  // Text for a person is written at once, so that a prompt is on the screen before the key
  // it asks for.
  if (stdout_is_console()) flush_stdout();
}

void flush_stdout() {
  if (stdout_failed || stdout_used == 0) return;
  std::size_t size = stdout_used;
  stdout_used = 0;
  write_direct(stdout_buffer::bytes, size);
}

void write_stderr(std::string_view text) {
  if (stderr_held.load() && stderr_is_terminal()) {
    keep(kept_stderr, text);
    return;
  }
  // Nothing is left to tell about a failing standard error.
  int saved_errno = errno;
  write_all(STDERR_FILENO, text.data(), text.size());
  errno = saved_errno;
}

void write_stdout_after_give_back(std::string_view text) { keep(kept_stdout, text); }

void write_stderr_after_give_back(std::string_view text) { keep(kept_stderr, text); }

void write_stderr_at_the_end(std::string_view line) {
  int half = end_line.shown.load() == 0 ? 1 : 0;
  std::size_t size = std::min(line.size(), EndLine::size);
  std::memcpy(end_line.bytes[half], line.data(), size);
  end_line.used[half] = size;
  end_line.shown.store(half);
}

void hold_stderr_on_terminal(bool on) { stderr_held.store(on); }

}  // namespace quillmere::platform
