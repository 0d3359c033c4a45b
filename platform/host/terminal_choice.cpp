/*
 * Settles the descriptors for picture and keys on the first call and keeps them in shared
 * variables, both -1 until choose_terminal or set_terminal has run, which the accessors only read.
 */
#include "platform/host/terminal_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/output.h"

namespace quillmere::platform {
namespace {

bool terminal_chosen = false;
int output_fd = -1;
int input_fd = -1;
bool dumb_terminal = false;

}  // namespace

void choose_terminal() {
  if (terminal_chosen) return;
  terminal_chosen = true;
  int tty_fd = -1;
  // Opened at most once with success, so picture and keys share one descriptor when neither
  // standard stream is a terminal.
  auto open_tty = [&tty_fd] {
    if (tty_fd < 0) tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return tty_fd;
  };
  if (stdout_is_console()) {
    output_fd = STDOUT_FILENO;
  } else if (open_tty() >= 0) {
    output_fd = tty_fd;
  }
  if (stdin_is_console()) {
    input_fd = STDIN_FILENO;
  } else if (open_tty() >= 0) {
    input_fd = tty_fd;
  } else if (output_fd >= 0 && (fcntl(output_fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
    input_fd = output_fd;  // a terminal on standard output, open for reading too
  }
  const char* term = std::getenv("TERM");
  dumb_terminal = term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool terminal_found() { return output_fd >= 0 || input_fd >= 0; }

void set_terminal(int output, int input) {
  // Marks the choice as made, so that a later choose_terminal cannot replace these descriptors.
  terminal_chosen = true;
  output_fd = output;
  input_fd = input;
}

int terminal_output_fd() { return output_fd; }
int terminal_input_fd() { return input_fd; }
bool terminal_is_dumb() { return dumb_terminal; }

}  // namespace quillmere::platform
