/*
 * Starts a back-end's display loop on a detached thread and lets the program's thread wake it,
 * wait for its end or wait for a frame. A refresh travels as a number: refresh_and_wait raises
 * `requested` and wakes the thread, which takes the number, draws and stores it in `done`. Both
 * waits poll `running` too, so a thread that has ended holds nobody up.
 */
#include "platform/host/display_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host/bounded_io.h"

namespace quillmere::platform {
namespace {

// Both ends are non-blocking: a wake never waits on a full pipe, and the draining loop in
// display_thread_sleep stops at an empty one.
bool make_wake_pipe(DisplayThread& thread) {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  thread.wake_read_fd = wake[0];
  thread.wake_write_fd = wake[1];
  return true;
}

bool create_detached_thread(void* (*body)(void*)) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t created;
  bool started = pthread_create(&created, &attributes, body, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

bool start_display_thread(DisplayThread& thread, void* (*body)(void*), bool wakeable) {
  if (wakeable && thread.wake_read_fd < 0 && !make_wake_pipe(thread)) return false;
  sigset_t blocked;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
    sigdelset(&blocked, fault);
  }
  sigset_t program_mask;
  // A new thread inherits its creator's mask, so the signals are blocked here before it exists;
  // the program's own mask comes back afterwards, even when the start failed.
  pthread_sigmask(SIG_BLOCK, &blocked, &program_mask);
  // Set first, or a body that ends at once could clear it before this store and leave it true for
  // good.
  thread.running.store(true);
  bool started = create_detached_thread(body);
  if (!started) thread.running.store(false);
  pthread_sigmask(SIG_SETMASK, &program_mask, nullptr);
  return started;
}

void display_thread_ends(DisplayThread& thread) { thread.running.store(false); }

void wake_display_thread(DisplayThread& thread) {
  if (thread.wake_write_fd < 0) return;
  char byte = 1;
  int saved_errno = errno;
  [[maybe_unused]] ssize_t ignored = write(thread.wake_write_fd, &byte, 1);  // full wakes too
  errno = saved_errno;
}

void display_thread_sleep(DisplayThread& thread, int milliseconds) {
  if (thread.wake_read_fd < 0) {
    sleep_milliseconds(milliseconds);
    return;
  }
  if (milliseconds > 0) {
    pollfd wake{thread.wake_read_fd, POLLIN, 0};
    poll(&wake, 1, milliseconds);
  }
  char drain[64];
  while (read(thread.wake_read_fd, drain, sizeof drain) > 0) {
  }
}

void wait_for_display_thread_end(const DisplayThread& thread, std::int64_t deadline_ns) {
  while (thread.running.load() && monotonic_ns() < deadline_ns) sleep_milliseconds(1);
}

RefreshRequest take_refresh_request(const RefreshHandshake& handshake) {
  std::uint32_t number = handshake.requested.load(std::memory_order_acquire);
  return {number, number != handshake.done.load(std::memory_order_relaxed)};
}

void answer_refresh_request(RefreshHandshake& handshake, RefreshRequest request) {
  if (request.asked) handshake.done.store(request.number, std::memory_order_release);
}

void refresh_and_wait(RefreshHandshake& handshake, DisplayThread& thread, int wait_ms) {
  if (!thread.running.load()) return;
  std::uint32_t request = handshake.requested.fetch_add(1, std::memory_order_acq_rel) + 1;
  wake_display_thread(thread);
  std::int64_t deadline = deadline_after_ms(wait_ms);
  while (thread.running.load() && monotonic_ns() < deadline) {
    std::uint32_t done = handshake.done.load(std::memory_order_acquire);
    // The signed difference survives the counter's wrap: for request 0, done 4294967295 gives -1
    // and waits on, done 0 gives 0 and returns.
    if (static_cast<std::int32_t>(done - request) >= 0) return;
    sleep_milliseconds(1);
  }
}

}  // namespace quillmere::platform
