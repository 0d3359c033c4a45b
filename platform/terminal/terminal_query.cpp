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

// The numbers of a reply's parameters, "?" prefix and final byte left out. False for an
// empty or overlong number or too many of them.
bool parse_parameters(std::string_view text, int* numbers, int limit, int& count) {
  count = 0;
  std::size_t i = 0;
  for (;;) {
    if (count == limit) return false;
    int value = 0;
    std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) {
      value = value * 10 + (text[i] - '0');
      if (value > number_limit) return false;
      ++i;
    }
    if (i == start) return false;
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

void TerminalReplyParser::take_byte(char byte) {
  // A byte that cannot continue the reply begun: what was begun was no reply (a key's
  // escape sequence, say), and this byte may begin one.
  auto give_up = [this, byte] {
    for (int i = 0; i < length_; ++i) note_foreign(reply_[i]);
    start_over();
    if (byte == escape) {
      reply_[length_++] = byte;
    } else {
      note_foreign(byte);
    }
  };
  if (length_ == 0) {
    if (byte == escape) {
      reply_[length_++] = byte;
    } else {
      note_foreign(byte);
    }
  } else if (length_ == 1) {
    if (byte == '[') {
      reply_[length_++] = byte;
    } else {
      give_up();
    }
  } else if (byte == 't' || byte == 'S' || byte == 'c') {
    reply_[length_++] = byte;
    end_reply(byte);
  } else if ((is_digit(byte) || byte == ';' || (byte == '?' && length_ == 2)) &&
             length_ < reply_limit - 1) {
    reply_[length_++] = byte;
  } else {
    give_up();
  }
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
  } else if (parsed && private_reply && final_byte == 'S' && count == 4 && numbers[0] == 2) {
    if (numbers[1] == 0) {  // 0: success; otherwise the sizes mean nothing
      replies_.largest_width = numbers[2];
      replies_.largest_height = numbers[3];
    }
    taken = true;
  } else if (parsed && private_reply && final_byte == 'S' && count == 2 && numbers[0] == 2) {
    taken = true;  // an error status alone: the query is not understood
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

bool ask_terminal(int output_fd, int input_fd, int limit_ms, TerminalReplies& replies) {
  replies = TerminalReplies{};
  int waiting = 0;
  if (ioctl(input_fd, FIONREAD, &waiting) != 0 || waiting > 0) return false;
  if (!write_all(output_fd, terminal_queries.data(), terminal_queries.size())) return false;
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
