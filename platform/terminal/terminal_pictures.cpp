#include "platform/terminal/terminal_pictures.h"

#include <sys/ioctl.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/terminal/kitty_image.h"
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

enum class Protocol { none, sixel, kitty };

// Set before host_start's other threads, read-only afterwards.
TerminalShows chosen_shows = TerminalShows::automatic;
Protocol protocol = Protocol::none;
bool pictures_refused = false;
int largest_width = 0;  // the terminal's largest picture, 0 where it does not say
int largest_height = 0;
CellSize reply_cell;  // the cell size the replies told, 0x0 where they did not

// The display thread's own.
ShownPicture shown_picture;
PixelSnapshot snapshot;

// The text area of a terminal of `size` for the pictures of `shown_by`.
TextArea text_area(const winsize& size, Protocol shown_by = protocol) {
  TextArea area = terminal_text_area(size, reply_cell);
  if (shown_by == Protocol::kitty) {
    area.largest_width = kitty_largest_picture;
    area.largest_height = kitty_largest_picture;
    area.overhang = 0;
  } else {
    area.largest_width = largest_width;
    area.largest_height = largest_height;
  }
  return area;
}

// The protocol in which the terminal, as its replies and its size describe it, shows the
// picture: the kitty protocol's where it answers both.
Protocol picture_protocol(const TerminalReplies& replies, int output_fd) {
  winsize size{};
  if (ioctl(output_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return Protocol::none;
  }
  largest_width = replies.largest_width;
  largest_height = replies.largest_height;
  reply_cell = cell_size_from_replies(replies, size);
  for (Protocol candidate : {Protocol::kitty, Protocol::sixel}) {
    bool answered = candidate == Protocol::kitty ? replies.graphics : replies.sixel;
    if (answered && picture_layout(text_area(size, candidate)).has_value()) return candidate;
  }
  return Protocol::none;
}

}  // namespace

void choose_terminal_shows(TerminalShows shows) {
  chosen_shows = shows;
}

void detect_terminal_pictures(int output_fd, int input_fd) {
  static bool detected = false;
  if (detected) return;
  detected = true;
  Protocol found = Protocol::none;
  // A terminal that cannot place characters would print the queries.
  const char* term = std::getenv("TERM");
  bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  if (chosen_shows != TerminalShows::characters && output_fd >= 0 && input_fd >= 0 && !dumb) {
    TerminalReplies replies;
    bool ask_graphics = graphics_query_safe(term, std::getenv("TMUX"), std::getenv("STY"));
    if (terminal_ask(reply_limit_ms, ask_graphics, replies)) {
      found = picture_protocol(replies, output_fd);
    }
  }
  protocol = found;
  pictures_refused = found == Protocol::none && chosen_shows == TerminalShows::pictures;
}

bool terminal_pictures_refused() {
  return pictures_refused;
}

bool terminal_pictures_on() {
  return protocol != Protocol::none;
}

const char* terminal_picture_protocol() {
  switch (protocol) {
    case Protocol::sixel: return "sixel";
    case Protocol::kitty: return "kitty";
    default: return "";
  }
}

std::string_view picture_give_back_sequence() {
  return protocol == Protocol::kitty ? kitty_delete_images : std::string_view();
}

CellSize cell_size_from_replies(const TerminalReplies& replies, const winsize& size) {
  if (replies.cell_width > 0 && replies.cell_height > 0) {
    return {replies.cell_width, replies.cell_height};
  }
  if (size.ws_col == 0 || size.ws_row == 0) return {};
  if (replies.area_width > 0 && replies.area_height > 0) {
    return {replies.area_width / size.ws_col, replies.area_height / size.ws_row};
  }
  int border_x = size.ws_xpixel - replies.largest_width;
  int border_y = size.ws_ypixel - replies.largest_height;
  bool whole_cells = replies.largest_width % size.ws_col == 0 &&
                     replies.largest_height % size.ws_row == 0;
  if (replies.largest_width > 0 && replies.largest_height > 0 && border_x >= 0 &&
      border_x == border_y && border_x % 2 == 0 && whole_cells) {
    return {replies.largest_width / size.ws_col, replies.largest_height / size.ws_row};
  }
  return {};
}

TextArea terminal_text_area(const winsize& size, CellSize cell) {
  TextArea area;
  area.columns = size.ws_col;
  area.rows = size.ws_row;
  area.width = size.ws_xpixel;
  area.height = size.ws_ypixel;
  bool known = cell.width > 0 && cell.height > 0;
  bool room = (size.ws_xpixel == 0 || cell.width * size.ws_col <= size.ws_xpixel) &&
              (size.ws_ypixel == 0 || cell.height * size.ws_row <= size.ws_ypixel);
  if (known && room) {
    area.width = cell.width * size.ws_col;
    area.height = cell.height * size.ws_row;
  }
  return area;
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
  if (protocol == Protocol::kitty) {
    // The whole picture as one image, replaced whenever anything changed: in the run every
    // frame finds the work area's rows changed, and one image of them all costs the display
    // thread and kitty less than an image per cell row (README).
    append_kitty_changes(frame, snapshot, shown_picture, *layout, layout->rows);
  } else {
    append_picture_changes(frame, snapshot, shown_picture, *layout);
  }
  return true;
}

}  // namespace quillmere::platform
