#include "platform/terminal/terminal_cells.h"

#include <bit>

#include "platform/font.h"

namespace quillmere::platform {
namespace {

constexpr int cell_size = VideoMemory::cell_size;

// A cell's pixels as one 64-bit word: pixel row y in byte 7 - y (the top row in the high
// byte), so that pixel (x, y) is bit 63 - 8y - x, as in the video memory's bytes.
std::uint64_t pack_cell(const CellRows& rows) {
  std::uint64_t bits = 0;
  for (int y = 0; y < cell_size; ++y) bits = (bits << 8) | rows[y];
  return bits;
}

constexpr std::uint64_t every_row = 0x0101010101010101ULL;  // bit 0 of every row byte

// The pixels x0..x1, y0..y1 of a cell, bounds included.
constexpr std::uint64_t rectangle(int x0, int y0, int x1, int y1) {
  std::uint64_t row_byte = (0xFFu >> x0) & (0xFFu << (7 - x1)) & 0xFFu;
  std::uint64_t bits = 0;
  for (int y = y0; y <= y1; ++y) bits |= row_byte << (56 - 8 * y);
  return bits;
}

constexpr std::uint64_t pixel_row(int y) {
  return 0xFFULL << (56 - 8 * y);
}
constexpr std::uint64_t pixel_column(int x) {
  return (0x80ULL >> x) * every_row;
}

constexpr std::uint64_t upper_left = rectangle(0, 0, 3, 3);
constexpr std::uint64_t upper_right = rectangle(4, 0, 7, 3);
constexpr std::uint64_t lower_left = rectangle(0, 4, 3, 7);
constexpr std::uint64_t lower_right = rectangle(4, 4, 7, 7);

struct BlockCandidate {
  char32_t character;
  std::uint64_t pixels;
};

// The block elements a cell of no glyph and no thin line is matched against, each with the
// pixels it covers in an 8x8 cell. Order matters only on a tie: blank and full first, then
// halves, quadrants and eighths.
// clang-format off
constexpr BlockCandidate block_candidates[] = {
    {U' ', 0},
    {U'█', rectangle(0, 0, 7, 7)},
    {U'▀', rectangle(0, 0, 7, 3)},
    {U'▄', rectangle(0, 4, 7, 7)},
    {U'▌', rectangle(0, 0, 3, 7)},
    {U'▐', rectangle(4, 0, 7, 7)},
    {U'▘', upper_left},
    {U'▝', upper_right},
    {U'▖', lower_left},
    {U'▗', lower_right},
    {U'▚', upper_left | lower_right},
    {U'▞', upper_right | lower_left},
    {U'▛', upper_left | upper_right | lower_left},
    {U'▜', upper_left | upper_right | lower_right},
    {U'▙', upper_left | lower_left | lower_right},
    {U'▟', upper_right | lower_left | lower_right},
    {U'▁', rectangle(0, 7, 7, 7)},  // lower eighths
    {U'▂', rectangle(0, 6, 7, 7)},
    {U'▃', rectangle(0, 5, 7, 7)},
    {U'▅', rectangle(0, 3, 7, 7)},
    {U'▆', rectangle(0, 2, 7, 7)},
    {U'▇', rectangle(0, 1, 7, 7)},
    {U'▔', rectangle(0, 0, 7, 0)},  // upper eighth
    {U'▏', rectangle(0, 0, 0, 7)},  // left eighths
    {U'▎', rectangle(0, 0, 1, 7)},
    {U'▍', rectangle(0, 0, 2, 7)},
    {U'▋', rectangle(0, 0, 4, 7)},
    {U'▊', rectangle(0, 0, 5, 7)},
    {U'▉', rectangle(0, 0, 6, 7)},
    {U'▕', rectangle(7, 0, 7, 7)},  // right eighth
};
// clang-format on

// Thin box-drawing characters by their arms: bit 0 left, bit 1 right, bit 2 up, bit 3 down.
constexpr int arm_left = 1;
constexpr int arm_right = 2;
constexpr int arm_up = 4;
constexpr int arm_down = 8;
// clang-format off
constexpr char32_t box_by_arms[16] = {
    0,     U'╴', U'╶', U'─',   // -, left, right, left+right
    U'╵', U'┘', U'└', U'┴',   // up, +left, +right, +both
    U'╷', U'┐', U'┌', U'┬',   // down, +left, +right, +both
    U'│', U'┤', U'├', U'┼',   // up+down, +left, +right, +both
};
// clang-format on

// The box-drawing character for pixels that all lie on one pixel row and/or one pixel
// column, or 0 when the pixels are not such a thin line.
char32_t thin_line_character(std::uint64_t bits) {
  // The row and the column holding the most pixels (the first of equals).
  int line_row = 0;
  int line_column = 0;
  int row_count = 0;
  int column_count = 0;
  for (int i = 0; i < cell_size; ++i) {
    int in_row = std::popcount(bits & pixel_row(i));
    int in_column = std::popcount(bits & pixel_column(i));
    if (in_row > row_count) row_count = in_row, line_row = i;
    if (in_column > column_count) column_count = in_column, line_column = i;
  }
  std::uint64_t row_bits = bits & pixel_row(line_row);
  std::uint64_t column_bits = bits & pixel_column(line_column);
  if ((bits & ~(row_bits | column_bits)) != 0) return 0;  // pixels off the cross
  bool horizontal = row_count >= 2;
  bool vertical = column_count >= 2;
  int arms = 0;
  if (horizontal && vertical) {
    // A corner, tee or cross: arms on either side of where the lines meet.
    if (line_column > 0 && (row_bits & rectangle(0, 0, line_column - 1, 7)) != 0) arms |= arm_left;
    if (line_column < 7 && (row_bits & rectangle(line_column + 1, 0, 7, 7)) != 0) arms |= arm_right;
    if (line_row > 0 && (column_bits & rectangle(0, 0, 7, line_row - 1)) != 0) arms |= arm_up;
    if (line_row < 7 && (column_bits & rectangle(0, line_row + 1, 7, 7)) != 0) arms |= arm_down;
  } else if (horizontal) {
    // A horizontal line alone: an arm for each half of the cell it reaches into.
    if ((row_bits & rectangle(0, 0, 3, 7)) != 0) arms |= arm_left;
    if ((row_bits & rectangle(4, 0, 7, 7)) != 0) arms |= arm_right;
  } else if (vertical) {
    if ((column_bits & rectangle(0, 0, 7, 3)) != 0) arms |= arm_up;
    if ((column_bits & rectangle(0, 4, 7, 7)) != 0) arms |= arm_down;
  }
  return box_by_arms[arms];
}

// The pixels within one pixel of the cell's falling (╲) and rising (╱) diagonal.
constexpr std::uint64_t near_diagonal(bool rising) {
  std::uint64_t bits = 0;
  for (int y = 0; y < cell_size; ++y) {
    int centre = rising ? 7 - y : y;
    for (int x = centre - 1; x <= centre + 1; ++x) {
      if (x >= 0 && x < cell_size) bits |= 1ULL << (63 - 8 * y - x);
    }
  }
  return bits;
}
constexpr std::uint64_t falling_diagonal = near_diagonal(false);
constexpr std::uint64_t rising_diagonal = near_diagonal(true);

// A thin diagonal line through the cell: ╲, ╱ or both crossing (╳), or 0. A line counts
// when it has a pixel in at least 6 of the 8 rows and every pixel lies near a diagonal.
char32_t diagonal_character(std::uint64_t bits) {
  auto rows_reached = [](std::uint64_t line) {
    int rows = 0;
    for (int y = 0; y < cell_size; ++y) rows += (line & pixel_row(y)) != 0;
    return rows;
  };
  if ((bits & ~(falling_diagonal | rising_diagonal)) != 0) return 0;
  // Where the two bands overlap (the middle of the cell) a pixel belongs to both.
  bool falling = rows_reached(bits & falling_diagonal) >= 6;
  bool rising = rows_reached(bits & rising_diagonal) >= 6;
  if ((bits & ~falling_diagonal) == 0 && falling) return U'╲';
  if ((bits & ~rising_diagonal) == 0 && rising) return U'╱';
  if (falling && rising) return U'╳';
  return 0;
}

char32_t nearest_block(std::uint64_t bits) {
  char32_t best = U' ';
  int best_distance = 65;
  for (const BlockCandidate& candidate : block_candidates) {
    int distance = std::popcount(bits ^ candidate.pixels);
    if (distance < best_distance) best_distance = distance, best = candidate.character;
  }
  return best;
}

struct CodepointRange {
  char32_t first;
  char32_t last;
};

// Characters that take no column of their own or change the direction of what follows.
// clang-format off
constexpr CodepointRange zero_width_ranges[] = {
    {0x00AD, 0x00AD},  // soft hyphen
    {0x0300, 0x036F},  // combining diacritical marks
    {0x200B, 0x200F},  // zero-width space, joiners, direction marks
    {0x2028, 0x202E},  // line and paragraph separators, embeddings and overrides
    {0x2060, 0x206F},  // word joiner, invisible operators, isolates
    {0xFE00, 0xFE0F},  // variation selectors
    {0xFEFF, 0xFEFF},  // zero-width no-break space
    {0xFFF9, 0xFFFB},  // interlinear annotation
};
// clang-format on

void append_decimal(std::string& out, int value) {
  char digits[4];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 4);
  while (count > 0) out += digits[--count];
}

// ESC [ row ; column H, for a cell counted from 0.
void append_cursor_position(std::string& out, int row, int column) {
  out += "\x1b[";
  append_decimal(out, row + 1);
  out += ';';
  append_decimal(out, column + 1);
  out += 'H';
}

// Reads the cell at `row` and `column` (from 0) and brings what the picture saw of it up
// to date. Returns the character the cell shows.
char32_t scan_cell(const VideoFrame& video, int row, int column, TerminalPicture& picture,
                   const FontView& font) {
  constexpr int bytes_per_row = VideoMemory::bytes_per_row;
  int cell = row * VideoMemory::text_columns + column;
  CellRows pixels;
  int first_byte = row * cell_size * bytes_per_row + column;
  for (int y = 0; y < cell_size; ++y) pixels[y] = video.pixel_byte(first_byte + y * bytes_per_row);
  std::uint8_t cell_byte = video.cell_byte(cell);
  std::uint64_t packed = pack_cell(pixels);
  bool changed = packed != picture.seen_pixels[cell] || cell_byte != picture.seen_byte[cell];
  if (changed) {
    picture.seen_pixels[cell] = packed;
    picture.seen_byte[cell] = cell_byte;
    picture.seen_character[cell] = cell_character(pixels, cell_byte, font);
  }
  return picture.seen_character[cell];
}

}  // namespace

