#include "platform/terminal/terminal_query.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/host/bounded_io.h"

namespace quillmere::platform {
namespace {

constexpr char escape = '\x1b';
// No size any terminal reports comes near this; a longer number is no reply of ours.
constexpr int number_limit = 99999;
// The most numbers a reply holds: xterm sends 10 attributes.
constexpr int parameter_limit = 24;

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// The bytes of a control sequence after ESC [: parameters (0x30-0x3F), intermediates
// (0x20-0x2F), then one final byte (0x40-0x7E).
bool is_parameter_byte(char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate_byte(char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool is_final_byte(char byte) { return byte >= 0x40 && byte <= 0x7E; }

// The private markers that only a terminal sends: keys never begin their parameters so
// (a mouse report's < is not among them).
bool is_reply_marker(char byte) { return byte == '?' || byte == '>' || byte == '='; }

// The numbers of a reply's parameters, marker and final byte left out; an empty one is 0,
// as the terminal means it (kitty's attributes end "62;c"). False for an overlong number, a
// byte that is neither digit nor ';', or too many numbers.
bool parse_parameters(std::string_view text, int* numbers, int& count) {
  count = 0;
  std::size_t i = 0;
  for (;;) {
    if (count == parameter_limit) return false;
    int value = 0;
    while (i < text.size() && is_digit(text[i])) {
      value = value * 10 + (text[i] - '0');
      if (value > number_limit) return false;
      ++i;
    }
    numbers[count++] = value;
    if (i == text.size()) return true;
    if (text[i] != ';') return false;
    ++i;
  }
}

// ---------------------------------------------------------------------------------------
// The replies known, by form. Each answers one of terminal_queries; a reply to a new query
// is one row here and, for the tests, one row of the fake terminal's answers and a seed
// of the filter's fuzz corpus.

void take_attributes(const int* numbers, int count, TerminalReplies& replies) {
  // Service class 62 and up (VT220 on): 4 among the attributes is sixel graphics. The older
  // VT100 form (1 first) numbers its options otherwise.
  replies.attributes_seen = true;
  for (int i = 1; i < count && numbers[0] >= 62; ++i) {
    if (numbers[i] == 4) replies.sixel = true;
  }
}

void take_area_size(const int* numbers, int, TerminalReplies& replies) {
  replies.area_height = numbers[1];
  replies.area_width = numbers[2];
}

void take_largest_picture(const int* numbers, int, TerminalReplies& replies) {
  if (numbers[1] != 0) return;  // 0: success; otherwise the sizes mean nothing
  replies.largest_width = numbers[2];
  replies.largest_height = numbers[3];
}

void take_cell_size(const int* numbers, int, TerminalReplies& replies) {
  replies.cell_height = numbers[1];
  replies.cell_width = numbers[2];
}

void take_nothing(const int*, int, TerminalReplies&) {}

struct ReplyForm {
  char marker;       // the private marker, '\0' for none
  char final_byte;
  int first_number;  // what the first number must be, -1 for anything
  int fewest;        // how many numbers
  int most;
  void (*take)(const int* numbers, int count, TerminalReplies& replies);
};

// clang-format off
constexpr ReplyForm reply_forms[] = {
    // CSI ? class ; attribute... c: primary device attributes
    {'?',  'c', -1, 1, parameter_limit, take_attributes},
    // CSI 4 ; height ; width t: the text area in pixels
    {'\0', 't',  4, 3, 3,               take_area_size},
    // CSI ? 2 ; status ; width ; height S: the largest picture
    {'?',  'S',  2, 4, 4,               take_largest_picture},
    // CSI 6 ; height ; width t: the cell size in pixels
    {'\0', 't',  6, 3, 3,               take_cell_size},
    // CSI ? 2 ; status S: the graphics query not understood
    {'?',  'S',  2, 2, 2,               take_nothing},
    // CSI ? item ; status ; value S for another item (mlterm: "? 1 ; 3 ; 0 S")
    {'?',  'S',  1, 2, 3,               take_nothing},
    {'?',  'S',  3, 2, 4,               take_nothing},
};
// clang-format on

// Takes a whole sequence (ESC [ ... final) as the reply whose form it has; false when no
// form of the table has it.
bool take_reply(std::string_view sequence, TerminalReplies& replies) {
  char final_byte = sequence.back();
  std::string_view text = sequence.substr(2, sequence.size() - 3);
  char marker = '\0';
  if (!text.empty() && is_reply_marker(text[0])) {
    marker = text[0];
    text.remove_prefix(1);
  }
  int numbers[parameter_limit];
  int count = 0;
  if (!parse_parameters(text, numbers, count)) return false;
  for (const ReplyForm& form : reply_forms) {
    if (form.marker != marker || form.final_byte != final_byte) continue;
    if (count < form.fewest || count > form.most) continue;
    if (form.first_number >= 0 && numbers[0] != form.first_number) continue;
    form.take(numbers, count, replies);
    return true;
  }
  return false;
}

}  // namespace

void TypeAhead::add(const char* data, std::size_t size) {
  typed += static_cast<long>(size);
  std::size_t room = static_cast<std::size_t>(capacity - length);
  std::size_t kept = std::min(room, size);
  std::memcpy(bytes + length, data, kept);
  length += static_cast<int>(kept);
}

void TerminalInput::feed(const char* data, std::size_t size, TypeAhead& keys) {
  for (std::size_t i = 0; i < size; ++i) take_byte(data[i], keys);
}

// Whether the sequence begun has a private marker that no key sends.
bool TerminalInput::reply_shaped() const {
  return swallowing_ || (length_ > 2 && is_reply_marker(sequence_[2]));
}

void TerminalInput::take_byte(char byte, TypeAhead& keys) {
  if (swallowing_) {
    ++reply_bytes_;
    if (is_parameter_byte(byte) || is_intermediate_byte(byte)) return;
    swallowing_ = false;
    if (is_final_byte(byte)) return;
    --reply_bytes_;  // no part of it: looked at anew below
  }
  if (length_ == 0) {
    if (byte == escape) {
      sequence_[length_++] = byte;
    } else {
      keys.add(&byte, 1);
    }
    return;
  }
  if (length_ >= 2 && sequence_[1] == '_') {
    take_graphics_byte(byte, keys);
    return;
  }
  bool continues = length_ == 1 ? byte == '[' || byte == '_'
                                : is_parameter_byte(byte) || is_intermediate_byte(byte) ||
                                      is_final_byte(byte);
  if (!continues) {
    give_up(keys);
    take_byte(byte, keys);  // it may begin a sequence of its own
    return;
  }
  if (length_ == sequence_limit) {
    if (reply_shaped()) {  // too long for any reply of the table: dropped to its end
      reply_bytes_ += length_;
      length_ = 0;
      swallowing_ = true;
      take_byte(byte, keys);
      return;
    }
    give_up(keys);
    take_byte(byte, keys);
    return;
  }
  sequence_[length_++] = byte;
  if (length_ > 2 && is_final_byte(byte)) end_sequence(keys);
}

// A whole sequence: a reply, a reply not asked for (dropped), or a key.
void TerminalInput::end_sequence(TypeAhead& keys) {
  std::string_view sequence(sequence_, static_cast<std::size_t>(length_));
  if (take_reply(sequence, replies_) || reply_shaped()) {
    reply_bytes_ += length_;
  } else {
    keys.add(sequence_, static_cast<std::size_t>(length_));
  }
  length_ = 0;
}

// What was begun cannot go on: a reply's is dropped, anything else is keys.
void TerminalInput::give_up(TypeAhead& keys) {
  if (reply_shaped()) {
    reply_bytes_ += length_;
  } else {
    keys.add(sequence_, static_cast<std::size_t>(length_));
  }
  length_ = 0;
}

// Inside an APC: printable bytes up to ESC \ (the string terminator). The reply to the
// graphics query is taken; any other APC is keys (Alt+_ sends ESC _).
void TerminalInput::take_graphics_byte(char byte, TypeAhead& keys) {
  bool after_escape = sequence_[length_ - 1] == escape;
  bool fits = length_ < sequence_limit;
  if (!fits || (after_escape && byte != '\\') ||
      (!after_escape && byte != escape && (byte < ' ' || byte > '~'))) {
    give_up(keys);
    take_byte(byte, keys);
    return;
  }
  sequence_[length_++] = byte;
  if (!after_escape) return;
  std::string_view text(sequence_ + 2, static_cast<std::size_t>(length_ - 4));
  constexpr std::string_view ours = "Gi=31;";
  if (text.substr(0, ours.size()) == ours) {
    replies_.graphics = text.substr(ours.size()) == "OK";
    reply_bytes_ += length_;
  } else {
    keys.add(sequence_, static_cast<std::size_t>(length_));
  }
  length_ = 0;
}

void TerminalInput::end_pending(TypeAhead& keys) {
  swallowing_ = false;
  if (length_ > 0) give_up(keys);
}

bool graphics_query_safe(const char* term, const char* tmux, const char* sty) {
  auto starts = [](const char* text, std::string_view prefix) {
    return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
  };
  auto named = [](const char* value) { return value != nullptr && value[0] != 0; };
  return !named(tmux) && !named(sty) && !starts(term, "screen") && !starts(term, "tmux") &&
         !starts(term, "linux");
}

bool ask_terminal(int output_fd, int input_fd, int limit_ms, bool ask_graphics,
                  TerminalInput& input, TypeAhead& keys) {
  int waiting = 0;
  if (ioctl(input_fd, FIONREAD, &waiting) != 0 || waiting > 0) return false;
  // One write, so that no reply can come between two parts of it.
  char queries[graphics_query.size() + terminal_queries.size()];
  std::size_t length = 0;
  if (ask_graphics) {
    graphics_query.copy(queries, graphics_query.size());
    length = graphics_query.size();
  }
  terminal_queries.copy(queries + length, terminal_queries.size());
  length += terminal_queries.size();
  if (!write_all(output_fd, queries, length)) return false;
  std::int64_t deadline = deadline_after_ms(limit_ms);
  while (!input.replies().attributes_seen) {
    int left = milliseconds_until(deadline);
    if (left <= 0) break;
    pollfd in{input_fd, POLLIN, 0};
    int ready = poll(&in, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (in.revents & POLLIN) == 0) break;
    char bytes[256];
    ssize_t count = read(input_fd, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) break;
    input.feed(bytes, static_cast<std::size_t>(count), keys);
  }
  return true;
}

}  // namespace quillmere::platform
