// The terminal back-end's screen: the video memory shown as terminal characters, by a
// display thread that scans it at a steady rate, as a monitor scans out a display adapter.
//
// Three parties meet here. The program's thread draws into the video memory and never
// waits for the terminal (only terminal_refresh waits, once, before the key wait). The
// display thread reads the copies of the video memory that the program's thread hands it
// at the display rate (platform/video.h), keeps a picture of what the terminal shows and
// sends only the cells that changed (or, in a terminal that shows pictures, the pictures of
// the rows that changed), one write per frame. Signal
// handlers on the program's thread may lend or give the terminal back at any moment: they
// stop the display thread's writes through atomics and write a fixed byte string, so that
// path is async-signal-safe.
//
// Every byte goes out through a non-blocking descriptor of the terminal's own, with a time
// limit where it matters: a terminal that takes no output (a stalled connection, a paused
// terminal) can hold back the picture, never the program or its way out.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/host/bounded_io.h"
#include "platform/host/display_thread.h"
#include "platform/host/terminal_choice.h"
#include "platform/output.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_cells.h"
#include "platform/terminal/terminal_pictures.h"

namespace quillmere::platform {
namespace {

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
// Lending the terminal to the shell while the program is stopped: CAN ends an escape
// sequence a cut-off frame may have begun; the alternate screen left and the cursor shown,
// the start-up screen as it was.
constexpr char suspend_sequence[] = "\x18\x1b[0m\x1b[?1049l\x1b[?25h";
// Giving the terminal back: CAN, attributes reset, the alternate screen left; then the
// start-up screen cleared with the cursor at the top-left and shown.
constexpr char restore_sequence[] = "\x18\x1b[0m\x1b[?1049l\x1b[0m\x1b[H\x1b[2J\x1b[?25h";

// The display rate: 50 frames a second.
constexpr std::int64_t frame_interval_ns = 20'000'000;
// How long a frame's write waits for room on a full terminal before it looks again whether
// it may still write.
constexpr int full_terminal_wait_ms = 20;
// How long lending the terminal waits for a frame that is being written, and for the
// suspend sequence to go out.
constexpr int lend_wait_ms = 500;
// How long giving the terminal back waits, at most, for the stopped display thread to end.
constexpr int thread_end_wait_ms = 100;
// How long terminal_refresh waits for the display thread's complete frame.
constexpr int refresh_wait_ms = 5000;

// ---------------------------------------------------------------------------------------
// State shared by the program's thread, the display thread and signal handlers. Every
// field the display thread reads after it starts is an atomic; the rest is set before it
// starts.

// The life of the screen. The moves:
//   idle --show--> shown --lend--> lent --retake--> shown,  and from any: --> given_back.
// The display thread runs from the first show until given_back (or until the terminal
// fails) and writes only while the life is shown.
enum class Life : std::uint8_t { idle, shown, lent, given_back };
std::atomic<Life> life{Life::idle};

// What the terminal shows: the start-up screen, never left (never_entered); the program's
// screen (entered); the start-up screen again, left for the shell (left). Set to entered by
// the display thread just before it writes the entry sequence; set to left by whoever
// writes the suspend sequence. The display thread enters again whenever it is not entered.
enum class ScreenState : std::uint8_t { never_entered, entered, left };
std::atomic<ScreenState> screen_state{ScreenState::never_entered};

// The display thread is inside write(2). Whoever moves the life away from shown waits for
// this to clear before writing, so that no frame byte follows theirs.
std::atomic<bool> frame_in_flight{false};

std::atomic<bool> window_resized{false};  // since the last frame: clear, send everything
std::atomic<const VideoMemory*> shown_video{nullptr};
DisplayThread display_thread;
RefreshHandshake refresh_handshake;
bool drawing_here = false;  // no display thread: the program's thread draws the picture
int frame_fd = -1;          // the terminal's own non-blocking descriptor, or its output
struct sigaction start_up_winch_action;
std::atomic<bool> winch_installed{false};

// What the terminal shows. Only the display thread touches it, or, if that thread could
// not be started, the program's thread.
TerminalPicture terminal_picture;

void on_window_change(int) {
  window_resized.store(true);
  wake_display_thread(display_thread);
}

// The rows and columns of the terminal that show cells: at most 25 and 80. A terminal
// that does not tell its size is taken as 80x24.
void visible_cells(int& rows, int& columns) {
  rows = 24;
  columns = VideoMemory::text_columns;
  winsize size;
  if (ioctl(terminal_output_fd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row < VideoMemory::text_rows ? size.ws_row : VideoMemory::text_rows;
    columns = size.ws_col < VideoMemory::text_columns ? size.ws_col : VideoMemory::text_columns;
  }
}

// In a terminal that shows pictures, appends the pictures of the rows that changed (all of
// them when `complete`); false when the frame is to be characters.
bool append_pictures(std::string& frame, const VideoFrame& video, bool complete) {
  if (!terminal_pictures_on()) return false;
  winsize size{};
  if (ioctl(terminal_output_fd(), TIOCGWINSZ, &size) != 0) return false;
  return append_picture_frame(frame, video, complete, size);
}

enum class FrameOutcome {
  written,  // the frame is on its way to the terminal
  held,     // the terminal is given back or lent to the shell: nothing more was written
  failed,   // the terminal failed (it went away): the display stops
};

// Writes one frame, unless the terminal is being given back or lent. `enters`: the frame
// begins with the entry sequence. Not write_until: the life is looked at again before each
// write of the frame, and the writes are announced to whoever lends or gives back.
FrameOutcome write_frame(const std::string& frame, bool enters) {
  const char* data = frame.data();
  std::size_t left = frame.size();
  while (left > 0) {
    // Announce the write, then check the life: whoever lends the terminal or gives it
    // back moves the life first and then waits while a write is announced.
    frame_in_flight.store(true);
    if (life.load() != Life::shown) {
      frame_in_flight.store(false);
      return FrameOutcome::held;
    }
    // Noted before the write, so that whoever gives the terminal back knows, once no write
    // is announced, whether there is a screen to leave.
    if (enters) screen_state.store(ScreenState::entered);
    ssize_t written = write(frame_fd, data, left);
    frame_in_flight.store(false);
    if (written > 0) {
      data += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{frame_fd, POLLOUT, 0};
      poll(&out, 1, full_terminal_wait_ms);
    } else if (written < 0 && errno != EINTR) {
      return FrameOutcome::failed;
    }
  }
  return FrameOutcome::written;
}

// Builds and writes one frame: `lead` (the entry or the clear sequence, or none), then the
// cells that changed, or every cell when `complete` or after a lead. The picture scanned is a
// copy handed over between two drawing operations, so no glyph in it is half drawn.
FrameOutcome draw_frame(std::string& frame, bool complete, const char* lead) {
  const VideoMemory* video = shown_video.load(std::memory_order_acquire);
  if (video == nullptr) return FrameOutcome::written;
  frame.clear();
  if (lead != nullptr || complete) forget_terminal_picture(terminal_picture);
  if (lead != nullptr) frame += lead;
  std::size_t lead_end = frame.size();
  frame += frame_prefix;
  std::size_t cells_start = frame.size();
  const VideoFrame& picture = video->latest_frame();
  if (!append_pictures(frame, picture, lead != nullptr || complete)) {
    int rows = 0;
    int columns = 0;
    visible_cells(rows, columns);
    append_picture_changes(frame, picture, terminal_picture, rows, columns);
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
  if (ioctl(terminal_output_fd(), TIOCGWINSZ, &now) != 0) return false;
  bool changed = now.ws_row != last.ws_row || now.ws_col != last.ws_col ||
                 now.ws_xpixel != last.ws_xpixel || now.ws_ypixel != last.ws_ypixel;
  bool first = last.ws_row == 0 && last.ws_col == 0;
  last = now;
  return changed && !first;
}

// The lead of the next frame: the entry sequence whenever the program's screen is not
// entered (the first frame, and after the shell had the terminal), so that every byte this
// back-end sends comes from this thread until the terminal is given back.
const char* next_lead() {
  bool size_differs = size_changed();  // asked every frame, to keep the last size
  bool resized = window_resized.exchange(false) || size_differs;
  if (screen_state.load() != ScreenState::entered) return enter_sequence;
  return resized ? clear_sequence : nullptr;
}

// The display thread. It uses no floating point at all: the program's thread unmasks
// x87 exceptions for its own arithmetic, and nothing here may depend on those settings.
void* display_thread_main(void*) {
  std::string frame;
  frame.reserve(64 * 1024);
  bool first = true;
  std::int64_t next_frame = monotonic_ns();
  while (life.load() != Life::given_back) {
    if (!first) display_thread_sleep(display_thread, milliseconds_until(next_frame));
    first = false;
    if (life.load() == Life::given_back) break;
    next_frame = monotonic_ns() + frame_interval_ns;
    if (life.load() == Life::lent) continue;
    RefreshRequest request = take_refresh_request(refresh_handshake);
    FrameOutcome outcome = draw_frame(frame, request.asked, next_lead());
    if (outcome == FrameOutcome::failed) break;
    if (outcome == FrameOutcome::written) answer_refresh_request(refresh_handshake, request);
  }
  display_thread_ends(display_thread);
  return nullptr;
}

// Waits, at most until `deadline_ns`, for a frame that the display thread is writing.
void wait_for_frame_in_flight(std::int64_t deadline_ns) {
  while (frame_in_flight.load() && monotonic_ns() < deadline_ns) sleep_milliseconds(1);
}

// Before the program's screen is left: what takes the pictures off it (a fixed string, set
// before the display thread starts).
void write_picture_give_back(std::int64_t deadline_ns) {
  std::string_view sequence = picture_give_back_sequence();
  if (!sequence.empty()) write_until(frame_fd, sequence.data(), sequence.size(), deadline_ns);
}

void install_winch_handler() {
  struct sigaction on_winch {};
  on_winch.sa_handler = on_window_change;
  sigemptyset(&on_winch.sa_mask);
  on_winch.sa_flags = SA_RESTART;
  winch_installed.store(sigaction(SIGWINCH, &on_winch, &start_up_winch_action) == 0);
}

void restore_winch_handler() {
  if (winch_installed.exchange(false)) sigaction(SIGWINCH, &start_up_winch_action, nullptr);
}

}  // namespace

// The fewest rows that show the screen: its last row, the 25th, may be left out.
constexpr int fewest_rows = 24;

bool terminal_can_show_graphics() {
  int fd = terminal_output_fd();
  if (fd < 0) return true;  // no picture: the video memory lives in memory
  if (terminal_is_dumb()) return false;
  winsize size;
  if (terminal_pictures_on() && ioctl(fd, TIOCGWINSZ, &size) == 0 && picture_fits(size)) {
    return true;
  }
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return true;  // a terminal that does not tell its size is taken as 80x24
  }
  return size.ws_col >= VideoMemory::text_columns && size.ws_row >= fewest_rows;
}

std::string terminal_graphics_refusal() {
  const std::string other_way = display_window_supported() ? ", or use --display window" : "";
  if (terminal_is_dumb()) {
    return "the terminal cannot place characters (TERM=dumb); the screen needs one that can: "
           "set TERM to its type" + other_way;
  }
  winsize size;
  if (ioctl(terminal_output_fd(), TIOCGWINSZ, &size) != 0) return {};
  const bool narrow = size.ws_col < VideoMemory::text_columns;
  const bool low = size.ws_row < fewest_rows;
  const char* change = narrow && low ? "enlarge it" : narrow ? "widen it" : "make it taller";
  return "the terminal is " + std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row) +
         "; the screen needs " + std::to_string(VideoMemory::text_columns) + "x" +
         std::to_string(fewest_rows) + " or more: " + change + other_way;
}

void terminal_show(const VideoMemory& video) {
  if (terminal_output_fd() < 0) return;
  shown_video.store(&video, std::memory_order_release);
  Life idle = Life::idle;
  if (!life.compare_exchange_strong(idle, Life::shown)) return;  // shown before, or given back
  reset_terminal_picture(terminal_picture);
  frame_fd = open_nonblocking_twin(terminal_output_fd());
  if (frame_fd < 0) frame_fd = terminal_output_fd();  // writes may then block
  // Messages for standard error would be drawn over, or cleared with the screen at the end.
  hold_stderr_on_terminal(true);
  install_winch_handler();
  if (!start_display_thread(display_thread, display_thread_main, true)) {
    // No display thread: the picture is sent only here and by terminal_refresh.
    drawing_here = true;
    std::string frame;
    draw_frame(frame, true, enter_sequence);
  }
}

void terminal_refresh() {
  if (life.load() != Life::shown) return;
  if (drawing_here) {
    std::string frame;
    draw_frame(frame, true, nullptr);
    return;
  }
  refresh_and_wait(refresh_handshake, display_thread, refresh_wait_ms);
}

void terminal_lend_screen() {
  Life shown = Life::shown;
  if (!life.compare_exchange_strong(shown, Life::lent)) return;
  std::int64_t deadline = deadline_after_ms(lend_wait_ms);
  wait_for_frame_in_flight(deadline);
  // Not entered yet: the shell's screen is as it was.
  ScreenState entered = ScreenState::entered;
  if (!screen_state.compare_exchange_strong(entered, ScreenState::left)) return;
  write_picture_give_back(deadline);
  write_until(frame_fd, suspend_sequence, sizeof suspend_sequence - 1, deadline);
}

void terminal_retake_screen() {
  Life was = Life::lent;
  if (!life.compare_exchange_strong(was, Life::shown) && was != Life::shown) return;
  // Still shown: the program was stopped by SIGSTOP, which no handler sees, and the
  // terminal may show anything now. Either way the screen is entered again and every cell
  // sent.
  ScreenState entered = ScreenState::entered;
  screen_state.compare_exchange_strong(entered, ScreenState::left);
  wake_display_thread(display_thread);
}

void terminal_give_back_screen(std::int64_t deadline_ns) {
  Life was = life.exchange(Life::given_back);
  if (was == Life::given_back || was == Life::idle) return;  // nothing was taken
  wake_display_thread(display_thread);
  wait_for_frame_in_flight(deadline_ns);
  // The user's screen is cleared only when the program's screen was there to be left;
  // a program stopped before its first frame leaves the user's screen as it was, as one
  // that never switched the display on does.
  if (screen_state.load() != ScreenState::never_entered) {
    write_picture_give_back(deadline_ns);
    write_until(frame_fd, restore_sequence, sizeof restore_sequence - 1, deadline_ns);
  }
  hold_stderr_on_terminal(false);
  restore_winch_handler();
  // The display thread, stopped, ends by itself within a frame; it is waited for
  // briefly, so that the process seldom ends with it still there.
  std::int64_t thread_deadline = deadline_after_ms(thread_end_wait_ms);
  wait_for_display_thread_end(display_thread,
                              thread_deadline < deadline_ns ? thread_deadline : deadline_ns);
}

}  // namespace quillmere::platform
