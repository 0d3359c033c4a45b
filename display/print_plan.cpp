#include "display/print_plan.h"

#include <cstring>

namespace quillmere {
namespace {

// Whether any of 8 bytes is below 32: subtracting 32 from each borrows into the top bit of
// a byte below 32 whose own top bit is clear. A borrow that runs on into the bytes above
// starts at a byte below 32, so it never reports one that is not there.
bool word_holds_byte_below_32(const char* from) {
  constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return ((word - 32 * every_byte) & ~word & (0x80 * every_byte)) != 0;
}

std::size_t drawn_prefix_one_by_one(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (is_control_byte(static_cast<std::uint8_t>(text[i]))) return i;
  }
  return text.size();
}

}  // namespace

// Eight bytes at a time while none is below 32 (the bytes of a text are mostly drawn), then
// byte by byte from the word that holds one.
std::size_t drawn_prefix_of_long_text(std::string_view text) {
  std::size_t i = 0;
  while (i + 8 <= text.size() && !word_holds_byte_below_32(text.data() + i)) i += 8;
  return drawn_prefix_one_by_one(text, i);
}

}  // namespace quillmere
