// Text for people: the bytes of a name or a value as they are, a control byte as \xNN, so
// that a message on a terminal cannot carry a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace quillmere::platform {

inline std::string shown_text(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace quillmere::platform
