/*
 * Turns a one-bit picture snapshot into terminal escape sequences that draw it as PNG images, one
 * per band of cell rows. Data runs from the choice of changed bands, through scaling and padding
 * to whole cells, deflating and base64, to chunked sequences appended to the caller's string. What
 * the terminal is believed to show lives in the caller's ShownPicture; the scratch buffers here
 * are per thread, refilled on each use and kept only to reuse their memory.
 */
#include "platform/terminal/kitty_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillmere::platform {
namespace {

void append_number(std::string& out, std::uint32_t value) {
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%u", value);
  out.append(digits, static_cast<std::size_t>(length));
}

void append_big_endian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xFF);
}

// A PNG chunk: length, type, data, and the CRC of type and data.
void append_png_chunk(std::string& out, const char* type, const unsigned char* data,
                      std::size_t size) {
  // The length counts the data alone, while the CRC below also covers the four type bytes, hence
  // its size + 4.
  append_big_endian(out, static_cast<std::uint32_t>(size));
  // An offset rather than a pointer, because the appends that follow may move the string's
  // storage.
  std::size_t type_start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + type_start),
                    static_cast<uInt>(size + 4));
  append_big_endian(out, static_cast<std::uint32_t>(crc));
}

// One source row of 640 pixels widened to 640 scale_x, each pixel repeated scale_x times,
// leftmost pixel in the highest bit, as PNG packs 1-bit pixels.
void widen_row(const std::uint8_t* source, int scale_x, unsigned char* out) {
  if (scale_x == 1) {
    std::memcpy(out, source, VideoMemory::bytes_per_row);
    return;
  }
  int width = VideoMemory::width * scale_x;
  // The loop only sets white bits, so the black ones must be cleared first. At scale_x 3, source
  // pixel 1 fills x 3 to 5: bits 0x10, 0x08 and 0x04 of byte 0.
  std::memset(out, 0, static_cast<std::size_t>(width / 8));
  int x = 0;
  for (int source_x = 0; source_x < VideoMemory::width; ++source_x) {
    bool white = (source[source_x / 8] >> (7 - source_x % 8)) & 1;
    for (int i = 0; i < scale_x; ++i, ++x) {
      if (white) out[x / 8] |= static_cast<unsigned char>(0x80 >> x % 8);
    }
  }
}

// ORs the `size` bytes of `bits` into `out` from bit `offset` on (leftmost bit highest).
void place_bits(const unsigned char* bits, int size, int offset, unsigned char* out) {
  // With offset 11, `out` moves on one byte and shift is 3: each source byte puts its upper five
  // bits in one byte and its lower three at the top of the next.
  out += offset / 8;
  int shift = offset % 8;
  if (shift == 0) {
    std::memcpy(out, bits, static_cast<std::size_t>(size));
    return;
  }
  for (int i = 0; i < size; ++i) {
    out[i] |= static_cast<unsigned char>(bits[i] >> shift);
    // Touches out[size], one byte beyond the source length, so an unaligned row must have room for
    // it.
    out[i + 1] |= static_cast<unsigned char>(bits[i] << (8 - shift));
  }
}

constexpr char base64_digits[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void append_base64(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to unsigned keep bytes of 0x80 and above from being sign-extended over the rest of
    // the group.
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                          static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                          static_cast<std::uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += base64_digits[group >> shift & 63];
  }
  std::size_t left = bytes.size() - i;
  if (left == 0) return;
  // One or two bytes remain, padded with zero bits and '='. A lone 0xFF gives digits 63 and 48, so
  // "/w==".
  std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
  if (left == 2) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
  out += base64_digits[group >> 18 & 63];
  out += base64_digits[group >> 12 & 63];
  out += left == 2 ? base64_digits[group >> 6 & 63] : '=';
  out += '=';
}

}  // namespace

