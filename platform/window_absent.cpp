// The window back-end of a build without a window system library: there is no window.
#include "platform/window.h"

namespace quillmere::platform {

bool window_supported() {
  return false;
}

bool window_open(std::string& problem) {
  problem = "built without window support";
  return false;
}

void window_show(const VideoMemory&) {}
void window_refresh_now() {}
void window_close() {}
void window_wait_key_down() {}
bool window_wait_key_down_for(int) {
  return true;
}
void window_take_key() {}

}  // namespace quillmere::platform
