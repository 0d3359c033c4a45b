// The keyboard on a terminal in raw mode. A key-down is noticed without taking the key:
// the count of bytes waiting on the terminal (FIONREAD) rises.
#include "platform/keyboard.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/output.h"
#include "platform/terminal.h"
#include "platform/window.h"

namespace quillmere::platform {
namespace {

int keyboard_fd = -1;   // the terminal keys come from; -1: no keyboard
termios start_up_mode;  // its mode when the program started
termios raw_mode;       // the mode the program runs with
std::atomic<bool> raw_mode_on{false};

// The key wait looks at the count of waiting bytes this often: 100 times a second.
constexpr int key_poll_interval_ms = 10;

// The count of bytes waiting to be read, or -1 when the terminal is gone.
int bytes_waiting() {
  int count = 0;
  if (ioctl(keyboard_fd, FIONREAD, &count) != 0) return -1;
  return count;
}

// Sets the terminal's mode, going on after an interruption. TCSANOW: at once, keeping
// the bytes waiting (TCSAFLUSH would throw away the key that ended the wait).
void set_mode(const termios& mode) {
  while (tcsetattr(keyboard_fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
}

// Waits for the count of waiting bytes to rise above its value at the start, at most
// `milliseconds` (no limit when negative). True when it rose or the terminal went away.
bool wait_for_rise(int milliseconds) {
  flush_stdout();  // whatever the program wrote to the console is out before it waits
  int baseline = bytes_waiting();
  if (baseline < 0) return true;
  for (int waited = 0; milliseconds < 0 || waited < milliseconds; waited += key_poll_interval_ms) {
    sleep_milliseconds(key_poll_interval_ms);
    int count = bytes_waiting();
    if (count < 0 || count > baseline) return true;
    if (count < baseline) baseline = count;  // another reader took some: count from there
  }
  return false;
}

}  // namespace

void keyboard_start() {
  if (keyboard_fd >= 0 || window_chosen()) return;  // a window's keys need no raw mode
  int fd = terminal_input_fd();
  if (fd < 0 || tcgetattr(fd, &start_up_mode) != 0) return;
  keyboard_fd = fd;

  termios& raw = raw_mode;
  raw = start_up_mode;
  // Input: a break condition sends no SIGINT (BRKINT), and Ctrl+S and Ctrl+Q are plain
  // keys, not output flow control (IXON), which could otherwise freeze the display.
  // ICRNL stays: Enter typed during the run waits as a line end, as the shell expects.
  raw.c_iflag &= ~(BRKINT | IXON);
  // Local: no echo (ECHO, and ECHONL for line ends); no line editing (ICANON), so each
  // key is counted as it arrives rather than at the end of a line; no signal keys
  // (ISIG), so Ctrl+C, Ctrl+Z and Ctrl+\ are plain bytes; no Ctrl+V literal-next
  // (IEXTEN).
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Output post-processing (OPOST) stays on: a message that any part of the program
  // writes to standard error while the terminal is raw still starts its lines at the
  // left edge. The display's own frames place every character explicitly.
  // Reading: read(2) returns as soon as one byte has arrived (VMIN 1) and waits for it
  // with no timeout (VTIME 0), which is what taking the key of a prompt needs; the key
  // wait never reads.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_mode_on.store(true);
  set_mode(raw);
}

bool keyboard_present() {
  return keyboard_fd >= 0 || window_chosen();
}

void keyboard_wait_key_down() {
  if (window_chosen()) return window_wait_key_down();
  if (keyboard_fd < 0) return;
  wait_for_rise(-1);
}

bool keyboard_wait_key_down_for(int milliseconds) {
  if (window_chosen()) return window_wait_key_down_for(milliseconds);
  if (keyboard_fd < 0) return true;
  return wait_for_rise(milliseconds < 0 ? 0 : milliseconds);
}

void keyboard_take_key() {
  if (window_chosen()) return window_take_key();
  if (keyboard_fd < 0) return;
  flush_stdout();  // the prompt is on the screen before the key is taken
  tcflush(keyboard_fd, TCIFLUSH);
  char key[32];  // one read takes a whole key, escape sequences included
  for (;;) {
    ssize_t count = read(keyboard_fd, key, sizeof key);
    if (count >= 0) return;  // a key, or end of input (the terminal hung up)
    if (errno == EAGAIN) {
      pollfd in{keyboard_fd, POLLIN, 0};
      poll(&in, 1, -1);
    } else if (errno != EINTR) {
      return;
    }
  }
}

void keyboard_suspend() {
  if (!raw_mode_on.load()) return;
  int saved_errno = errno;
  set_mode(start_up_mode);
  errno = saved_errno;
}

void keyboard_resume() {
  if (!raw_mode_on.load()) return;
  int saved_errno = errno;
  set_mode(raw_mode);
  errno = saved_errno;
}

void keyboard_restore() {
  if (!raw_mode_on.exchange(false)) return;
  int saved_errno = errno;
  set_mode(start_up_mode);
  errno = saved_errno;
}

}  // namespace quillmere::platform
