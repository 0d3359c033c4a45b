// The window back-end, the program's half: loads the window module, and keeps the terminal
// the program was started from quiet while the window shows the run.
//
// In a window the keys are the window's, but the starting terminal still turns Ctrl+C,
// Ctrl+\ and Ctrl+Z typed there into signals; its signal keys are off for the run (its
// other modes untouched), as the terminal back-end's raw mode has them, and back on every
// way out. The same signals sent with kill still end the program.
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "platform/display_internal.h"
#include "platform/host/terminal_choice.h"
#include "platform/host/terminal_mode.h"
#include "platform/window/window_module.h"

namespace quillmere::platform {
namespace {

const DisplayBackEnd* module = nullptr;
TerminalMode signal_keys_off;

// The module's places, relative to the executable's directory: an installed program keeps
// it in <prefix>/lib/quillmere beside <prefix>/bin, the build tree in lib/quillmere beside
// the program. Never found through a search path that someone else may set.
constexpr const char* module_places[] = {
    "/../lib/quillmere/" QUILLMERE_WINDOW_MODULE_FILE,
    "/lib/quillmere/" QUILLMERE_WINDOW_MODULE_FILE,
};

std::string executable_directory() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string directory(path, static_cast<std::size_t>(length));
  return directory.substr(0, directory.rfind('/'));
}

const DisplayBackEnd* load_module(std::string& problem) {
  std::string directory = executable_directory();
  for (const char* place : module_places) {
    std::string path = directory + place;
    if (access(path.c_str(), F_OK) != 0) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      problem = dlerror();  // names what is missing, SDL2 say
      return nullptr;
    }
    auto entry = reinterpret_cast<decltype(&quillmere_window_back_end)>(
        dlsym(handle, QUILLMERE_WINDOW_MODULE_ENTRY));
    const DisplayBackEnd* table = entry != nullptr ? entry(sizeof(DisplayBackEnd)) : nullptr;
    if (table == nullptr) problem = path + " is not this program's window module";
    return table;
  }
  problem = "no window module beside the program (" + directory + module_places[0] + ")";
  return nullptr;
}

void turn_signal_keys_off(termios& mode) { mode.c_lflag &= ~ISIG; }

bool start(DisplayRequest request, std::string& problem) {
  std::string reason;
  module = load_module(reason);
  if (module == nullptr || !module->start(request, reason)) {
    problem = "cannot open a window: " + reason;
    return false;
  }
  take_terminal_mode(signal_keys_off, terminal_input_fd(), turn_signal_keys_off);
  return true;
}

bool can_show_graphics() { return true; }
void show(const VideoMemory& video) { module->show(video); }
void refresh() { module->refresh(); }

// The window simply stays while the program is stopped; the terminal gets its mode back.
void suspend() { lend_terminal_mode(signal_keys_off); }
void resume() { retake_terminal_mode(signal_keys_off); }

void give_back(std::int64_t deadline_ns) {
  if (module != nullptr) module->give_back(deadline_ns);
  give_back_terminal_mode(signal_keys_off);
}

bool wait_key_down(int milliseconds) { return module->wait_key_down(milliseconds); }
void take_key() { module->take_key(); }

const char* name() { return "window"; }

}  // namespace

const DisplayBackEnd window_display = {
    .kind = DisplayKind::window,
    .name = name,
    .start = start,
    .can_show_graphics = can_show_graphics,
    .show = show,
    .refresh = refresh,
    .suspend = suspend,
    .resume = resume,
    .give_back = give_back,
    .wait_key_down = wait_key_down,
    .take_key = take_key,
    .screen_lost_at_give_back = true,
};

}  // namespace quillmere::platform
