// The display interface handed to the back-end chosen at start: the window when asked for,
// otherwise the terminal, which is "none" itself when the program has no terminal.
#include "platform/display.h"

#include "platform/terminal.h"
#include "platform/terminal_pictures.h"
#include "platform/window.h"

namespace quillmere::platform {
namespace {

bool window_requested = false;  // set once, before host_start and any other thread
VideoMemory* shown_video = nullptr;  // the program's thread's, from display_show_graphics

}  // namespace

bool window_chosen() {
  return window_requested;
}

bool display_window_supported() {
  return window_supported();
}

void display_choose_window() {
  window_requested = true;
}

void display_choose_terminal(TerminalChoice choice) {
  switch (choice) {
    case TerminalChoice::automatic:
      return choose_terminal_shows(TerminalShows::automatic);
    case TerminalChoice::characters:
      return choose_terminal_shows(TerminalShows::characters);
    case TerminalChoice::pictures:
      return choose_terminal_shows(TerminalShows::pictures);
  }
}

bool display_pictures_refused() {
  return terminal_pictures_refused();
}

bool display_open_window(std::string& problem) {
  return window_open(problem);
}

DisplayKind display_kind() {
  if (window_requested) return DisplayKind::window;
  return terminal_output_fd() >= 0 ? DisplayKind::terminal : DisplayKind::none;
}

bool display_can_show_graphics() {
  return window_requested || terminal_can_show_graphics();
}

void display_show_graphics(VideoMemory& video) {
  shown_video = &video;
  video.hand_over_frame();
  window_requested ? window_show(video) : terminal_show_graphics(video);
}

void display_refresh_now() {
  if (shown_video != nullptr) shown_video->hand_over_frame();
  window_requested ? window_refresh_now() : terminal_refresh_now();
}

void display_suspend() {
  if (!window_requested) terminal_suspend();
}

void display_resume() {
  if (!window_requested) terminal_resume();
}

bool display_holds_terminal() {
  return !window_requested && terminal_held();
}

void display_restore() {
  window_requested ? window_close() : terminal_restore();
}

}  // namespace quillmere::platform
