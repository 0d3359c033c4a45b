// The terminal back-end: the program's screen on the terminal's alternate screen, drawn as
// terminal characters, and the keys of the terminal in raw mode.
#include "platform/terminal/terminal.h"

#include "platform/display_internal.h"
#include "platform/host/bounded_io.h"
#include "platform/host/give_back.h"
#include "platform/host/terminal_choice.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_pictures.h"

namespace quillmere::platform {
namespace {

TerminalShows shows_for(DisplayRequest request) {
  switch (request) {
    case DisplayRequest::text: return TerminalShows::characters;
    case DisplayRequest::pictures: return TerminalShows::pictures;
    default: return TerminalShows::automatic;
  }
}

void give_back_keys_at(std::int64_t deadline_ns) { terminal_give_back_keys(deadline_ns); }

// The keys first: the terminal is asked whether it shows pictures with the keyboard raw, so
// that its replies are neither echoed nor held for a line end, and before the screen is
// taken.
bool start(DisplayRequest request, std::string& problem) {
  bool keys = terminal_take_keys();
  // The raw mode is given back on every way out from here on, also from a signal that
  // comes while the terminal is asked (before this back-end's own restore is registered).
  register_restore(give_back_keys_at);
  choose_terminal_shows(shows_for(request));
  detect_terminal_pictures(keys ? terminal_output_fd() : -1, keys ? terminal_input_fd() : -1);
  if (!terminal_pictures_refused()) {
    terminal_start_reading_keys();
    return true;
  }
  terminal_give_back_keys(deadline_after_ms(give_back_limit_ms));
  problem = "this terminal cannot show pictures";
  return false;
}

// While the program is stopped the shell has the terminal as it was: screen and mode.
void suspend() {
  terminal_lend_screen();
  terminal_lend_keys();
}

void resume() {
  terminal_retake_keys();
  terminal_retake_screen();
}

// The complete picture, asked for as the key wait begins: keys are counted from here, so
// that one typed as soon as the screen is complete, while the program still waits for the
// frame to go out, ends the wait.
void refresh() {
  terminal_note_key_wait_start();
  terminal_refresh();
}

const char* name() { return terminal_pictures_on() ? "pictures" : "text"; }

// The screen first, so that the start-up mode is back only once no frame can follow.
void give_back(std::int64_t deadline_ns) {
  terminal_give_back_screen(deadline_ns);
  terminal_give_back_keys(deadline_ns);
}

}  // namespace

const DisplayBackEnd terminal_display = {
    .kind = DisplayKind::terminal,
    .name = name,
    .start = start,
    .can_show_graphics = terminal_can_show_graphics,
    .show = terminal_show,
    .refresh = refresh,
    .suspend = suspend,
    .resume = resume,
    .give_back = give_back,
    .wait_key_down = terminal_wait_key_down,
    .take_key = terminal_take_key,
    .screen_lost_at_give_back = true,
    .graphics_refusal = terminal_graphics_refusal,
};

}  // namespace quillmere::platform
