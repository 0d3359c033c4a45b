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
// --help shows the usage, --version the version. Status 1 when the output or the picture
// cannot be written (with the reason), 2 for a usage mistake.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/font.h"
#include "platform/png_file.h"
#include "platform/process.h"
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

int write_sheet_png(const std::string& path) {
  auto video = std::make_unique<quillmere::platform::VideoMemory>();
  draw_sheet(*video);
  std::string error;
  if (!quillmere::platform::write_png(*video, path.c_str(), -1, error)) {
    std::fprintf(stderr, "quillmere-fontsheet: %s\n", error.c_str());  // it names the path
    return quillmere::platform::status_failure;
  }
  return quillmere::platform::status_success;
}

constexpr std::string_view usage =
    "usage: quillmere-fontsheet [BYTE ...]\n"
    "       quillmere-fontsheet --png FILE\n"
    "       quillmere-fontsheet --version | --help\n";

constexpr std::string_view about =
    "Shows the 8x8 font as ASCII art: all 256 glyphs, or those of the bytes given\n"
    "(0 to 255, in decimal or in hex after 0x), in their order. Or writes all of it\n"
    "as a 640x200 PNG picture.\n";

constexpr quillmere::platform::Option options[] = {
    {"png", 0, "FILE", "write the picture to FILE"},
};

// A usage mistake: what was wrong, then the usage, on standard error.
int usage_error(const std::string& problem) {
  std::fputs(quillmere::platform::usage_mistake_text("quillmere-fontsheet", problem, usage).c_str(),
             stderr);
  return quillmere::platform::status_usage;
}

// Writes `text` to standard output; a failure is told with its reason.
bool write_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
  std::fprintf(stderr, "quillmere-fontsheet: cannot write standard output: %s\n",
               std::strerror(errno));
  return false;
}

int finish_output() {
  if (std::fflush(stdout) == 0) return quillmere::platform::status_success;
  std::fprintf(stderr, "quillmere-fontsheet: cannot write standard output: %s\n",
               std::strerror(errno));
  return quillmere::platform::status_failure;
}

int write_and_finish(std::string_view text) {
  return write_out(text) ? finish_output() : quillmere::platform::status_failure;
}

// A byte value as written: decimal digits ("65", "010" is ten), or 0x and hex digits
// ("0x41"); nothing for anything else or a value above 255.
std::optional<int> byte_value(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'                ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > 255) return std::nullopt;
  }
  return value;
}

int show_glyphs(const std::vector<std::string>& operands) {
  std::vector<int> bytes;
  for (const std::string& operand : operands) {
    const std::optional<int> value = byte_value(operand);
    if (!value) return usage_error("not a byte value (0 to 255, or 0x00 to 0xFF): " + operand);
    bytes.push_back(*value);
  }
  if (bytes.empty()) {
    for (int b = 0; b < 256; ++b) bytes.push_back(b);
  }
  for (std::size_t first = 0; first < bytes.size(); first += glyphs_per_band) {
    std::size_t last = std::min(bytes.size(), first + glyphs_per_band);
    std::string text = band_text(std::vector<int>(bytes.begin() + first, bytes.begin() + last));
    if (!write_out(text)) return quillmere::platform::status_failure;
  }
  return finish_output();
}

}  // namespace

int main(int argc, char** argv) {
  namespace platform = quillmere::platform;
  const platform::CommandLine line = platform::parse_command_line(options, argc, argv);
  if (!line.mistake.empty()) return usage_error(line.mistake);
  if (line.request == platform::CommandLine::Request::help) {
    return write_and_finish(std::string(usage) + "\n" + std::string(about) + "\n" +
                            platform::options_help(options) + "\n" +
                            std::string(platform::exit_statuses_help));
  }
  if (line.request == platform::CommandLine::Request::version) {
    return write_and_finish(quillmere::version_text("quillmere-fontsheet"));
  }
  if (const std::string* path = line.value_of("png")) {
    if (!line.operands.empty()) {
      return usage_error("--png writes the whole font: no byte values with it ('" +
                         line.operands.front() + "')");
    }
    return write_sheet_png(*path);
  }
  return show_glyphs(line.operands);
}
