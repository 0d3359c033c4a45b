// The keyboard on a terminal in raw mode.
//
// The terminal's input is read as it comes, by a reader thread of its own, into the
// type-ahead (4,096 bytes): the terminal's own input queue then never fills, which would
// hold back every later key, and a key-down is the count of keys read rising. Everything
// read goes through the filter of terminal_query.h, which takes the terminal's replies
// (a late one too) and passes every other byte on as a key, in the order typed. When the
// terminal is given back, the keys still held, the one that ended the key wait among them,
// are put back into the terminal's input in that order (TIOCSTI), for the shell to read;
// replies never are.
//
// The reader meets the program's thread and the signal handlers through atomics alone.
// The filter and the type-ahead are the program's thread's until the reader starts, the
// reader's while it runs, and whoever gives the terminal back has them once the reader has
// stopped. Without a reader (no thread could be started) keys are left in the terminal's
// queue, noticed by its count of bytes waiting (FIONREAD), and left there for the shell.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/host/bounded_io.h"
#include "platform/host/display_thread.h"
#include "platform/host/give_back.h"
#include "platform/host/key_wait.h"
#include "platform/host/terminal_choice.h"
#include "platform/host/terminal_mode.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_query.h"

namespace quillmere::platform {
namespace {

TerminalMode raw_mode;
int keys_fd = -1;  // the terminal in raw mode; -1: no keyboard

TerminalInput input;
TypeAhead type_ahead;

DisplayThread reader;
std::atomic<bool> reader_started{false};
std::atomic<long> keys_typed{0};         // type_ahead.typed, as the reader last left it
std::atomic<bool> keyboard_gone{false};  // the terminal hung up
std::atomic<bool> stop_reading{false};
std::atomic<bool> reading{false};  // the reader is reading or filtering: it has the type-ahead
std::atomic<std::uint32_t> discards_asked{0};
std::atomic<std::uint32_t> discards_done{0};
std::atomic<bool> asking{false};  // the program's thread is asking the terminal
std::atomic<bool> keys_given_back{false};
// The key count when the screen was last brought up to date for a key wait; the program's
// thread's own.
constexpr long no_wait_start = -2;
long noted_wait_start = no_wait_start;

// How long the prompt waits for the reader to empty the type-ahead, and how long giving the
// terminal back waits for the reader to put it down: the reader never holds it longer
// than one read and its filtering.
constexpr int reader_wait_ms = 200;

void make_raw(termios& raw) {
  // Input: a break condition sends no SIGINT (BRKINT), and Ctrl+S and Ctrl+Q are plain
  // keys, not output flow control (IXON), which could otherwise freeze the display.
  // ICRNL stays: Enter typed during the run waits as a line end, as the shell expects.
  raw.c_iflag &= ~(BRKINT | IXON);
  // Local: no echo (ECHO, and ECHONL for line ends); no line editing (ICANON), so each
  // key is read as it arrives rather than at the end of a line; no signal keys (ISIG), so
  // Ctrl+C, Ctrl+Z and Ctrl+\ are plain bytes; no Ctrl+V literal-next (IEXTEN).
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Output post-processing (OPOST) stays on: a message that any part of the program
  // writes to standard error while the terminal is raw still starts its lines at the
  // left edge. The display's own frames place every character explicitly.
  // Reading: read(2) returns as soon as one byte has arrived (VMIN 1) and waits for it
  // with no timeout (VTIME 0); the reader reads only what poll says is there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
}

// The count of bytes waiting in the terminal's queue, or -1 when the terminal is gone.
long bytes_waiting() {
  int count = 0;
  if (ioctl(keys_fd, FIONREAD, &count) != 0) return -1;
  return count;
}

// Reads what is waiting, at most one buffer, into the filter. False when the terminal is
// gone.
bool read_waiting() {
  char bytes[TypeAhead::capacity];
  ssize_t count = read(keys_fd, bytes, sizeof bytes);
  if (count < 0) return errno == EINTR || errno == EAGAIN;
  if (count == 0) return false;
  input.feed(bytes, static_cast<std::size_t>(count), type_ahead);
  return true;
}

// The reader's part of the prompt's discard: the keys held so far are not given back.
void take_discard_request() {
  std::uint32_t asked = discards_asked.load();
  if (asked == discards_done.load()) return;
  type_ahead.clear();
  discards_done.store(asked);
}

void* reader_main(void*) {
  bool gone = false;
  // The filter is looked at only while the reading is announced: the first wait is a
  // pause's, which ends whatever the start-up's replies left begun.
  int timeout = sequence_pause_ms;
  while (!gone) {
    pollfd watched[2] = {{keys_fd, POLLIN, 0}, {reader.wake_read_fd, POLLIN, 0}};
    int ready = poll(watched, 2, timeout);
    if (ready < 0 && errno != EINTR) gone = true;
    // Announce, then look whether to stop: whoever gives the terminal back says stop
    // first and then waits while this is announced.
    reading.store(true);
    if (stop_reading.load()) {
      reading.store(false);
      break;
    }
    if (ready == 0) input.end_pending(type_ahead);
    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
      gone = !read_waiting();
    } else if (ready > 0 && (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      gone = true;
    }
    take_discard_request();
    keys_typed.store(type_ahead.typed);
    timeout = input.pending() ? sequence_pause_ms : -1;
    reading.store(false);
    display_thread_sleep(reader, 0);  // takes the wake-ups
  }
  if (gone) keyboard_gone.store(true);
  display_thread_ends(reader);
  return nullptr;
}

// A key-down: the count of keys read rising, or without a reader the count waiting. -1 when
// the terminal is gone.
long key_count() {
  if (keyboard_gone.load()) return -1;
  if (!reader_started.load()) return bytes_waiting();
  if (!reader.running.load()) return -1;
  return keys_typed.load();
}

// Asks the reader to empty the type-ahead and waits until it has (or has stopped).
void discard_type_ahead() {
  std::uint32_t asked = discards_asked.fetch_add(1) + 1;
  wake_display_thread(reader);
  std::int64_t deadline = deadline_after_ms(reader_wait_ms);
  while (discards_done.load() != asked && reader.running.load() && monotonic_ns() < deadline) {
    sleep_milliseconds(1);
  }
}

// Stops the reader, at most until `deadline_ns`. True when the type-ahead is free to take.
bool stop_reader(std::int64_t deadline_ns) {
  if (!reader_started.load()) return !asking.load();
  stop_reading.store(true);
  wake_display_thread(reader);
  while (reading.load() && monotonic_ns() < deadline_ns) sleep_milliseconds(1);
  return !reading.load();
}

// The keys still in the terminal's queue, read through the filter; what is begun is ended.
void read_the_rest() {
  if (keyboard_gone.load()) return;
  while (bytes_waiting() > 0 && read_waiting()) {
  }
  input.end_pending(type_ahead);
}

// Puts the keys held back into the terminal's input, in the order typed, where the system
// allows it (TIOCSTI is off on many kernels: the keys are lost there).
void give_keys_back() {
  for (char key : type_ahead.held()) {
    if (ioctl(keys_fd, TIOCSTI, &key) != 0) return;
  }
  type_ahead.clear();
}

void give_back_keys_restore(std::int64_t deadline_ns) { terminal_give_back_keys(deadline_ns); }

}  // namespace

bool terminal_take_keys() {
  int fd = terminal_input_fd();
  if (keys_fd < 0 && take_terminal_mode(raw_mode, fd, make_raw)) {
    keys_fd = fd;
    // From here every way out gives the mode back, the wait for the terminal's replies
    // included, before the rest of the display is in place.
    register_restore(give_back_keys_restore);
  }
  return keys_fd >= 0;
}

bool terminal_ask(int limit_ms, bool ask_graphics, TerminalReplies& replies) {
  replies = TerminalReplies{};
  if (keys_fd < 0 || terminal_output_fd() < 0 || reader_started.load()) return false;
  asking.store(true);
  bool asked =
      ask_terminal(terminal_output_fd(), keys_fd, limit_ms, ask_graphics, input, type_ahead);
  asking.store(false);
  replies = input.replies();
  return asked;
}

void terminal_start_reading_keys() {
  if (keys_fd < 0 || reader_started.load()) return;
  keys_typed.store(type_ahead.typed);
  reader_started.store(true);
  if (!start_display_thread(reader, reader_main, true)) reader_started.store(false);
}

void terminal_note_key_wait_start() {
  if (keys_fd >= 0) noted_wait_start = key_count();
}

bool terminal_wait_key_down(int milliseconds) {
  if (keys_fd < 0) return true;
  long baseline = noted_wait_start;
  noted_wait_start = no_wait_start;
  if (baseline == no_wait_start) baseline = key_count();
  return wait_for_key_count_rise_from(key_count, baseline, milliseconds);
}

long terminal_keys_typed() { return keys_fd < 0 ? 0 : key_count(); }

void terminal_take_key() {
  if (keys_fd < 0) return;
  noted_wait_start = no_wait_start;
  if (reader_started.load() && reader.running.load()) {
    discard_type_ahead();
    wait_for_key_count_rise(key_count, -1);
    discard_type_ahead();  // the key is taken: it is not given back
    return;
  }
  tcflush(keys_fd, TCIFLUSH);
  char key[32];  // one read takes a whole key, escape sequences included
  for (;;) {
    ssize_t count = read(keys_fd, key, sizeof key);
    if (count >= 0) return;  // a key, or end of input (the terminal hung up)
    if (errno == EAGAIN) {
      pollfd in{keys_fd, POLLIN, 0};
      poll(&in, 1, -1);
    } else if (errno != EINTR) {
      return;
    }
  }
}

void terminal_lend_keys() { lend_terminal_mode(raw_mode); }
void terminal_retake_keys() { retake_terminal_mode(raw_mode); }

void terminal_give_back_keys(std::int64_t deadline_ns) {
  if (keys_fd < 0 || keys_given_back.exchange(true)) return;
  std::int64_t reader_deadline = deadline_after_ms(reader_wait_ms);
  if (stop_reader(reader_deadline < deadline_ns ? reader_deadline : deadline_ns)) {
    // Still raw, so that the keys put back are neither echoed nor taken as signals; the
    // start-up mode, set after them, keeps them for the shell.
    read_the_rest();
    give_keys_back();
  }
  give_back_terminal_mode(raw_mode);
}

}  // namespace quillmere::platform
