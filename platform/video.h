// The video memory of the 640x200 two-colour mode, as a display back-end scans it out.
//
// The program's thread writes it; a display back-end reads it at its own display rate from
// another thread, the way a monitor scans out the memory of a display adapter. Every byte
// is a relaxed atomic so that this sharing is no data race; on x86-64 a relaxed byte load
// or store is an ordinary mov, so the program pays nothing for it.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillmere::platform {

struct VideoMemory {
  static constexpr int width = 640;
  static constexpr int height = 200;
  static constexpr int bytes_per_row = width / 8;  // 8 pixels to a byte
  static constexpr int text_columns = 80;
  static constexpr int text_rows = 25;
  static constexpr int cell_size = 8;  // a text cell is 8x8 pixels, one byte wide

  // Pixel x of row y is bit 7 - (x mod 8) of pixels[y * bytes_per_row + x / 8]:
  // the leftmost pixel in the highest bit. A set bit is colour 1.
  std::atomic<std::uint8_t> pixels[height * bytes_per_row];

  // The byte whose glyph was last drawn into each cell, row-major from cell (1,1).
  // A back-end shows the cell as that character while the cell's pixels are exactly
  // the glyph; otherwise it shows the cell's pixels.
  std::atomic<std::uint8_t> cell_bytes[text_rows * text_columns];

  std::uint8_t pixel_byte(int index) const { return pixels[index].load(std::memory_order_relaxed); }
  void set_pixel_byte(int index, std::uint8_t value) {
    pixels[index].store(value, std::memory_order_relaxed);
  }
};

}  // namespace quillmere::platform
