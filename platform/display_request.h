// Which display the program asks for, from its command line.
#pragma once

namespace quillmere::platform {

enum class DisplayRequest {
  automatic,  // the terminal: pictures where it shows them, else characters; none without one
  text,       // the terminal in characters
  pictures,   // the terminal in pictures, or the program ends before the run
  window,     // a window of its own
  hidden,     // nothing shown: the screen drawn in memory alone, no terminal and no keys
};

}  // namespace quillmere::platform
