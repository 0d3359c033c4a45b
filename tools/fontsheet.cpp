// quillmere-fontsheet: the display's 8x8 font as ASCII art, for a person to look at.
//
// Writes the glyphs eight to a band, each under a label with its byte in hex and the
// character it shows, '#' a set pixel and '.' a clear one:
//
//   41 A     42 B     43 C     ...
//   ..##.... #####... .####... ...
//
// Without arguments, all 256 glyphs from byte 0x00; with arguments (byte values in decimal
// or 0x hex, 0 to 255), only those, in that order. Status 2 for a bad argument or when the
// output cannot be written.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/font.h"

namespace {

constexpr int glyphs_per_band = 8;

// Appends the UTF-8 bytes of `cp`, a character of the font (never a surrogate).
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One band: the labels, then the 8 pixel rows of each glyph side by side, then a blank line.
std::string band_text(const std::vector<int>& bytes) {
  using quillmere::platform::font_codepoints;
  using quillmere::platform::font_glyphs;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
    out += hex;
    append_utf8(out, font_codepoints[bytes[i]]);
    if (i + 1 < bytes.size()) out += "     ";  // the label is 4 columns; a glyph 8 and a gap
  }
  out += '\n';
  for (int y = 0; y < 8; ++y) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::uint8_t row = font_glyphs[bytes[i]][y];
      for (int x = 0; x < 8; ++x) out += (row & (0x80 >> x)) ? '#' : '.';
      if (i + 1 < bytes.size()) out += ' ';
    }
    out += '\n';
  }
  out += '\n';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> bytes;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(argv[i], &end, 0);
    if (end == argv[i] || *end != '\0' || errno != 0 || value < 0 || value > 255) {
      std::fprintf(stderr, "quillmere-fontsheet: not a byte value (0 to 255): %s\n", argv[i]);
      std::fprintf(stderr, "usage: quillmere-fontsheet [byte ...]\n");
      return 2;
    }
    bytes.push_back(static_cast<int>(value));
  }
  if (bytes.empty()) {
    for (int b = 0; b < 256; ++b) bytes.push_back(b);
  }

  for (std::size_t first = 0; first < bytes.size(); first += glyphs_per_band) {
    std::size_t last = std::min(bytes.size(), first + glyphs_per_band);
    std::string text = band_text(std::vector<int>(bytes.begin() + first, bytes.begin() + last));
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}
