// The window back-end, as the platform layer's own parts share it: the video memory shown
// in a window of the host's window system, and key-downs in that window. Its window
// system code lives in window_sdl.cpp; a build without that library has window_absent.cpp
// instead, which opens nothing. Nothing outside platform/ needs this header.
#pragma once

#include <string>

#include "platform/video.h"

namespace quillmere::platform {

// Whether the window back-end was chosen (display_choose_window) instead of the terminal.
bool window_chosen();

// Whether this build can open a window at all.
bool window_supported();

// Opens the window, black, and starts its thread, which shows the video memory at the
// display rate and notices key-downs. False, with the window system's message in
// `problem`, when no window can be opened.
bool window_open(std::string& problem);

// Shows `video` from the next frame on.
void window_show(const VideoMemory& video);

// Shows the complete current picture and returns once it is presented.
void window_refresh_now();

// Closes the window and gives the window system back. Safe to call twice and from a
// signal handler: it asks the window's thread to close and waits for it, briefly.
void window_close();

// Key-downs in the window, as keyboard.h describes them.
void window_wait_key_down();
bool window_wait_key_down_for(int milliseconds);
void window_take_key();

}  // namespace quillmere::platform
