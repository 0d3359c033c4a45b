// The terminal back-end: the video memory shown as terminal characters, by a display
// thread that scans it at a steady rate, as a monitor scans out a display adapter.
//
// Three parties meet here. The program's thread draws into the video memory and never
// waits for the terminal (only display_refresh_now waits, once, before the key wait). The
// display thread reads the copies of the video memory that the program's thread hands it at
// the display rate (platform/video.h), keeps a picture of what the
// terminal shows and sends only the cells that changed, one write per frame. Signal
// handlers on the program's thread may give the terminal back at any moment: they stop
// the display thread through atomic flags and write a precomputed byte string, so that
// path is async-signal-safe.
#include "platform/display_thread.h"
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/terminal_cells.h"
#include "platform/terminal_pictures.h"

namespace quillmere::platform {
namespace {

// ---------------------------------------------------------------------------------------
// The terminal chosen at start.

bool terminal_chosen = false;
int output_fd = -1;          // where the picture goes; -1: no terminal
int input_fd = -1;           // where keys come from; -1: no keyboard
bool dumb_terminal = false;  // TERM=dumb: a terminal that cannot place characters

// ---------------------------------------------------------------------------------------
// Byte strings sent to the terminal. Colour 1 is bright white (SGR 97) and colour 0 black
// (SGR 40): the 16-colour numbers, understood by every terminal that has colours.

// Alternate screen (saving the cursor), cursor hidden, colours set, the screen cleared in
// black.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[0;97;40m\x1b[2J";
// Before the cells of a frame: the cursor hidden and the colours set again, in case
// anything else has written to the terminal since the last frame.
constexpr char frame_prefix[] = "\x1b[?25l\x1b[0;97;40m";
// The colours set again and the screen cleared in black, after a change of window size.
constexpr char clear_sequence[] = "\x1b[0;97;40m\x1b[2J";
// Lending the terminal to the shell while the program is stopped: the alternate screen
// left and the cursor shown, the start-up screen as it was.
constexpr char suspend_sequence[] = "\x18\x1b[0m\x1b[?1049l\x1b[?25h";
// Giving the terminal back: CAN ends an escape sequence a cut-off frame may have begun;
// attributes reset; the alternate screen left; then the start-up screen cleared with the
// cursor at the top-left and shown.
constexpr char restore_sequence[] = "\x18\x1b[0m\x1b[?1049l\x1b[0m\x1b[H\x1b[2J\x1b[?25h";

// The display rate: 50 frames a second.
constexpr std::int64_t frame_interval_ns = 20'000'000;
// How long giving the terminal back waits for a frame that is being written.
constexpr int in_flight_write_wait_ms = 500;
// How long giving the terminal back waits for the stopped display thread to end.
constexpr int thread_end_wait_ms = 100;
// How long display_refresh_now waits for the display thread's complete frame.
constexpr int refresh_wait_ms = 5000;

// ---------------------------------------------------------------------------------------
// State shared by the program's thread, the display thread and signal handlers. Every
// field the display thread reads after it starts is an atomic; the rest is set before it
// starts.

std::atomic<const VideoMemory*> shown_video{nullptr};
std::atomic<bool> showing{false};          // display_show_graphics has run
std::atomic<bool> given_back{false};       // display_restore has run
std::atomic<bool> stop_requested{false};   // the display thread must write no more
std::atomic<bool> suspended{false};        // the terminal is lent to the shell for a while
std::atomic<bool> reenter{false};          // enter the screen again and send every cell
std::atomic<bool> frame_in_flight{false};  // the display thread is inside write(2)
std::atomic<bool> screen_entered{false};   // the entry sequence has gone to the terminal
std::atomic<bool> thread_running{false};
std::atomic<bool> window_resized{false};
std::atomic<std::uint32_t> refresh_requested{0};  // complete frames asked for
std::atomic<std::uint32_t> refresh_done{0};       // complete frames written
bool drawing_here = false;  // no display thread: the program's thread draws the picture
int wake_read_fd = -1;      // a byte on this pipe wakes the display thread early
int wake_write_fd = -1;
struct sigaction start_up_winch_action;
bool winch_installed = false;

// What the terminal shows. Only the display thread touches it, or, if that thread could
// not be started, the program's thread.
TerminalPicture terminal_picture;

std::int64_t monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void wake_display_thread() {
  if (wake_write_fd < 0) return;
  char byte = 1;
  int saved_errno = errno;
  [[maybe_unused]] ssize_t ignored = write(wake_write_fd, &byte, 1);  // a full pipe wakes too
  errno = saved_errno;
}

void on_window_change(int) {
  window_resized.store(true);
  wake_display_thread();
}

// The rows and columns of the terminal that show cells: at most 25 and 80. A terminal
// that does not tell its size is taken as 80x24.
void visible_cells(int& rows, int& columns) {
  rows = 24;
  columns = VideoMemory::text_columns;
  winsize size;
  if (ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row < VideoMemory::text_rows ? size.ws_row : VideoMemory::text_rows;
    columns = size.ws_col < VideoMemory::text_columns ? size.ws_col : VideoMemory::text_columns;
  }
}

// In a terminal that shows pictures, appends the pictures of the rows that changed (all of
// them when `complete`); false when the frame is to be characters.
bool append_pictures(std::string& frame, const VideoFrame& video, bool complete) {
  if (!terminal_pictures_on()) return false;
  winsize size{};
  if (ioctl(output_fd, TIOCGWINSZ, &size) != 0) return false;
  return append_picture_frame(frame, video, complete, size);
}

enum class FrameOutcome {
  written,  // the frame is on its way to the terminal
  held,     // the terminal is given back or lent to the shell: nothing was written
  failed,   // the terminal failed (it went away): the display stops
};

// Writes one frame, unless the terminal is being given back or lent. `enters`: the frame
// begins with the entry sequence.
FrameOutcome write_frame(const std::string& frame, bool enters) {
  const char* data = frame.data();
  std::size_t left = frame.size();
  while (left > 0) {
    // Announce the write, then check for a stop: whoever gives the terminal back or lends
    // it sets its flag and then waits while a write is announced, so that no frame follows
    // its bytes.
    frame_in_flight.store(true);
    if (stop_requested.load() || suspended.load()) {
      frame_in_flight.store(false);
      return FrameOutcome::held;
    }
    // Noted before the write, so that whoever gives the terminal back knows, once no write
    // is announced, whether there is a screen to leave.
    if (enters) screen_entered.store(true);
    ssize_t written = write(output_fd, data, left);
    frame_in_flight.store(false);
    if (written > 0) {
      data += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{output_fd, POLLOUT, 0};
      poll(&out, 1, 20);
    } else if (written < 0 && errno != EINTR) {
      return FrameOutcome::failed;
    }
  }
  return FrameOutcome::written;
}

// Builds and writes one frame: `lead` (the entry or the clear sequence, or none), then the
// cells that changed, or every cell when `complete` or after a lead. A complete frame is
// asked for by a program that waits for it and draws nothing meanwhile, and the program
// draws nothing either while its own thread draws the frames: then the cells are settled.
FrameOutcome draw_frame(std::string& frame, bool complete, const char* lead) {
  const VideoMemory* video = shown_video.load(std::memory_order_acquire);
  if (video == nullptr) return FrameOutcome::written;
  frame.clear();
  if (lead != nullptr || complete) forget_terminal_picture(terminal_picture);
  ScanMode mode = complete || drawing_here ? ScanMode::settled : ScanMode::while_drawing;
  if (lead != nullptr) frame += lead;
  std::size_t lead_end = frame.size();
  frame += frame_prefix;
  std::size_t cells_start = frame.size();
  const VideoFrame& picture = video->latest_frame();
  if (!append_pictures(frame, picture, lead != nullptr || complete)) {
    int rows = 0;
    int columns = 0;
    visible_cells(rows, columns);
    append_picture_changes(frame, picture, terminal_picture, rows, columns, mode);
  }
  if (frame.size() == cells_start) frame.resize(lead_end);  // no cell changed
  if (frame.empty()) return FrameOutcome::written;
  return write_frame(frame, lead == enter_sequence);
}

// Whether the terminal's size differs from the last frame's. SIGWINCH says so too, but a
// frame may be built just before it arrives, and a program whose thread is held in a
// signal handler gets it only later.
bool size_changed() {
  static winsize last{};
  winsize now{};
  if (ioctl(output_fd, TIOCGWINSZ, &now) != 0) return false;
  bool changed = now.ws_row != last.ws_row || now.ws_col != last.ws_col ||
                 now.ws_xpixel != last.ws_xpixel || now.ws_ypixel != last.ws_ypixel;
  bool first = last.ws_row == 0 && last.ws_col == 0;
  last = now;
  return changed && !first;
}

// The display thread. It uses no floating point at all: the program's thread unmasks
// x87 exceptions for its own arithmetic, and nothing here may depend on those settings.
void* display_thread_main(void*) {
  std::string frame;
  frame.reserve(64 * 1024);
  bool first = true;
  std::int64_t next_frame = monotonic_ns();
  while (!stop_requested.load()) {
    std::int64_t wait_ns = next_frame - monotonic_ns();
    if (wait_ns > 0 && !first) {
      pollfd wake{wake_read_fd, POLLIN, 0};
      poll(&wake, 1, static_cast<int>((wait_ns + 999'999) / 1'000'000));
    }
    char drain[64];
    while (read(wake_read_fd, drain, sizeof drain) > 0) {
    }
    if (stop_requested.load()) break;
    next_frame = monotonic_ns() + frame_interval_ns;
    if (suspended.load()) continue;

    std::uint32_t request = refresh_requested.load(std::memory_order_acquire);
    bool complete = request != refresh_done.load(std::memory_order_relaxed);
    // The alternate screen is entered with the first frame, so that every byte this
    // back-end sends comes from this thread until the terminal is given back; and again
    // when the shell had the terminal for a while.
    bool size_differs = size_changed();  // called every frame, to keep the last size
    bool resized = window_resized.exchange(false) || size_differs;
    const char* lead = nullptr;
    if (first || reenter.exchange(false)) {
      lead = enter_sequence;
    } else if (resized) {
      lead = clear_sequence;
    }
    first = false;
    FrameOutcome outcome = draw_frame(frame, complete, lead);
    if (outcome == FrameOutcome::failed) break;
    if (outcome == FrameOutcome::held) {
      if (lead == enter_sequence) reenter.store(true);  // to be entered on the resume
      continue;
    }
    if (complete) refresh_done.store(request, std::memory_order_release);
  }
  thread_running.store(false);
  return nullptr;
}


}  // namespace

// ---------------------------------------------------------------------------------------
// The terminal chosen at start.

void choose_terminal() {
  if (terminal_chosen) return;
  terminal_chosen = true;
  int tty_fd = -1;
  auto open_tty = [&tty_fd] {
    if (tty_fd < 0) tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return tty_fd;
  };
  if (isatty(STDOUT_FILENO)) {
    output_fd = STDOUT_FILENO;
  } else if (open_tty() >= 0) {
    output_fd = tty_fd;
  }
  if (isatty(STDIN_FILENO)) {
    input_fd = STDIN_FILENO;
  } else if (open_tty() >= 0) {
    input_fd = tty_fd;
  } else if (output_fd >= 0 && (fcntl(output_fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
    input_fd = output_fd;  // a terminal on standard output, open for reading too
  }
  const char* term = std::getenv("TERM");
  dumb_terminal = term != nullptr && std::strcmp(term, "dumb") == 0;
}

void use_terminal(int output, int input) {
  terminal_chosen = true;
  output_fd = output;
  input_fd = input;
}

int terminal_output_fd() {
  return output_fd;
}
int terminal_input_fd() {
  return input_fd;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, 100);
    } else if (written < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

void sleep_milliseconds(int milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  nanosleep(&pause, nullptr);
}

// ---------------------------------------------------------------------------------------
// The terminal as a display: display.cpp hands these the display interface.

bool terminal_can_show_graphics() {
  if (output_fd < 0) return true;  // no display: the video memory lives in memory
  if (dumb_terminal) return false;
  winsize size;
  if (terminal_pictures_on() && ioctl(output_fd, TIOCGWINSZ, &size) == 0 &&
      picture_fits(size)) {
    return true;
  }
  if (ioctl(output_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return true;  // a terminal that does not tell its size is taken as 80x24
  }
  return size.ws_col >= VideoMemory::text_columns && size.ws_row >= 24;
}

void terminal_show_graphics(const VideoMemory& video) {
  if (output_fd < 0 || given_back.load()) return;
  shown_video.store(&video, std::memory_order_release);
  if (showing.exchange(true)) return;
  reset_terminal_picture(terminal_picture);

  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_fd = wake[0];
    wake_write_fd = wake[1];
  }
  struct sigaction on_winch {};
  on_winch.sa_handler = on_window_change;
  sigemptyset(&on_winch.sa_mask);
  on_winch.sa_flags = SA_RESTART;
  winch_installed = sigaction(SIGWINCH, &on_winch, &start_up_winch_action) == 0;

  if (wake_read_fd < 0 || !start_display_thread(display_thread_main, thread_running)) {
    // No display thread: the picture is sent only here and by display_refresh_now.
    drawing_here = true;
    std::string frame;
    draw_frame(frame, true, enter_sequence);
  }
}

void terminal_refresh_now() {
  if (!showing.load() || given_back.load() || suspended.load()) return;
  if (drawing_here) {
    std::string frame;
    draw_frame(frame, true, nullptr);
    return;
  }
  if (!thread_running.load()) return;  // the display thread ended: the terminal failed
  std::uint32_t request = refresh_requested.fetch_add(1, std::memory_order_acq_rel) + 1;
  wake_display_thread();
  for (int waited = 0; waited < refresh_wait_ms; ++waited) {
    std::uint32_t done = refresh_done.load(std::memory_order_acquire);
    if (static_cast<std::int32_t>(done - request) >= 0 || !thread_running.load()) return;
    sleep_milliseconds(1);
  }
}

// Waits, briefly, for a frame that the display thread is writing.
void wait_for_frame_in_flight() {
  for (int waited = 0; waited < in_flight_write_wait_ms && frame_in_flight.load(); ++waited) {
    sleep_milliseconds(1);
  }
}

void terminal_suspend() {
  if (!showing.load() || given_back.load() || suspended.exchange(true)) return;
  wait_for_frame_in_flight();
  if (!screen_entered.load()) return;  // not entered yet: the shell's screen is as it was
  int saved_errno = errno;
  write_all(output_fd, suspend_sequence, sizeof suspend_sequence - 1);
  errno = saved_errno;
}

void terminal_resume() {
  if (!showing.load() || given_back.load()) return;
  reenter.store(true);
  suspended.store(false);
  wake_display_thread();
}

bool terminal_held() {
  return showing.load() && !given_back.load();
}

void terminal_restore() {
  if (given_back.exchange(true)) return;
  if (showing.load()) {
    stop_requested.store(true);
    wake_display_thread();
    wait_for_frame_in_flight();
    // The user's screen is cleared only when the program's screen was there to be left;
    // a program stopped before its first frame leaves the user's screen as it was, as
    // one that never switched the display on does.
    if (screen_entered.load()) {
      int saved_errno = errno;
      write_all(output_fd, restore_sequence, sizeof restore_sequence - 1);
      errno = saved_errno;
    }
    // The display thread, stopped, ends by itself within a frame; it is waited for
    // briefly, so that the process seldom ends with it still there.
    for (int waited = 0; waited < thread_end_wait_ms && thread_running.load(); ++waited) {
      sleep_milliseconds(1);
    }
  }
  if (winch_installed) {
    sigaction(SIGWINCH, &start_up_winch_action, nullptr);
    winch_installed = false;
  }
}

}  // namespace quillmere::platform