std::string kitty_cells_png(const PixelSnapshot& pixels, const PictureLayout& layout, int first_row,
                            int rows) {
  int width = layout.columns * layout.cell_width;
  int height = rows * layout.cell_height;
  std::size_t row_bytes = static_cast<std::size_t>((width + 7) / 8) + 1;  // the filter byte first
  // Less than one cell, since first_column is left / cell_width: left 45 with cells 10 wide gives
  // column 4 and offset 5.
  int offset = layout.left - layout.first_column * layout.cell_width;  // the left margin
  static thread_local std::vector<unsigned char> raw;
  static thread_local std::vector<unsigned char> deflated;
  static thread_local std::vector<unsigned char> widened;
  // The clearing matters on every call: margins are never written, and place_bits ORs into what is
  // there.
  raw.assign(row_bytes * static_cast<std::size_t>(height), 0);  // filter 0 (none), all black
  widened.resize(static_cast<std::size_t>(layout.width() / 8) + 1);
  int last_source_y = -1;
  for (int i = 0; i < height; ++i) {
    // Negative in the margin above the picture: with first_row 2, cell_height 20 and top 45, i = 0
    // gives -5 and the picture starts at i = 5.
    int picture_y = first_row * layout.cell_height + i - layout.top;
    if (picture_y < 0 || picture_y >= layout.height()) continue;  // a black margin row
    unsigned char* out = &raw[row_bytes * i + 1];
    int source_y = picture_y / layout.scale_y;
    // Never true for the band's first picture row, as last_source_y starts at -1, so there is a
    // finished row above to copy. At scale_y 5, one row is widened and up to four are copied.
    if (source_y == last_source_y) {  // the row above, again
      std::memcpy(out, out - row_bytes, row_bytes - 1);
      continue;
    }
    last_source_y = source_y;
    widen_row(pixels.row(source_y), layout.scale_x, widened.data());
    place_bits(widened.data(), layout.width() / 8, offset, out);
  }
  // Goes in as the buffer's capacity and comes back as the bytes written, so the IDAT chunk takes
  // its size from here and not from the vector.
  uLongf deflated_size = compressBound(static_cast<uLong>(raw.size()));
  deflated.resize(deflated_size);
  if (compress2(deflated.data(), &deflated_size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_SPEED) != Z_OK) {
    return {};  // no memory for the deflate state
  }

  std::string png = "\x89PNG\r\n\x1a\n";
  unsigned char header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
    header[4 + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 1;  // bit depth; colour type 0 (grey), deflate, no filter choice, no interlace
  append_png_chunk(png, "IHDR", header, sizeof header);
  append_png_chunk(png, "IDAT", deflated.data(), deflated_size);
  append_png_chunk(png, "IEND", nullptr, 0);
  return png;
}

bool append_kitty_rows(std::string& out, const PixelSnapshot& pixels, const PictureLayout& layout,
                       int first_row, int rows, std::uint32_t id) {
  if (rows <= 0) return true;
  std::string png = kitty_cells_png(pixels, layout, first_row, rows);
  // Checked before `out` is touched, so a failure leaves no half-written sequence behind.
  if (png.empty()) return false;
  static thread_local std::string payload;
  payload.clear();
  append_base64(payload, png);

  // Cursor positions count from 1, the layout's cells from 0.
  out += "\x1b[";
  append_number(out, static_cast<std::uint32_t>(first_row + 1));
  out += ';';
  append_number(out, static_cast<std::uint32_t>(layout.first_column + 1));
  // Transmit and show (a=T) a PNG (f=100). The id comes last so that ",m=1" can follow it
  // directly.
  out += "H\x1b_Ga=T,f=100,q=2,C=1,i=";
  append_number(out, id);
  // The payload in chunks: every one but the last says more follows (m=1); the ones after
  // the first carry nothing else.
  std::string_view rest = payload;
  bool first = true;
  do {
    // A payload of 10000 bytes goes as 4096, 4096 and 1808, marked m=1, m=1 and m=0; one that fits
    // a single chunk carries no m at all.
    std::string_view chunk = rest.substr(0, kitty_chunk_bytes);
    rest.remove_prefix(chunk.size());
    if (!first) out += "\x1b_G";
    if (!rest.empty()) {
      out += first ? ",m=1" : "m=1";
    } else if (!first) {
      out += "m=0";
    }
    out += ';';
    out += chunk;
    out += "\x1b\\";
    first = false;
  } while (!rest.empty());
  return true;
}

void append_kitty_changes(std::string& out, const PixelSnapshot& now, ShownPicture& shown,
                          const PictureLayout& layout, int band_rows) {
  int end_row = layout.first_row + layout.rows;
  std::uint32_t id = kitty_first_image_id;
  bool sent_all = true;
  // The id advances for skipped bands too, which ties it to the position: 25 rows from row 2 in
  // bands of 10 start at 2, 12 and 22 with ids 1000 to 1002, the last five rows high. band_rows
  // must be positive for the loop to end, and must stay the same while `shown` is known.
  for (int row = layout.first_row; row < end_row; row += band_rows, ++id) {
    int rows = std::min(band_rows, end_row - row);
    bool changed = !shown.known;
    for (int i = 0; i < rows && !changed; ++i) {
      changed = cell_row_changed(now, shown.pixels, layout, row + i);
    }
    // A failed band does not stop the later ones from being sent.
    if (changed && !append_kitty_rows(out, now, layout, row, rows, id)) sent_all = false;
  }
  shown.pixels = now;
  shown.known = sent_all;  // an image not made is made again with the next frame
}

}  // namespace quillmere::platform
