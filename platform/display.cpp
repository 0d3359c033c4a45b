// The display interface handed to the back-end chosen when the host is taken.
#include "platform/display.h"

#include "platform/display_internal.h"
#include "platform/host/give_back.h"
#include "platform/host/bounded_io.h"
#include "platform/host/terminal_choice.h"
#include "platform/terminal/terminal_pictures.h"

namespace quillmere::platform {
namespace {

// Set once by display_start, before any other thread; the none back-end until then.
const DisplayBackEnd* chosen = &no_display;
VideoMemory* shown_video = nullptr;  // the program's thread's, from display_show_graphics

// The one place where a back-end is chosen. The terminal back-end shows pictures where the
// terminal does, characters otherwise.
const DisplayBackEnd& choose_back_end(DisplayRequest request) {
  if (request == DisplayRequest::window) return window_display;
  if (request == DisplayRequest::hidden) return hidden_display;
  if (terminal_found()) return terminal_display;
  return no_display;
}

}  // namespace

bool display_start(DisplayRequest request, std::string& problem) {
  const DisplayBackEnd& back_end = choose_back_end(request);
  if (!back_end.start(request, problem)) return false;
  chosen = &back_end;
  register_restore(back_end.give_back);
  return true;
}

const DisplayBackEnd& chosen_display() { return *chosen; }

void use_terminal(int output_fd, int input_fd) {
  set_terminal(output_fd, input_fd);
  chosen = terminal_found() ? &terminal_display : &no_display;
}

DisplayKind display_kind() { return chosen->kind; }
bool display_hidden() { return chosen->kind == DisplayKind::hidden; }
const char* display_name() { return chosen->name(); }
const char* display_protocol() {
  return chosen->kind == DisplayKind::terminal ? terminal_picture_protocol() : "";
}

bool display_window_supported() {
#ifdef QUILLMERE_WINDOW_MODULE
  return true;
#else
  return false;
#endif
}

bool display_can_show_graphics() { return chosen->can_show_graphics(); }
std::string display_graphics_refusal() {
  if (chosen->can_show_graphics() || chosen->graphics_refusal == nullptr) return {};
  return chosen->graphics_refusal();
}
void display_show_graphics(VideoMemory& video) {
  shown_video = &video;
  video.hand_over_frame();
  chosen->show(video);
}

void display_refresh_now() {
  if (shown_video != nullptr) shown_video->hand_over_frame();
  chosen->refresh();
}
bool display_screen_lost_at_give_back() { return chosen->screen_lost_at_give_back; }
void display_restore() { chosen->give_back(deadline_after_ms(give_back_limit_ms)); }
void display_suspend() { chosen->suspend(); }
void display_resume() { chosen->resume(); }

}  // namespace quillmere::platform
