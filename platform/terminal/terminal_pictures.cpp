#include "platform/terminal/terminal_pictures.h"

#include <sys/ioctl.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/terminal/picture_layout.h"
#include "platform/terminal/sixel_image.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_query.h"

namespace quillmere::platform {
namespace {

// How long the start waits for a terminal that answers nothing. Every terminal that
// answers at all answers the device attributes query, within a few milliseconds even over
// a network; the limit is for one that answers nothing, and is long enough that a busy
// machine's terminal is not taken for one.
constexpr int reply_limit_ms = 2000;

// Set before host_start's other threads, read-only afterwards.
TerminalShows chosen_shows = TerminalShows::automatic;
bool pictures_on = false;
bool pictures_refused = false;
int largest_width = 0;  // the terminal's largest picture, 0 where it does not say
int largest_height = 0;
int reply_cell_width = 0;  // the cell size from the terminal's reply, for a terminal whose
int reply_cell_height = 0;  // window size leaves the pixel fields 0

// The display thread's own.
ShownPicture shown_picture;
PixelSnapshot snapshot;

TextArea text_area(const winsize& size) {
  TextArea area;
  area.columns = size.ws_col;
  area.rows = size.ws_row;
  area.width = size.ws_xpixel;
  area.height = size.ws_ypixel;
  if (area.width == 0 || area.height == 0) {
    area.width = reply_cell_width * size.ws_col;
    area.height = reply_cell_height * size.ws_row;
  }
  area.largest_width = largest_width;
  area.largest_height = largest_height;
  return area;
}

// Whether the terminal, as its replies and its size describe it, shows the picture.
bool shows_pictures(const TerminalReplies& replies, int output_fd) {
  if (!replies.sixel) return false;
  largest_width = replies.largest_width;
  largest_height = replies.largest_height;
  winsize size{};
  if (ioctl(output_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return false;
  }
  if (replies.area_width > 0 && replies.area_height > 0) {
    reply_cell_width = replies.area_width / size.ws_col;
    reply_cell_height = replies.area_height / size.ws_row;
  }
  return picture_layout(text_area(size)).has_value();
}

}  // namespace

void choose_terminal_shows(TerminalShows shows) {
  chosen_shows = shows;
}

void detect_terminal_pictures(int output_fd, int input_fd) {
  static bool detected = false;
  if (detected) return;
  detected = true;
  bool can = false;
  // A terminal that cannot place characters would print the queries.
  const char* term = std::getenv("TERM");
  bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  if (chosen_shows != TerminalShows::characters && output_fd >= 0 && input_fd >= 0 && !dumb) {
    TerminalReplies replies;
    can = terminal_ask(reply_limit_ms, replies) && shows_pictures(replies, output_fd);
  }
  pictures_on = can && chosen_shows != TerminalShows::characters;
  pictures_refused = !can && chosen_shows == TerminalShows::pictures;
}

bool terminal_pictures_refused() {
  return pictures_refused;
}

bool terminal_pictures_on() {
  return pictures_on;
}

bool picture_fits(const winsize& size) {
  return picture_layout(text_area(size)).has_value();
}

bool append_picture_frame(std::string& frame, const VideoFrame& video, bool complete,
                          const winsize& size) {
  std::optional<PictureLayout> layout = picture_layout(text_area(size));
  if (!layout) {
    shown_picture.known = false;
    return false;
  }
  if (complete) shown_picture.known = false;
  take_snapshot(video, snapshot);
  append_picture_changes(frame, snapshot, shown_picture, *layout);
  return true;
}

}  // namespace quillmere::platform
