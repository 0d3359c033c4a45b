// The Screen as the run has it after its mode switch, drawing into its cells even when the
// test's standard output is not a terminal.
#pragma once

#include "display/screen.h"

namespace quillmere::testing_support {

// Mode 2 from a fresh start, cleared, every item drawn on the screen.
inline void enter_drawn_screen() {
  reset_screen();
  set_screen_mode(2);
  clear_screen();
  screen.text_to_stdout = false;
}

}  // namespace quillmere::testing_support
