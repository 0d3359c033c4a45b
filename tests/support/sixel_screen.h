// A terminal's pixels as far as sixel images paint them: what a test terminal shows after
// the bytes it was sent. It knows cursor positioning (CSI row ; column H), the cell size,
// and sixel images (DCS P1 ; P2 ; P3 q ... ST) with raster attributes, colour registers
// given in RGB percent, colour selection, repeats, carriage returns and band ends. A pixel
// never painted is `unpainted`. Anything else it is sent it ignores; a malformed image
// marks `faults`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::test {

class SixelScreen {
 public:
  static constexpr int unpainted = -1;

  SixelScreen(int width, int height, int cell_width, int cell_height)
      : width_(width), height_(height), cell_width_(cell_width), cell_height_(cell_height),
        pixels_(static_cast<std::size_t>(width * height), unpainted) {}

  // The colour register's RGB percentages last painted at (x, y) as 0xRRGGBB of 0-100
  // each, or unpainted.
  int pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
  int faults() const { return faults_; }
  int images() const { return images_; }

  void receive(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes.compare(i, 2, "\x1b[") == 0) {
        i = control_sequence(bytes, i + 2);
      } else if (bytes.compare(i, 2, "\x1bP") == 0) {
        i = sixel_image(bytes, i + 2);
      } else {
        ++i;
      }
    }
  }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Reads numbers separated by ';' from position i; returns the position after them.
  static std::size_t numbers(std::string_view b, std::size_t i, std::vector<int>& out) {
    out.clear();
    for (;;) {
      int value = 0;
      bool any = false;
      while (i < b.size() && digit(b[i])) {
        value = value * 10 + (b[i++] - '0');
        any = true;
      }
      out.push_back(any ? value : 0);
      if (i < b.size() && b[i] == ';') {
        ++i;
        continue;
      }
      return i;
    }
  }

  std::size_t control_sequence(std::string_view b, std::size_t i) {
    std::size_t start = i;
    while (i < b.size() && (digit(b[i]) || b[i] == ';' || b[i] == '?')) ++i;
    if (i < b.size() && b[i] == 'H') {
      std::vector<int> n;
      numbers(b, start, n);
      cursor_row_ = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
      cursor_column_ = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
    }
    return i + 1;
  }

  void paint(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
      ++faults_;  // off the screen
      return;
    }
    pixels_[static_cast<std::size_t>(y * width_ + x)] = colour;
  }

  std::size_t sixel_image(std::string_view b, std::size_t i) {
    std::vector<int> n;
    i = numbers(b, i, n);
    if (i >= b.size() || b[i] != 'q' || n.size() < 2 || n[1] != 1) {
      ++faults_;  // only images whose unpainted pixels stay are expected
      return i;
    }
    ++images_;
    ++i;
    int registers[256] = {};
    int colour = 0;
    int left = cursor_column_ * cell_width_;
    int x = left;
    int band_top = cursor_row_ * cell_height_;
    while (i < b.size()) {
      char c = b[i];
      if (c == '\x1b') return i + 2;  // ST
      if (c == '"') {
        i = numbers(b, i + 1, n);
      } else if (c == '#') {
        i = numbers(b, i + 1, n);
        if (n[0] < 0 || n[0] > 255) ++faults_;
        colour = n[0] & 255;
        if (n.size() == 5 && n[1] == 2) registers[colour] = n[2] << 16 | n[3] << 8 | n[4];
      } else if (c == '!') {
        i = numbers(b, i + 1, n);
        if (i >= b.size() || b[i] < '?' || b[i] > '~') {
          ++faults_;
          continue;
        }
        for (int k = 0; k < n[0]; ++k) paint_sixel(x++, band_top, b[i] - '?', registers[colour]);
        ++i;
      } else if (c == '$') {
        x = left;
        ++i;
      } else if (c == '-') {
        x = left;
        band_top += 6;
        ++i;
      } else if (c >= '?' && c <= '~') {
        paint_sixel(x++, band_top, c - '?', registers[colour]);
        ++i;
      } else {
        ++faults_;
        ++i;
      }
    }
    ++faults_;  // no string terminator
    return i;
  }

  void paint_sixel(int x, int band_top, int bits, int colour) {
    for (int k = 0; k < 6; ++k) {
      if (bits & (1 << k)) paint(x, band_top + k, colour);
    }
  }

  int width_, height_, cell_width_, cell_height_;
  std::vector<int> pixels_;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  int faults_ = 0;
  int images_ = 0;
};

// The register colours the picture paints, as SixelScreen reports them.
inline constexpr int sixel_white = 100 << 16 | 100 << 8 | 100;
inline constexpr int sixel_black = 0;

}  // namespace quillmere::test
