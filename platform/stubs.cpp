// Placeholder host until the terminal back-end lands: no display, no keyboard.
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/output.h"
#include "platform/process.h"

namespace quillmere::platform {

DisplayKind display_kind() { return DisplayKind::none; }
// True even with no display, since the picture then lives only in the video memory.
bool display_can_show_graphics() { return true; }
void display_show_graphics(const VideoMemory&) {}
void display_refresh_now() {}
void display_restore() {}
bool keyboard_present() { return false; }
void keyboard_wait_key_down() {}
void keyboard_take_key() {}
void keyboard_restore() {}
bool stdout_is_console() { return isatty(1) != 0; }
bool stdin_is_console() { return isatty(0) != 0; }
// Goes straight to descriptor 1 with no buffer, so flush_stdout has nothing to do. A failed write
// ends the process with status 1, and _Exit skips exit hooks and static destructors.
void write_stdout(std::string_view text) {
  if (write(1, text.data(), text.size()) < 0) std::_Exit(1);
}
void flush_stdout() {}
void write_stderr(std::string_view text) {
  if (write(2, text.data(), text.size()) < 0) std::_Exit(1);
}
// Local time; the last field stays 0 because std::time counts whole seconds.
TimeOfDay read_time_of_day() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, 0};
}
void host_start() {}
void host_restore() {}
// Unlike _Exit above, std::exit runs the exit hooks and static destructors first.
void exit_process(int status) { std::exit(status); }

}  // namespace quillmere::platform
