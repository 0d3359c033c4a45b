/*
 * Signals are blocked in the calling thread just around pthread_create, because a new thread
 * inherits its creator's mask; the caller's own mask is then put back.
 */
#include "platform/display_thread.h"

#include <pthread.h>

#include <csignal>

namespace quillmere::platform {

bool start_display_thread(void* (*body)(void*), std::atomic<bool>& running) {
  sigset_t blocked;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
    sigdelset(&blocked, fault);
  }
  sigset_t program_mask;
  pthread_sigmask(SIG_BLOCK, &blocked, &program_mask);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // Set before the thread exists, so that a body ending at once cannot have its clear overwritten.
  running.store(true);
  pthread_t thread;
  bool started = pthread_create(&thread, &attributes, body, nullptr) == 0;
  if (!started) running.store(false);
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &program_mask, nullptr);
  return started;
}

}  // namespace quillmere::platform
