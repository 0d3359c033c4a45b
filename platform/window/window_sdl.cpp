// The window back-end's SDL2 half, the window module: a thread of its own opens the window,
// shows the video memory at a steady rate, as a monitor scans out a display adapter, and
// counts key-downs.
//
// Only that thread calls into SDL, from SDL_Init to SDL_Quit, so that the window system
// sees one client thread. The program's thread and signal handlers meet it through atomics
// alone: it never waits for the window except in refresh and give_back, and giving back
// works from a signal handler (a flag, then a bounded wait).
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host/bounded_io.h"
#include "platform/host/display_thread.h"
#include "platform/host/key_wait.h"
#include "platform/window/window_module.h"
#include "platform/window/window_picture.h"

namespace quillmere::platform {
namespace {

// The display rate: 60 frames a second.
constexpr Uint32 frame_interval_ms = 16;
// How long refresh waits for a presented frame.
constexpr int refresh_wait_ms = 5000;
// How long start waits for the window system to answer.
constexpr int open_wait_ms = 30000;

enum class OpenState { opening, open, failed };

std::atomic<const VideoMemory*> shown_video{nullptr};
std::atomic<OpenState> open_state{OpenState::opening};
std::atomic<bool> opened{false};  // start has started the thread
std::atomic<bool> stop_requested{false};
std::atomic<std::uint32_t> key_downs{0};
DisplayThread window_thread;
RefreshHandshake refresh_handshake;
char open_problem[512];  // written before open_state turns failed

struct Window {
  SDL_Window* window = nullptr;
  SDL_Surface* frame = nullptr;  // the window's size, scaled into here and then shown
  std::vector<std::uint32_t> colours;
};

void note_open_problem(const char* what) {
  std::strncpy(open_problem, what, sizeof open_problem - 1);
  open_state.store(OpenState::failed, std::memory_order_release);
}

void close_sdl(Window& w) {
  if (w.frame != nullptr) SDL_FreeSurface(w.frame);
  if (w.window != nullptr) SDL_DestroyWindow(w.window);
  SDL_Quit();
}

constexpr const char* no_window_system =
    "no window system to show it on (DISPLAY and WAYLAND_DISPLAY are not set)";

// Whether the video driver SDL chose shows its windows to a person. With no window system
// SDL falls back to drivers that draw into memory only; those count only when asked for
// by name (SDL_VIDEODRIVER).
bool shows_a_person() {
  const char* driver = SDL_GetCurrentVideoDriver();
  bool in_memory = driver != nullptr &&
                   (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (!in_memory || SDL_getenv("SDL_VIDEODRIVER") != nullptr) return true;
  SDL_SetError("%s", no_window_system);
  return false;
}

bool is_set(const char* name) {
  const char* value = SDL_getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Whether the environment names no window system SDL could reach: no X display, and no
// Wayland display either, which needs XDG_RUNTIME_DIR unless it is given a socket or a
// display by absolute path. SDL would find none after probing Wayland, whose library then
// prints a complaint of its own about XDG_RUNTIME_DIR before the program's message.
bool environment_names_no_window_system() {
  if (is_set("SDL_VIDEODRIVER") || is_set("DISPLAY") || is_set("WAYLAND_SOCKET")) return false;
  const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
  if (wayland_display != nullptr && wayland_display[0] == '/') return false;
  return !is_set("XDG_RUNTIME_DIR");
}

bool open_sdl(Window& w) {
  if (environment_names_no_window_system()) {
    SDL_SetError("%s", no_window_system);
    return false;
  }
  // The process's own handlers own SIGINT and SIGTERM. The window's own surface, scaled
  // into by this thread, needs no renderer; without the second hint SDL would back that
  // surface with one, and the renderer loads the system's OpenGL driver, which starts a
  // thread per core (data races of its own, and a heavy start) for a 640x200 picture.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  if (!shows_a_person()) return false;
  w.window = SDL_CreateWindow("Quillmere", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              window_start_width, window_start_height, SDL_WINDOW_RESIZABLE);
  if (w.window == nullptr || SDL_GetWindowSurface(w.window) == nullptr) return false;
  w.colours.resize(VideoMemory::width * VideoMemory::height, window_colour_0);
  return true;
}

// A frame of the window's current size, in 0xAARRGGBB colours; null when none can be made.
SDL_Surface* frame_for(Window& w, const SDL_Surface& shown) {
  if (w.frame != nullptr && w.frame->w == shown.w && w.frame->h == shown.h) return w.frame;
  if (w.frame != nullptr) SDL_FreeSurface(w.frame);
  w.frame = SDL_CreateRGBSurfaceWithFormat(0, shown.w, shown.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (w.frame != nullptr) SDL_SetSurfaceBlendMode(w.frame, SDL_BLENDMODE_NONE);  // a copy
  return w.frame;
}

// Presents one frame: the picture in its 4:3 rectangle, black around it.
void present(Window& w) {
  const VideoMemory* video = shown_video.load(std::memory_order_acquire);
  if (video != nullptr) expand_pixels(video->latest_frame(), w.colours.data());
  SDL_Surface* shown = SDL_GetWindowSurface(w.window);  // a new one after a resize
  if (shown == nullptr) return;
  SDL_Surface* frame = frame_for(w, *shown);
  if (frame == nullptr) return;
  scale_picture(w.colours.data(), static_cast<std::uint32_t*>(frame->pixels), frame->w,
                frame->h, frame->pitch / static_cast<int>(sizeof(std::uint32_t)));
  SDL_BlitSurface(frame, nullptr, shown, nullptr);  // into the window system's own format
  SDL_UpdateWindowSurface(w.window);
}

void handle_event(const SDL_Event& event) {
  // Every key going down counts, Shift, Ctrl and Alt alone too; a held key's repeats do not.
  if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
    key_downs.fetch_add(1, std::memory_order_release);
  } else if (event.type == SDL_QUIT) {
    // Closing the window asks the program to end, as a termination request does: the
    // program's thread, which may be deep in the run, takes it as SIGTERM and gives the
    // host back on its way out.
    kill(getpid(), SIGTERM);
  }
}

// Takes the events that have come, then sleeps until `deadline` (in SDL ticks). Polled,
// not waited for: while SDL waits for events, each event it queues sends the window a
// wake-up on a second connection to the window system, and one still on its way when the
// window is closed fails there ("BadWindow"), on standard error.
void take_events_until(Uint64 deadline) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    handle_event(event);
    if (stop_requested.load()) return;
  }
  Uint64 now = SDL_GetTicks64();
  if (now < deadline) SDL_Delay(static_cast<Uint32>(deadline - now));
}

// The window's thread. It uses no floating point of its own: the program's thread unmasks
// x87 exceptions for its arithmetic, and nothing here may depend on those settings.
void* window_thread_main(void*) {
  Window w;
  if (!open_sdl(w)) {
    note_open_problem(SDL_GetError());
    close_sdl(w);
    display_thread_ends(window_thread);
    return nullptr;
  }
  open_state.store(OpenState::open, std::memory_order_release);
  while (!stop_requested.load()) {
    take_events_until(SDL_GetTicks64() + frame_interval_ms);
    if (stop_requested.load()) break;
    // A complete frame is asked for by a program that waits for it and draws nothing
    // meanwhile: the picture read after the request is the complete one.
    RefreshRequest request = take_refresh_request(refresh_handshake);
    present(w);
    answer_refresh_request(refresh_handshake, request);
  }
  close_sdl(w);
  display_thread_ends(window_thread);
  return nullptr;
}

// The key-downs so far, or -1 once the window is gone.
long key_count() {
  if (!window_thread.running.load()) return -1;
  return key_downs.load(std::memory_order_acquire);
}

bool start(DisplayRequest, std::string& problem) {
  if (opened.exchange(true)) return open_state.load() == OpenState::open;
  if (!start_display_thread(window_thread, window_thread_main, false)) {
    problem = "no thread for the window";
    return false;
  }
  std::int64_t deadline = deadline_after_ms(open_wait_ms);
  while (monotonic_ns() < deadline) {
    OpenState state = open_state.load(std::memory_order_acquire);
    if (state == OpenState::open) return true;
    if (state == OpenState::failed) {
      problem = open_problem;
      return false;
    }
    sleep_milliseconds(1);
  }
  problem = "the window system did not answer";
  return false;
}

bool can_show_graphics() { return true; }

void show(const VideoMemory& video) { shown_video.store(&video, std::memory_order_release); }

void refresh() { refresh_and_wait(refresh_handshake, window_thread, refresh_wait_ms); }

// The window simply stays while the program is stopped.
void nothing() {}

// Asks the window's thread to close the window and waits for it to end, until the deadline.
void give_back(std::int64_t deadline_ns) {
  if (stop_requested.exchange(true)) return;
  wait_for_display_thread_end(window_thread, deadline_ns);
}

bool wait_key_down(int milliseconds) { return wait_for_key_count_rise(key_count, milliseconds); }

// Keys that went down before the prompt are not its answer: only a new key-down is.
void take_key() { wait_for_key_count_rise(key_count, -1); }

const char* name() { return "window"; }

const DisplayBackEnd window_module_table = {
    .kind = DisplayKind::window,
    .name = name,
    .start = start,
    .can_show_graphics = can_show_graphics,
    .show = show,
    .refresh = refresh,
    .suspend = nothing,
    .resume = nothing,
    .give_back = give_back,
    .wait_key_down = wait_key_down,
    .take_key = take_key,
    .screen_lost_at_give_back = true,
};


}  // namespace
}  // namespace quillmere::platform

extern "C" __attribute__((visibility("default"))) const quillmere::platform::DisplayBackEnd*
quillmere_window_back_end(std::size_t table_size) {
  using quillmere::platform::DisplayBackEnd;
  return table_size == sizeof(DisplayBackEnd) ? &quillmere::platform::window_module_table
                                              : nullptr;
}
