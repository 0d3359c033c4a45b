// The hidden back-end: the screen is drawn into the video memory exactly as for a terminal,
// whatever standard output is, and shown nowhere. There is no terminal, no display thread
// and no keyboard: a key wait returns at once and no prompt waits for a person. It lets a
// script or a test machine time the same work that a person watches on a screen.
#include "platform/display_internal.h"
#include "platform/output.h"

namespace quillmere::platform {
namespace {

bool start(DisplayRequest, std::string&) {
  draw_text_whatever_stdout();
  return true;
}
bool can_show_graphics() { return true; }
void show(const VideoMemory&) {}
void nothing() {}
void give_back(std::int64_t) {}
bool wait_key_down(int) { return true; }

const char* name() { return "hidden"; }

}  // namespace

const DisplayBackEnd hidden_display = {
    .kind = DisplayKind::hidden,
    .name = name,
    .start = start,
    .can_show_graphics = can_show_graphics,
    .show = show,
    .refresh = nothing,
    .suspend = nothing,
    .resume = nothing,
    .give_back = give_back,
    .wait_key_down = wait_key_down,
    .take_key = nothing,
    // Nobody sees what is drawn: a report on the screen is written again once the host is
    // given back, as for a screen that is lost then.
    .screen_lost_at_give_back = true,
};

}  // namespace quillmere::platform
