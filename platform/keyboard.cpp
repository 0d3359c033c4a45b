/*
 * Hands key waits to the chosen display once buffered standard output is flushed.
 */
#include "platform/keyboard.h"

#include "platform/display_internal.h"
#include "platform/output.h"

namespace quillmere::platform {

void keyboard_wait_key_down() {
  flush_stdout();
  chosen_display().wait_key_down(-1);
}

bool keyboard_wait_key_down_for(int milliseconds) {
  flush_stdout();
  // A negative time becomes 0, since -1 asks for a wait without limit.
  return chosen_display().wait_key_down(milliseconds < 0 ? 0 : milliseconds);
}

void keyboard_take_key() {
  flush_stdout();
  chosen_display().take_key();
}

}  // namespace quillmere::platform
