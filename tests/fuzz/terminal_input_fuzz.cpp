// Fuzz target: the filter that tells the terminal's replies from the keys typed.
//
// The first byte chooses how the rest is cut into pieces; the rest is what the terminal's
// input brings. Whatever it is, the filter must come to the same replies and keys however
// the bytes are cut, account for every byte as a key or a reply's, keep the keys in the
// order typed, keep every size within what a reply may say, and, once a pause has ended
// what was begun, still read a reply that follows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_query.h"

namespace {

using quillmere::platform::TerminalInput;
using quillmere::platform::TerminalReplies;
using quillmere::platform::TypeAhead;

void check(bool holds) {
  if (!holds) std::abort();
}

bool same(const TerminalReplies& a, const TerminalReplies& b) {
  return a.attributes_seen == b.attributes_seen && a.sixel == b.sixel &&
         a.area_width == b.area_width && a.area_height == b.area_height &&
         a.largest_width == b.largest_width && a.largest_height == b.largest_height;
}

bool within_reply_sizes(const TerminalReplies& r) {
  for (int size : {r.area_width, r.area_height, r.largest_width, r.largest_height}) {
    if (size < 0 || size > 99999) return false;
  }
  return true;
}

// Whether `part` is `whole` with some bytes left out, the rest in their order.
bool is_subsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char byte : whole) {
    if (at < part.size() && part[at] == byte) ++at;
  }
  return at == part.size();
}

struct Run {
  TerminalInput input;
  TypeAhead keys;
};

void filter(std::string_view bytes, std::size_t piece, Run& run) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::string_view part = bytes.substr(at, piece);
    run.input.feed(part.data(), part.size(), run.keys);
  }
  run.input.end_pending(run.keys);
}

Run whole_run;
Run cut_run;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = data[0] % 17 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  whole_run = Run{};
  cut_run = Run{};
  filter(bytes, bytes.size() + 1, whole_run);
  filter(bytes, piece, cut_run);

  check(same(whole_run.input.replies(), cut_run.input.replies()));
  check(whole_run.keys.held() == cut_run.keys.held());
  check(whole_run.keys.typed == cut_run.keys.typed);
  check(whole_run.input.reply_bytes() == cut_run.input.reply_bytes());
  check(whole_run.keys.typed + whole_run.input.reply_bytes() == static_cast<long>(bytes.size()));
  check(whole_run.keys.held().size() ==
        std::min<std::size_t>(static_cast<std::size_t>(whole_run.keys.typed), TypeAhead::capacity));
  check(is_subsequence(whole_run.keys.held(), bytes));
  check(within_reply_sizes(whole_run.input.replies()));
  check(!whole_run.input.pending());

  // After the pause, a reply is read whatever came before it, and adds no key.
  long typed = whole_run.keys.typed;
  std::string_view reply = "\x1b[?62;4c";
  whole_run.input.feed(reply.data(), reply.size(), whole_run.keys);
  check(whole_run.input.replies().attributes_seen && whole_run.input.replies().sixel);
  check(whole_run.keys.typed == typed);
  return 0;
}
