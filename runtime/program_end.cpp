#include "runtime/program_end.h"

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace quillmere {

int last_error = 0;
int end_status = 0;

// The longest limit kept in milliseconds; a longer one (24 days and more) is no limit.
constexpr int longest_limit_seconds = 2'000'000;

void wait_for_key(int seconds) {
  platform::display_refresh_now();
  if (seconds > 0 && seconds <= longest_limit_seconds) {
    platform::keyboard_wait_key_down_for(seconds * 1000);
  } else {
    platform::keyboard_wait_key_down();
  }
}

void end_program() {
  last_error = 0;
  // The process exit runs the end steps in order: standard output flushed, the display
  // given back in its start-up state, the keyboard's mode, the signal handlers; then the
  // process ends with status 0, or 1 after a failed write of the record.
  platform::exit_process(end_status);
}

}  // namespace quillmere
