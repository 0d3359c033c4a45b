#include "platform/host/terminal_mode.h"

#include <cerrno>

namespace quillmere::platform {
namespace {

// Sets the terminal's mode at once, going on after an interruption.
void set_mode(int fd, const termios& mode) {
  int saved_errno = errno;
  while (tcsetattr(fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
  errno = saved_errno;
}

}  // namespace

bool take_terminal_mode(TerminalMode& mode, int fd, void (*adjust)(termios& running)) {
  if (mode.changed.load() || fd < 0 || tcgetattr(fd, &mode.start_up) != 0) return false;
  mode.fd = fd;
  mode.running = mode.start_up;
  adjust(mode.running);
  mode.changed.store(true);  // before the change: a signal from here on puts it back
  set_mode(fd, mode.running);
  return true;
}

void lend_terminal_mode(TerminalMode& mode) {
  if (mode.changed.load()) set_mode(mode.fd, mode.start_up);
}

void retake_terminal_mode(TerminalMode& mode) {
  if (mode.changed.load()) set_mode(mode.fd, mode.running);
}

void give_back_terminal_mode(TerminalMode& mode) {
  if (mode.changed.exchange(false)) set_mode(mode.fd, mode.start_up);
}

}  // namespace quillmere::platform