FontView display_font() {
  return FontView{font_glyphs, font_codepoints};
}

bool is_showable_codepoint(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;  // C0, DEL, C1
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;             // surrogates
  if (cp > 0x10FFFF) return false;
  if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;  // nonchars
  for (const CodepointRange& range : zero_width_ranges) {
    if (cp >= range.first && cp <= range.last) return false;
  }
  return true;
}

bool is_glyph_of(const CellRows& rows, std::uint8_t cell_byte, const FontView& font) {
  for (int y = 0; y < cell_size; ++y) {
    if (rows[y] != font.glyphs[cell_byte][y]) return false;
  }
  return true;
}

char32_t cell_character(const CellRows& rows, std::uint8_t cell_byte, const FontView& font) {
  if (is_glyph_of(rows, cell_byte, font) && is_showable_codepoint(font.codepoints[cell_byte])) {
    return font.codepoints[cell_byte];
  }
  return pixel_character(rows);
}

char32_t pixel_character(const CellRows& rows) {
  std::uint64_t bits = pack_cell(rows);
  if (bits == 0) return U' ';
  char32_t line = thin_line_character(bits);
  if (line == 0) line = diagonal_character(bits);
  if (line != 0) return line;
  return nearest_block(bits);
}

int encode_utf8(char32_t cp, char* out) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void reset_terminal_picture(TerminalPicture& picture) {
  for (int i = 0; i < TerminalPicture::cells; ++i) {
    picture.seen_byte[i] = TerminalPicture::nothing_seen;
    picture.seen_pixels[i] = 0;
    picture.seen_character[i] = 0;
    picture.shown[i] = 0;
  }
}

void forget_terminal_picture(TerminalPicture& picture) {
  for (char32_t& character : picture.shown) character = 0;
}

void append_picture_changes(std::string& out, const VideoFrame& video, TerminalPicture& picture,
                            int rows, int columns, const FontView& font) {
  if (rows > VideoMemory::text_rows) rows = VideoMemory::text_rows;
  if (columns > VideoMemory::text_columns) columns = VideoMemory::text_columns;
  for (int row = 0; row < rows; ++row) {
    int cursor_column = -1;  // where the terminal's cursor stands in this row; -1 unknown
    for (int column = 0; column < columns; ++column) {
      char32_t character = scan_cell(video, row, column, picture, font);
      int cell = row * VideoMemory::text_columns + column;
      if (character == picture.shown[cell]) continue;
      if (cursor_column != column) append_cursor_position(out, row, column);
      char bytes[utf8_max_length];
      out.append(bytes, static_cast<std::size_t>(encode_utf8(character, bytes)));
      picture.shown[cell] = character;
      cursor_column = column + 1;
    }
  }
}

}  // namespace quillmere::platform
