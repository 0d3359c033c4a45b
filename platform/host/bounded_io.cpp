/*
 * Turns millisecond limits into absolute monotonic deadlines and writes bytes under them. A caller
 * fixes one deadline with deadline_after_ms; the two bounded writers work out the time left before
 * each wait, so partial writes and interruptions do not start the limit again. write_all has no
 * deadline and goes on until the bytes are out or a write fails. No state is shared between calls.
 */
#include "platform/host/bounded_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace quillmere::platform {
namespace {

// How long a write to a full non-blocking descriptor waits for room before it looks again.
constexpr int full_descriptor_wait_ms = 100;

}  // namespace

std::int64_t deadline_after_ms(int milliseconds) {
  return monotonic_ns() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
}

int milliseconds_until(std::int64_t deadline_ns) {
  std::int64_t left = deadline_ns - monotonic_ns();
  if (left <= 0) return 0;
  // Rounds up: 1 ns left gives 1 ms, where rounding down would give 0 and make write_until stop
  // early.
  std::int64_t ms = (left + 999'999) / 1'000'000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void sleep_milliseconds(int milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  nanosleep(&pause, nullptr);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      // Waiting for room here keeps a full descriptor from turning the loop into a busy spin.
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, full_descriptor_wait_ms);
    } else if (written < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool write_until(int fd, const char* data, std::size_t size, std::int64_t deadline_ns) {
  // A signal handler may run this between a failed call and the interrupted code's look at errno.
  int saved_errno = errno;
  bool complete = true;
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno != EINTR && errno != EAGAIN) {
      complete = false;
      break;
    }
    // Read only after a write that took nothing, so even a past deadline allows one attempt.
    int left_ms = milliseconds_until(deadline_ns);
    if (left_ms == 0) {
      complete = false;
      break;
    }
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, left_ms);  // room, an interruption, or the deadline: the loop decides
  }
  errno = saved_errno;
  return complete;
}

std::size_t write_polled_until(int fd, const char* data, std::size_t size,
                               std::int64_t deadline_ns) {
  int saved_errno = errno;
  std::size_t done = 0;
  while (done < size) {
    pollfd out{fd, POLLOUT, 0};
    int ready = poll(&out, 1, milliseconds_until(deadline_ns));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
    // With a PIPE_BUF of 4096, 10000 bytes go as 4096, 4096 and 1808, each after its own poll.
    std::size_t piece = size - done < PIPE_BUF ? size - done : PIPE_BUF;
    ssize_t written = write(fd, data + done, piece);
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  errno = saved_errno;
  return done;
}

int open_nonblocking_twin(int fd) {
  if (fd < 0 || !isatty(fd)) return -1;
  char name[256];
  if (ttyname_r(fd, name, sizeof name) != 0) return -1;
  // Opened by name because a dup would share the original's status flags, O_NONBLOCK included.
  return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace quillmere::platform
