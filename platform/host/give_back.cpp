#include "platform/host/give_back.h"

#include <signal.h>

#include <atomic>

#include "platform/host/bounded_io.h"

namespace quillmere::platform {
namespace {

// More than the host has resources to give back.
constexpr int restore_capacity = 16;

// Filled in order from slot 0; a restore that has run is taken out of its slot.
std::atomic<Restore> restores[restore_capacity];
std::atomic<int> restore_count{0};

bool registered(Restore restore) {
  int count = restore_count.load();
  for (int i = 0; i < count; ++i) {
    if (restores[i].load() == restore) return true;
  }
  return false;
}

// Every signal but the faults, which belong to the instruction that causes them.
sigset_t asynchronous_signals() {
  sigset_t set;
  sigfillset(&set);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
    sigdelset(&set, fault);
  }
  return set;
}

}  // namespace

void register_restore(Restore restore) {
  if (registered(restore)) return;
  int slot = restore_count.load();
  if (slot >= restore_capacity) return;
  restores[slot].store(restore);
  restore_count.store(slot + 1);  // after the slot: a signal handler sees only filled slots
}

void give_back_host() {
  sigset_t blocked = asynchronous_signals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  std::int64_t deadline = deadline_after_ms(give_back_limit_ms);
  for (int i = restore_count.load() - 1; i >= 0; --i) {
    Restore restore = restores[i].exchange(nullptr);
    if (restore != nullptr) restore(deadline);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace quillmere::platform
