// The two back-ends that show nothing, and have no keys: a key wait returns at once.
//
// none: no terminal and no window. The video memory lives in memory only; the program's
// text goes where standard output makes it go (onto the Screen, or to the output as text).
//
// hidden (--display hidden): the screen is drawn into the video memory exactly as for a
// terminal, whatever standard output is, and shown nowhere. No terminal is taken, no
// display thread runs and no prompt waits for a person: a script or a test machine times
// the same work that a person watches on a screen.
#include "platform/display_internal.h"
#include "platform/output.h"

namespace quillmere::platform {
namespace {

// With no terminal there are no pictures either.
bool start_none(DisplayRequest request, std::string& problem) {
  if (request != DisplayRequest::pictures) return true;
  problem = "this terminal cannot show pictures";
  return false;
}

bool start_hidden(DisplayRequest, std::string&) {
  draw_text_whatever_stdout();
  return true;
}

bool can_show_graphics() { return true; }
void show(const VideoMemory&) {}
void nothing() {}
void give_back(std::int64_t) {}
bool wait_key_down(int) { return true; }

const char* none_name() { return "none"; }
const char* hidden_name() { return "hidden"; }

constexpr DisplayBackEnd showing_nothing = {
    .kind = DisplayKind::none,
    .name = none_name,
    .start = start_none,
    .can_show_graphics = can_show_graphics,
    .show = show,
    .refresh = nothing,
    .suspend = nothing,
    .resume = nothing,
    .give_back = give_back,
    .wait_key_down = wait_key_down,
    .take_key = nothing,
    .screen_lost_at_give_back = false,
};

// The hidden back-end is the none back-end but for its name, its start and its report.
constexpr DisplayBackEnd hidden_from(DisplayBackEnd table) {
  table.kind = DisplayKind::hidden;
  table.name = hidden_name;
  table.start = start_hidden;
  // Nobody sees what is drawn: a report on the screen is written again once the host is
  // given back, as for a screen that is lost then.
  table.screen_lost_at_give_back = true;
  return table;
}

}  // namespace

const DisplayBackEnd no_display = showing_nothing;
const DisplayBackEnd hidden_display = hidden_from(showing_nothing);

}  // namespace quillmere::platform
