// The terminal back-end's two halves, as terminal.cpp puts them into one back-end table:
// the screen (terminal_display.cpp, here) and the keys (terminal_keys.h). The terminal itself
// is host/terminal_choice.h's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/video.h"

namespace quillmere::platform {

// The screen: the video memory shown as terminal characters by a display thread.
bool terminal_can_show_graphics();
std::string terminal_graphics_refusal();  // why not, when terminal_can_show_graphics says no
void terminal_show(const VideoMemory& video);
void terminal_refresh();
void terminal_lend_screen();
void terminal_retake_screen();
void terminal_give_back_screen(std::int64_t deadline_ns);

// The keys: terminal_keys.h.

}  // namespace quillmere::platform
