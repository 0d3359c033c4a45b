// A screen like the benchmark's for the picture benchmarks: text lines in every row, the
// frame around them, with `seed` choosing the glyphs.
#pragma once

#include <cstdint>

#include "platform/terminal/picture_snapshot.h"

namespace quillmere::perf {

inline platform::PixelSnapshot busy_pixels(std::uint32_t seed = 12345) {
  platform::PixelSnapshot p{};
  std::uint32_t state = seed;
  for (int y = 0; y < 200; ++y) {
    for (int byte = 0; byte < 80; ++byte) {
      state = state * 1103515245 + 12345;
      bool text = (y % 8) != 7 && byte < 76;
      p.bytes[y * 80 + byte] = text ? static_cast<std::uint8_t>(state >> 16) & 0x66 : 0;
    }
  }
  return p;
}

}  // namespace quillmere::perf
