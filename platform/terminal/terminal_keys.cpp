// The keyboard on a terminal in raw mode. A key-down is noticed without taking the key:
// the count of bytes waiting on the terminal (FIONREAD) rises.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/key_wait.h"
#include "platform/host/terminal_choice.h"
#include "platform/host/terminal_mode.h"
#include "platform/terminal/terminal.h"

namespace quillmere::platform {
namespace {

TerminalMode raw_mode;
int keys_fd = -1;  // the terminal in raw mode; -1: no keyboard

void make_raw(termios& raw) {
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
}

// The count of bytes waiting to be read, or -1 when the terminal is gone.
long bytes_waiting() {
  int count = 0;
  if (ioctl(keys_fd, FIONREAD, &count) != 0) return -1;
  return count;
}

}  // namespace

bool terminal_take_keys() {
  int fd = terminal_input_fd();
  if (keys_fd < 0 && take_terminal_mode(raw_mode, fd, make_raw)) keys_fd = fd;
  return keys_fd >= 0;
}

bool terminal_wait_key_down(int milliseconds) {
  if (keys_fd < 0) return true;
  return wait_for_key_count_rise(bytes_waiting, milliseconds);
}

void terminal_take_key() {
  if (keys_fd < 0) return;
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
void terminal_give_back_keys() { give_back_terminal_mode(raw_mode); }

}  // namespace quillmere::platform
