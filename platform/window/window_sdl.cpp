// The window back-end's SDL2 half, the window module: a thread of its own opens the window,
// shows the video memory at a steady rate, as a monitor scans out a display adapter, and
// counts key-downs.
//
// Only that thread calls into SDL, from SDL_Init to SDL_Quit, so that the window system
// sees one client thread. The program's thread and signal handlers meet it through atomics
// alone: it never waits for the window except in refresh and give_back, and giving back
// works from a signal handler (a flag, then a bounded wait).
#include <SDL.h>
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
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

// ---------------------------------------------------------------------------------------
// The window system's errors. Xlib's own handlers print their text and end the process at
// once (status 1), the terminal and the rest of the host not given back. Once the window
// is open, an error means it is gone (another program destroyed it, say) or unusable; the
// connection lost means the window system is gone. Either way the program ends as when the
// window is closed: a termination request, with the program's own message first.

std::atomic<bool> window_lost{false};

void end_as_window_lost(const char* message) {
  if (window_lost.exchange(true)) return;
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
  kill(getpid(), SIGTERM);
}

int on_x_error(Display*, XErrorEvent* error) {
  end_as_window_lost(error->error_code == BadWindow || error->error_code == BadDrawable
                         ? "quillmere: the window is gone (destroyed by another program)\n"
                         : "quillmere: the window system refused the window's drawing\n");
  return 0;
}

// Xlib ends the process when this returns: the thread waits here instead, while the
// program's thread takes the termination request and gives the host back.
int on_x_connection_lost(Display*) {
  end_as_window_lost("quillmere: the window system went away\n");
  for (;;) pause();
}

// Puts the program's handlers in place of Xlib's, where the window is an X window. Xlib is
// there already (SDL uses it); it is looked up, not loaded.
void take_x_errors() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  using SetIoErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
  auto set_error_handler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  auto set_io_error_handler =
      reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set_error_handler != nullptr) set_error_handler(on_x_error);
  if (set_io_error_handler != nullptr) set_io_error_handler(on_x_connection_lost);
  dlclose(xlib);  // Xlib itself stays, held by SDL
}

void close_sdl(Window& w) {
  // A window that is gone is left as it is: taking it down would ask the window system
  // about it again, and SDL puts Xlib's own handler back as it ends.
  if (window_lost.load()) return;
  if (w.frame != nullptr) SDL_FreeSurface(w.frame);
  if (w.window != nullptr) SDL_DestroyWindow(w.window);
  SDL_Quit();
}

constexpr const char* no_window_system =
    "no window system to show it on (DISPLAY and WAYLAND_DISPLAY are not set)";

bool is_set(const char* name) {
  const char* value = SDL_getenv(name);
  return value != nullptr && value[0] != '\0';
}

// How long the program tries to reach an X server over the network, to say why it failed.
constexpr int display_connect_wait_ms = 2000;

// Connects to `address` without waiting longer than display_connect_wait_ms; 0, or the
// errno of the failure.
int try_connect(int family, const sockaddr* address, socklen_t length) {
  int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = 0;
  if (connect(fd, address, length) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd out{fd, POLLOUT, 0};
      socklen_t size = sizeof error;
      if (poll(&out, 1, display_connect_wait_ms) != 1) {
        error = ETIMEDOUT;
      } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = errno;
      }
    }
  }
  close(fd);
  return error;
}

// Why the X display named `display` ([host]:number[.screen]) could not be opened, as
// reaching its server tells: where it was sought and what the system said, or that the
// server was there and refused this client.
std::string x_display_problem(const std::string& display) {
  std::string said = "cannot open the X display " + display + ": ";
  std::size_t colon = display.rfind(':');
  if (colon == std::string::npos || colon + 1 == display.size()) return said + "not a display name";
  std::string host = display.substr(0, colon);
  int number = std::atoi(display.c_str() + colon + 1);
  int error = 0;
  std::string place;
  if (host.empty() || host == "unix") {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    place = "/tmp/.X11-unix/X" + std::to_string(number);
    // The server's socket, under its name in the abstract namespace first, as X clients seek it.
    std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "%s", place.c_str());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + place.size());
    if (try_connect(AF_UNIX, reinterpret_cast<sockaddr*>(&address), length) == 0) {
      return said + "the server there refused this program (not authorised?)";
    }
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", place.c_str());
    error = try_connect(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    place = host + " port " + std::to_string(6000 + number);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0) {
      return said + "no address for " + host;
    }
    error = try_connect(found->ai_family, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
  }
  if (error == 0) return said + "the server at " + place + " refused this program (not authorised?)";
  return said + "no server answers at " + place + " (" + std::strerror(error) + ")";
}

// What to say when no video driver that shows a window could be started: the display that
// was named and why it could not be reached, or that none was named.
void note_no_window_system() {
  const char* x_display = SDL_getenv("DISPLAY");
  const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
  if (x_display != nullptr && x_display[0] != '\0') {
    SDL_SetError("%s", x_display_problem(x_display).c_str());
  } else if (wayland_display != nullptr && wayland_display[0] != '\0') {
    SDL_SetError("cannot reach the Wayland display %s", wayland_display);
  } else {
    SDL_SetError("%s", no_window_system);
  }
}

// Whether the video driver SDL chose shows its windows to a person. With no window system
// SDL falls back to drivers that draw into memory only; those count only when asked for
// by name (SDL_VIDEODRIVER).
bool shows_a_person() {
  const char* driver = SDL_GetCurrentVideoDriver();
  bool in_memory = driver != nullptr &&
                   (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (!in_memory || SDL_getenv("SDL_VIDEODRIVER") != nullptr) return true;
  note_no_window_system();
  return false;
}

// Whether the environment names no window system SDL could reach: no X display, and no
// Wayland display either, which needs XDG_RUNTIME_DIR unless it is given a socket or a
// display by absolute path. SDL would find none after probing Wayland, whose library then
// prints a complaint of its own about XDG_RUNTIME_DIR before the program's message.
bool wayland_reachable() {
  if (is_set("WAYLAND_SOCKET")) return true;
  const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
  if (wayland_display != nullptr && wayland_display[0] == '/') return true;
  return is_set("XDG_RUNTIME_DIR");
}

bool environment_names_no_window_system() {
  if (is_set("SDL_VIDEODRIVER") || is_set("DISPLAY")) return false;
  return !wayland_reachable();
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
  // An X display named where no Wayland display can be: X alone is tried, so that SDL's
  // probe of Wayland does not add a complaint of its library's own to the program's
  // message when the X display cannot be reached.
  if (is_set("DISPLAY") && !wayland_reachable()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (!is_set("SDL_VIDEODRIVER")) note_no_window_system();
    return false;
  }
  if (!shows_a_person()) return false;
  take_x_errors();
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
    if (!window_lost.load()) present(w);  // a window that is gone is drawn no more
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
  const char* x_display = SDL_getenv("DISPLAY");
  problem = "the window system did not answer";
  if (x_display != nullptr && x_display[0] != '\0') {
    problem += std::string(" (the X display ") + x_display + ", " +
               std::to_string(open_wait_ms / 1000) + " s)";
  }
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
