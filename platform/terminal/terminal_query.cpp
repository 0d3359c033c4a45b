#include "platform/terminal/terminal_query.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/host/bounded_io.h"

namespace quillmere::platform {
namespace {

constexpr char escape = '\x1b';
// No size any terminal reports comes near this; a longer number is no reply of ours.
constexpr int number_limit = 99999;

bool is_digit(char byte) {
  return byte >= '0' && byte <= '9';
}

// The numbers of a reply's parameters, "?" prefix and final byte left out; an empty one is
// 0, as the terminal means it (kitty's attributes end "62;c"). False for an overlong number
// or too many of them.
bool parse_parameters(std::string_view text, int* numbers, int limit, int& count) {
  count = 0;
  std::size_t i = 0;
  for (;;) {
    if (count == limit) return false;
    int value = 0;
    while (i < text.size() && is_digit(text[i])) {
      value = value * 10 + (text[i] - '0');
      if (value > number_limit) return false;
      ++i;
    }
    numbers[count++] = value;
    if (i == text.size()) return true;
    ++i;  // the ';'
  }
}

std::int64_t monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Gives keys typed while the replies arrived back to the terminal's input, where the
// system still allows it (TIOCSTI is off on many kernels; the keys are lost there).
void give_back_keys(int input_fd, std::string_view keys) {
  for (char key : keys) {
    if (ioctl(input_fd, TIOCSTI, &key) != 0) return;
  }
}

}  // namespace

void TerminalReplyParser::note_foreign(char byte) {
  replies_.foreign_bytes = true;
  if (foreign_length_ < foreign_limit) foreign_[foreign_length_++] = byte;
}

std::size_t TerminalReplyParser::feed(const char* data, std::size_t size) {
  std::size_t taken = 0;
  while (taken < size && !replies_.attributes_seen) take_byte(data[taken++]);
  return taken;
}

// A byte that cannot continue the reply begun: what was begun was no reply (a key's escape
// sequence, say), and this byte may begin one.
void TerminalReplyParser::give_up(char byte) {
  for (int i = 0; i < length_; ++i) note_foreign(reply_[i]);
  start_over();
  if (byte == escape) {
    reply_[length_++] = byte;
  } else {
    note_foreign(byte);
  }
}

void TerminalReplyParser::take_byte(char byte) {
  if (length_ == 0) {
    if (byte == escape) {
      reply_[length_++] = byte;
    } else {
      note_foreign(byte);
    }
  } else if (length_ == 1) {
    if (byte == '[' || byte == '_') {
      reply_[length_++] = byte;
    } else {
      give_up(byte);
    }
  } else if (reply_[1] == '_') {
    take_graphics_byte(byte);
  } else if (byte == 't' || byte == 'S' || byte == 'c') {
    reply_[length_++] = byte;
    end_reply(byte);
  } else if ((is_digit(byte) || byte == ';' || (byte == '?' && length_ == 2)) &&
             length_ < reply_limit - 1) {
    reply_[length_++] = byte;
  } else {
    give_up(byte);
  }
}

// Inside an APC: printable bytes up to ESC \ (the string terminator).
void TerminalReplyParser::take_graphics_byte(char byte) {
  bool after_escape = reply_[length_ - 1] == escape;
  bool fits = length_ < reply_limit;
  if (after_escape && byte == '\\' && fits) {
    reply_[length_++] = byte;
    end_graphics_reply();
  } else if (!after_escape && (byte == escape || (byte >= ' ' && byte <= '~')) && fits) {
    reply_[length_++] = byte;
  } else {
    give_up(byte);
  }
}

// A whole APC is in reply_: takes it if it is the reply to the graphics query, "OK" or an
// error message.
void TerminalReplyParser::end_graphics_reply() {
  std::string_view text(reply_ + 2, static_cast<std::size_t>(length_ - 4));
  constexpr std::string_view ours = "Gi=31;";
  if (text.substr(0, ours.size()) == ours) {
    replies_.graphics = text.substr(ours.size()) == "OK";
  } else {
    for (int i = 0; i < length_; ++i) note_foreign(reply_[i]);
  }
  start_over();
}

// A whole CSI sequence is in reply_: takes it if it is a reply to one of the queries.
void TerminalReplyParser::end_reply(char final_byte) {
  std::string_view text(reply_ + 2, static_cast<std::size_t>(length_ - 3));
  bool private_reply = !text.empty() && text[0] == '?';
  if (private_reply) text.remove_prefix(1);
  int numbers[parameter_limit];
  int count = 0;
  bool parsed = parse_parameters(text, numbers, parameter_limit, count);
  bool taken = false;
  if (parsed && private_reply && final_byte == 'c') {
    // Service class 62 and up (VT220 on): 4 among the attributes is sixel graphics. The
    // older VT100 form (1 first) numbers its options otherwise.
    replies_.attributes_seen = true;
    for (int i = 1; i < count && numbers[0] >= 62; ++i) {
      if (numbers[i] == 4) replies_.sixel = true;
    }
    taken = true;
  } else if (parsed && !private_reply && final_byte == 't' && count == 3 && numbers[0] == 4) {
    replies_.area_height = numbers[1];
    replies_.area_width = numbers[2];
    taken = true;
  } else if (parsed && !private_reply && final_byte == 't' && count == 3 && numbers[0] == 6) {
    replies_.cell_height = numbers[1];
    replies_.cell_width = numbers[2];
    taken = true;
  } else if (parsed && private_reply && final_byte == 'S' && count >= 2 && count <= 4 &&
             numbers[0] >= 1 && numbers[0] <= 3) {
    // CSI ? item ; status ; values S, items 1 to 3 (colour registers, sixel and ReGIS
    // sizes). Status 0 is success; otherwise the values mean nothing, and a terminal may
    // answer for another item than the one asked (mlterm: "? 1 ; 3 ; 0 S").
    if (numbers[0] == 2 && numbers[1] == 0 && count == 4) {
      replies_.largest_width = numbers[2];
      replies_.largest_height = numbers[3];
    }
    taken = true;
  }
  if (!taken) {
    for (int i = 0; i < length_; ++i) note_foreign(reply_[i]);
  }
  start_over();
}

TerminalReplies parse_terminal_replies(std::string_view bytes) {
  TerminalReplyParser parser;
  parser.feed(bytes.data(), bytes.size());
  return parser.replies();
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
                  TerminalReplies& replies) {
  replies = TerminalReplies{};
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
  TerminalReplyParser parser;
  std::int64_t deadline = monotonic_ms() + limit_ms;
  while (!parser.replies().attributes_seen) {
    std::int64_t left = deadline - monotonic_ms();
    if (left <= 0) break;
    pollfd in{input_fd, POLLIN, 0};
    int ready = poll(&in, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (in.revents & POLLIN) == 0) break;
    char byte;
    ssize_t count = read(input_fd, &byte, 1);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) break;
    parser.feed(&byte, 1);
  }
  give_back_keys(input_fd, parser.foreign());
  replies = parser.replies();
  return true;
}

}  // namespace quillmere::platform
