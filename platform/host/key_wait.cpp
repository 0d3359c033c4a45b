/*
 * Waits for a key by sampling the caller's counter between short sleeps until it exceeds a
 * baseline; a negative count also ends the wait with true.
 */
#include "platform/host/key_wait.h"

#include "platform/host/bounded_io.h"

namespace quillmere::platform {
namespace {

// The key wait looks at the count this often: 100 times a second.
constexpr int key_poll_interval_ms = 10;

}  // namespace

bool wait_for_key_count_rise(KeyCount count, int milliseconds) {
  return wait_for_key_count_rise_from(count, count(), milliseconds);
}

bool wait_for_key_count_rise_from(KeyCount count, long baseline, int milliseconds) {
  long now = count();
  if (baseline < 0 || now < 0 || now > baseline) return true;
  // The baseline follows a fall: after 3 drops to 1, a rise to 2 counts.
  if (now < baseline) baseline = now;
  for (int waited = 0; milliseconds < 0 || waited < milliseconds; waited += key_poll_interval_ms) {
    sleep_milliseconds(key_poll_interval_ms);
    now = count();
    if (now < 0 || now > baseline) return true;
    if (now < baseline) baseline = now;
  }
  return false;
}

}  // namespace quillmere::platform
