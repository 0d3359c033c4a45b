// Appending with O_APPEND: the system moves to the end and writes in one step, so a line
// written by one write() cannot land in the middle of another process's line.
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillmere::platform {

int open_append_file(const std::string& path, std::string& problem) {
  // O_NONBLOCK only for the open itself: a FIFO without a reader would otherwise hold the
  // program before its run for as long as nobody reads.
  int descriptor;
  do {
    descriptor =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    problem = std::strerror(errno);
    return -1;
  }
  int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    problem = std::strerror(errno);
    close(descriptor);
    return -1;
  }
  // Never one of the three standard descriptors: a program started with standard output
  // closed would otherwise write its text into this file.
  if (descriptor <= STDERR_FILENO) {
    int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int error = errno;
    close(descriptor);
    if (moved < 0) {
      problem = std::strerror(error);
      return -1;
    }
    descriptor = moved;
  }
  return descriptor;
}

bool append_line(int descriptor, std::string_view line, std::string& problem) {
  ssize_t written;
  do {
    written = write(descriptor, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) {
    problem = std::strerror(errno);
    return false;
  }
  if (static_cast<std::size_t>(written) != line.size()) {
    problem =
        "only " + std::to_string(written) + " of " + std::to_string(line.size()) + " bytes written";
    return false;
  }
  return true;
}

}  // namespace quillmere::platform
