// The none back-end: no terminal and no window. The video memory lives in memory only,
// and there are no keys: a key wait returns at once.
#include "platform/display_internal.h"

namespace quillmere::platform {
namespace {

// With no terminal there are no pictures either.
bool start(DisplayRequest request, std::string& problem) {
  if (request != DisplayRequest::pictures) return true;
  problem = "this terminal cannot show pictures";
  return false;
}
bool can_show_graphics() { return true; }
void show(const VideoMemory&) {}
void nothing() {}
void give_back(std::int64_t) {}
bool wait_key_down(int) { return true; }

const char* name() { return "none"; }

}  // namespace

const DisplayBackEnd no_display = {
    .kind = DisplayKind::none,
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
    .screen_lost_at_give_back = false,
};

}  // namespace quillmere::platform
