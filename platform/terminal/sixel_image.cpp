#include "platform/terminal/sixel_image.h"

#include <cstdio>

namespace quillmere::platform {
namespace {

constexpr char sixel_zero = '?';  // a sixel character is 63 + its 6 bits, top row lowest
constexpr int shortest_repeat = 4;  // "!4x" is no longer than "xxxx"
constexpr int widest_image = widest_sixel_image;  // the layout's bound

void append_number(std::string& out, int value) {
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%d", value);
  out.append(digits, static_cast<std::size_t>(length));
}

// Appends `count` copies of `character`, as a repeat when that is shorter.
void append_run(std::string& out, char character, int count) {
  if (count >= shortest_repeat) {
    out += '!';
    append_number(out, count);
    out += character;
  } else {
    out.append(static_cast<std::size_t>(count), character);
  }
}

// Appends one colour's pass over a band: its sixel characters, run-length coded, with the
// trailing run of empty sixels left out (it paints nothing). False when it paints nothing.
bool append_colour_pass(std::string& out, const std::uint8_t* bits, int width) {
  int end = width;
  while (end > 0 && bits[end - 1] == 0) --end;
  if (end == 0) return false;
  for (int x = 0; x < end;) {
    int run = 1;
    while (x + run < end && bits[x + run] == bits[x]) ++run;
    append_run(out, static_cast<char>(sixel_zero + bits[x]), run);
    x += run;
  }
  return true;
}

// The source column shown at each image column, -1 where the image is margin.
void map_columns(const PictureLayout& layout, int width, int* source_column) {
  int image_left = layout.first_column * layout.cell_width;
  for (int x = 0; x < width; ++x) {
    int picture_x = image_left + x - layout.left;
    bool inside = picture_x >= 0 && picture_x < layout.width();
    source_column[x] = inside ? picture_x / layout.scale_x : -1;
  }
}

// The colour bits of one band: white[x] and black[x] hold the band's 6 pixel rows at image
// column x, top row in bit 0. `image_top` and `image_bottom` are the image's first and
// past-the-last pixel rows in the text area, `band_top` the band's first.
void band_bits(const PixelSnapshot& pixels, const PictureLayout& layout, const int* source_column,
               int width, int band_top, int image_bottom, std::uint8_t* white,
               std::uint8_t* black) {
  int source_row[sixel_band_rows];
  std::uint8_t painted = 0;  // the band's rows within the image
  for (int i = 0; i < sixel_band_rows; ++i) {
    int y = band_top + i;
    int picture_y = y - layout.top;
    bool inside = picture_y >= 0 && picture_y < layout.height();
    source_row[i] = inside ? picture_y / layout.scale_y : -1;
    if (y < image_bottom) painted |= static_cast<std::uint8_t>(1 << i);
  }
  for (int x = 0; x < width; ++x) {
    std::uint8_t bits = 0;
    if (source_column[x] >= 0) {
      for (int i = 0; i < sixel_band_rows; ++i) {
        if (source_row[i] >= 0 && pixels.pixel(source_column[x], source_row[i])) {
          bits |= static_cast<std::uint8_t>(1 << i);
        }
      }
    }
    white[x] = bits & painted;
    black[x] = static_cast<std::uint8_t>(~bits) & painted;
  }
}

}  // namespace

void append_sixel_rows(std::string& out, const PixelSnapshot& pixels, const PictureLayout& layout,
                       int first_row, int rows) {
  int width = layout.columns * layout.cell_width;
  if (rows <= 0 || width > widest_image) return;
  int height = rows * layout.cell_height;
  int image_top = first_row * layout.cell_height;
  int image_bottom = image_top + height;

  out += "\x1b[";
  append_number(out, first_row + 1);
  out += ';';
  append_number(out, layout.first_column + 1);
  out += "H\x1bP0;1;0q\"1;1;";
  append_number(out, width);
  out += ';';
  append_number(out, height);
  out += "#0;2;0;0;0#1;2;100;100;100";

  static thread_local int source_column[widest_image];
  static thread_local std::uint8_t white[widest_image];
  static thread_local std::uint8_t black[widest_image];
  map_columns(layout, width, source_column);
  for (int band_top = image_top; band_top < image_bottom; band_top += sixel_band_rows) {
    band_bits(pixels, layout, source_column, width, band_top, image_bottom, white, black);
    std::size_t white_start = out.size();
    out += "#1";
    if (append_colour_pass(out, white, width)) {
      out += '$';
    } else {
      out.resize(white_start);
    }
    out += "#0";
    append_colour_pass(out, black, width);
    if (band_top + sixel_band_rows < image_bottom) out += '-';
  }
  out += "\x1b\\";
}

}  // namespace quillmere::platform

namespace quillmere::platform {

void append_picture_changes(std::string& out, const PixelSnapshot& now, ShownPicture& shown,
                            const PictureLayout& layout) {
  int end_row = layout.first_row + layout.rows;
  for (int row = layout.first_row; row < end_row;) {
    if (shown.known && !cell_row_changed(now, shown.pixels, layout, row)) {
      ++row;
      continue;
    }
    int run_end = row + 1;
    while (run_end < end_row &&
           (!shown.known || cell_row_changed(now, shown.pixels, layout, run_end))) {
      ++run_end;
    }
    append_sixel_rows(out, now, layout, row, run_end - row);
    row = run_end;
  }
  shown.pixels = now;
  shown.known = true;
}

}  // namespace quillmere::platform
