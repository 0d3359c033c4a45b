// quillmere-fontsheet: the display's 8x8 font as ASCII art, for a person to look at.
//
// Writes the glyphs eight to a band, each under a label with its byte in hex and the
// character it shows, '#' a set pixel and '.' a clear one:
//
//   41 A     42 B     43 C     ...
//   ..##.... #####... .####... ...
//
// Without arguments, all 256 glyphs from byte 0x00; with arguments (byte values in decimal
// or 0x hex, 0 to 255), only those, in that order.
//
// With --png FILE, instead writes all 256 glyphs as a 640x200 picture of the screen: a grid
// of 32 columns by 8 rows, byte b in column b mod 32 and row b / 32, each glyph inside a
// dotted frame that stands one clear pixel off its 8x8 cell, so that a glyph reaching its
// cell's edge can be seen.
//
// --help shows the usage, --version the version. Status 2 for a bad argument or when the output
// cannot be written.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "platform/png_file.h"
#include "platform/video.h"
#include "runtime/build_info.h"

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

// The picture's grid: 32 x 20 = 640 pixels across, 8 x 25 = 200 down; the glyph's cell lies
// at (cell_left, cell_top) within its grid place, its frame two pixels further out.
constexpr int places_across = 32;
constexpr int place_width = quillmere::platform::VideoMemory::width / places_across;
constexpr int place_height = quillmere::platform::VideoMemory::height / (256 / places_across);
constexpr int cell_left = (place_width - 8) / 2;
constexpr int cell_top = (place_height - 8) / 2;
static_assert(place_width >= 8 + 4 && place_height >= 8 + 4, "room for the cell and its frame");

void set_pixel(quillmere::platform::VideoMemory& video, int x, int y) {
  using quillmere::platform::VideoMemory;
  int index = y * VideoMemory::bytes_per_row + x / 8;
  video.set_pixel_byte(index,
                       static_cast<std::uint8_t>(video.pixel_byte(index) | (0x80 >> (x % 8))));
}

void draw_sheet(quillmere::platform::VideoMemory& video) {
  using quillmere::platform::font_glyphs;
  for (int b = 0; b < 256; ++b) {
    int left = (b % places_across) * place_width + cell_left;
    int top = (b / places_across) * place_height + cell_top;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (font_glyphs[b][y] & (0x80 >> x)) set_pixel(video, left + x, top + y);
      }
    }
    // The frame: every other pixel of the square from -2 to 9 around the cell.
    for (int i = -2; i <= 9; i += 2) {
      set_pixel(video, left + i, top - 2);
      set_pixel(video, left + i, top + 9);
      set_pixel(video, left - 2, top + i);
      set_pixel(video, left + 9, top + i);
    }
  }
}

int write_sheet_png(const char* path) {
  auto video = std::make_unique<quillmere::platform::VideoMemory>();
  draw_sheet(*video);
  std::string error;
  if (!quillmere::platform::write_png(*video, path, -1, error)) {
    std::fprintf(stderr, "quillmere-fontsheet: %s: %s\n", path, error.c_str());
    return 2;
  }
  return 0;
}

constexpr const char* usage =
    "usage: quillmere-fontsheet [byte ...]\n"
    "       quillmere-fontsheet --png FILE\n"
    "       quillmere-fontsheet --version | --help\n"
    "Shows the 8x8 font as ASCII art (all 256 glyphs, or the bytes given, 0 to 255 or 0x hex),\n"
    "or writes all of it as a 640x200 PNG picture.\n"
    "  --png FILE  write the picture to FILE\n"
    "  --version   say the version and what this build holds\n"
    "  --help      show this text\n";

// A usage mistake: what was wrong, then the usage, on standard error; status 2.
int usage_error(const std::string& problem) {
  std::fprintf(stderr, "quillmere-fontsheet: %s\n%s", problem.c_str(), usage);
  return 2;
}

int write_to_stdout(const std::string& text) {
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return written && std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view first = argc >= 2 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) return write_to_stdout(usage);
  if (argc == 2 && first == "--version") {
    return write_to_stdout(quillmere::version_text("quillmere-fontsheet"));
  }
  if (first == "--png") {
    if (argc == 2) return usage_error("--png needs a FILE");
    if (argc > 3) return usage_error("--png takes one FILE and nothing else");
    return write_sheet_png(argv[2]);
  }

  std::vector<int> bytes;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(argv[i], &end, 0);
    std::string_view argument = argv[i];
    if (argument.starts_with("--") || argument == "-h") {
      bool known = argument == "--help" || argument == "-h" || argument == "--version" ||
                   argument == "--png";
      return usage_error(known ? std::string(argument) + " goes alone, not among byte values"
                               : "unknown option '" + std::string(argument) + "'");
    }
    if (end == argv[i] || *end != '\0' || errno != 0 || value < 0 || value > 255) {
      return usage_error("not a byte value (0 to 255): " + std::string(argv[i]));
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
