#include "display/lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "display/screen.h"
#include "platform/video.h"
#include "runtime/errors.h"

namespace quillmere {

LineState line_state;

namespace {

using platform::VideoMemory;

// While drawing, coordinates are 32-bit: the difference of two 16-bit positions needs 17
// bits, and points far outside the surface must clip without wrapping around.
struct Point {
  int x;
  int y;
};

// The viewport as drawing uses it, bounds included.
struct ClipRect {
  int x_min;
  int y_min;
  int x_max;
  int y_max;
};

// ---- The pixel store ------------------------------------------------------------------

constexpr std::uint8_t pixel_bit(int x) {
  return static_cast<std::uint8_t>(0x80u >> (x & 7));
}
constexpr int byte_index(int x, int y) {
  return y * VideoMemory::bytes_per_row + x / 8;
}

// Sets the pixels of `mask` in one byte to v and leaves the byte's other pixels.
void write_masked(int index, std::uint8_t mask, int v) {
  std::uint8_t byte = screen.video.pixel_byte(index);
  screen.video.set_pixel_byte(index, static_cast<std::uint8_t>(v ? byte | mask : byte & ~mask));
}

// Pixels x_left..x_right of row y: the bytes between the two end bytes are written whole,
// the end bytes through a mask.
void fill_span(int x_left, int x_right, int y, int v) {
  int first = byte_index(x_left, y);
  int last = byte_index(x_right, y);
  auto first_mask = static_cast<std::uint8_t>(0xFFu >> (x_left & 7));
  auto last_mask = static_cast<std::uint8_t>(0xFFu << (7 - (x_right & 7)));
  if (first == last) {
    write_masked(first, first_mask & last_mask, v);
    return;
  }
  write_masked(first, first_mask, v);
  const std::uint8_t whole = v ? 0xFF : 0x00;
  for (int i = first + 1; i < last; ++i) screen.video.set_pixel_byte(i, whole);
  write_masked(last, last_mask, v);
}

// Gathers the pixels of a line that fall into one byte so that the byte is written once.
class ByteCollector {
 public:
  explicit ByteCollector(int v) : v_(v) {}
  void add(int x, int y) {
    int index = byte_index(x, y);
    if (index != index_) {
      flush();
      index_ = index;
    }
    mask_ |= pixel_bit(x);
  }
  void flush() {
    if (mask_ != 0) write_masked(index_, mask_, v_);
    mask_ = 0;
  }

 private:
  int v_;
  int index_ = -1;
  std::uint8_t mask_ = 0;
};

// ---- The line style -------------------------------------------------------------------

// The style as a line walks through it: bit 15 is the pattern bit of the next pixel. One
// pattern runs through the four edges of a box outline.
class LinePattern {
 public:
  explicit LinePattern(std::int16_t style) : bits_(static_cast<std::uint16_t>(style)) {}
  bool solid() const { return bits_ == 0xFFFF; }
  // The pattern bit of the next pixel, drawn or not.
  bool next() {
    bool draw = (bits_ & 0x8000u) != 0;
    bits_ = std::rotl(bits_, 1);
    return draw;
  }

 private:
  std::uint16_t bits_;
};

// ---- Stepping along a line inside the surface -----------------------------------------

// A line from its first end: dx >= 0 columns to the right, a >= 0 rows in direction sy.
struct LineRun {
  Point first;
  int dx;
  int a;
  int sy;
};

// The error term moves to the next row once the exact line is a quarter of the way there:
// pixel k lies on row first.y + sy * floor((4ka + 3dx) / 4dx).
void step_mostly_horizontal(const LineRun& run, int v, LinePattern& pattern) {
  ByteCollector bytes(v);
  int x = run.first.x;
  int y = run.first.y;
  int e = 4 * run.a - run.dx;
  for (int k = 0; k <= run.dx; ++k) {
    if (pattern.next()) bytes.add(x, y);
    if (e >= 0) {
      y += run.sy;
      e += 4 * (run.a - run.dx);
    } else {
      e += 4 * run.a;
    }
    ++x;
  }
  bytes.flush();
}

// The same with the roles of x and y exchanged; with dx = 0 it is one column. Every pixel
// lies on a row of its own, so each is written to its byte at once.
void step_mostly_vertical(const LineRun& run, int v, LinePattern& pattern) {
  int x = run.first.x;
  int y = run.first.y;
  int e = 4 * run.dx - run.a;
  for (int k = 0; k <= run.a; ++k) {
    if (pattern.next()) write_masked(byte_index(x, y), pixel_bit(x), v);
    if (e >= 0) {
      ++x;
      e += 4 * (run.dx - run.a);
    } else {
      e += 4 * run.dx;
    }
    y += run.sy;
  }
}

void draw_run(const LineRun& run, int v, LinePattern& pattern) {
  if (run.a == 0 && pattern.solid()) {
    // The stepping would set every pixel of the row; a solid pattern stays solid.
    fill_span(run.first.x, run.first.x + run.dx, run.first.y, v);
  } else if (run.a < run.dx) {
    step_mostly_horizontal(run, v, pattern);
  } else {
    step_mostly_vertical(run, v, pattern);
  }
}

// ---- Clipping -------------------------------------------------------------------------

enum OutsideBit : int {
  left_of_x_min = 1,
  right_of_x_max = 2,
  above_y_min = 4,
  below_y_max = 8,
};

int outside_code(Point p, const ClipRect& r) {
  int code = 0;
  if (p.x < r.x_min) code |= left_of_x_min;
  if (p.x > r.x_max) code |= right_of_x_max;
  if (p.y < r.y_min) code |= above_y_min;
  if (p.y > r.y_max) code |= below_y_max;
  return code;
}

struct Quotient {
  std::int64_t quotient;
  std::int64_t remainder;
};

std::uint64_t magnitude(std::int64_t n) {
  return n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

// A truncating division whose quotient must keep to 16 bits with sign. It is judged by the
// sizes of the operands alone: a dividend with more than 14 bits more than its divisor is
// an Overflow, even where the quotient itself would have fitted.
Quotient checked_divide(std::int64_t dividend, std::int64_t divisor) {
  if (std::bit_width(magnitude(dividend)) > std::bit_width(magnitude(divisor)) + 14) {
    raise_error(error_overflow);
  }
  return {dividend / divisor, dividend % divisor};
}

// rise * reach / run rounded to the nearest whole number, halves away from zero, in two
// truncating divisions: q = rise / run with remainder r, then t = 2 r reach / run. The
// exact value is q reach + r reach / run, and both terms have the same sign (r takes the
// sign of rise, and reach / run > 0), so rounding the fraction alone rounds the whole; the
// fraction rounds to sign(t) * ((|t| + 1) div 2). Nothing here can exceed 64 bits: every
// operand is a difference of 16-bit positions.
std::int64_t rounded_crossing(std::int64_t rise, std::int64_t run, std::int64_t reach) {
  Quotient whole = checked_divide(rise, run);
  std::int64_t twice_fraction = checked_divide(2 * whole.remainder * reach, run).quotient;
  std::int64_t fraction = (std::abs(twice_fraction) + 1) / 2;
  return whole.quotient * reach + (twice_fraction < 0 ? -fraction : fraction);
}

// Moves p along the line towards `other` onto the first boundary set in its code. The
// crossing lies between p and `other`, so it fits wherever they fit.
Point move_onto_boundary(Point p, Point other, int code, const ClipRect& r) {
  auto cross_x = [&](int b) {
    return Point{b,
                 p.y + static_cast<int>(rounded_crossing(other.y - p.y, other.x - p.x, b - p.x))};
  };
  auto cross_y = [&](int b) {
    return Point{p.x + static_cast<int>(rounded_crossing(other.x - p.x, other.y - p.y, b - p.y)),
                 b};
  };
  if (code & left_of_x_min) return cross_x(r.x_min);
  if (code & right_of_x_max) return cross_x(r.x_max);
  if (code & above_y_min) return cross_y(r.y_min);
  return cross_y(r.y_max);
}

struct ClippedLine {
  Point start;
  Point end;
  bool end_moved;  // decides the direction of a line that is one column
};

// The part of start-end inside r, if any. Each move puts a point onto a boundary and
// between where it was and the other point, so a bit once cleared comes back only in the
// other point's code as well, which ends the loop; each point moves at most twice.
std::optional<ClippedLine> clip_line(Point start, Point end, const ClipRect& r) {
  bool end_moved = false;
  for (;;) {
    int start_code = outside_code(start, r);
    int end_code = outside_code(end, r);
    if ((start_code | end_code) == 0) return ClippedLine{start, end, end_moved};
    if ((start_code & end_code) != 0) return std::nullopt;
    if (start_code != 0) {
      start = move_onto_boundary(start, end, start_code, r);
    } else {
      end = move_onto_boundary(end, start, end_code, r);
      end_moved = true;
    }
  }
}

// A line runs from its end with the smaller x. A single column runs from start to end,
// unless clipping moved the end: then from the moved end back towards the start.
LineRun run_of(const ClippedLine& line) {
  Point first = line.start;
  Point last = line.end;
  if (last.x < first.x || (last.x == first.x && line.end_moved)) std::swap(first, last);
  return {first, last.x - first.x, std::abs(last.y - first.y), last.y < first.y ? -1 : 1};
}

void draw_clipped_line(Point start, Point end, const ClipRect& r, int v, LinePattern& pattern) {
  if (std::optional<ClippedLine> inside = clip_line(start, end, r)) {
    draw_run(run_of(*inside), v, pattern);
  }
}

// ---- The three kinds ------------------------------------------------------------------

// The edges in this order: the row of q, the row of p, the column of q, the column of p.
void draw_box_outline(Point p, Point q, const ClipRect& r, int v, LinePattern& pattern) {
  draw_clipped_line({p.x, q.y}, {q.x, q.y}, r, v, pattern);
  draw_clipped_line({p.x, p.y}, {q.x, p.y}, r, v, pattern);
  draw_clipped_line({q.x, p.y}, {q.x, q.y}, r, v, pattern);
  draw_clipped_line({p.x, p.y}, {p.x, q.y}, r, v, pattern);
}

void draw_filled_box(Point p, Point q, const ClipRect& r, int v) {
  int x_left = std::min(p.x, q.x);
  int x_right = std::max(p.x, q.x);
  int y_top = std::min(p.y, q.y);
  int y_bottom = std::max(p.y, q.y);
  if (x_right < r.x_min || x_left > r.x_max || y_bottom < r.y_min || y_top > r.y_max) return;
  x_left = std::max(x_left, r.x_min);
  x_right = std::min(x_right, r.x_max);
  y_top = std::max(y_top, r.y_min);
  y_bottom = std::min(y_bottom, r.y_max);
  for (int y = y_top; y <= y_bottom; ++y) fill_span(x_left, x_right, y, v);
}

// The viewport, kept within the surface: whatever it says, no drawing leaves the pixel
// store. Empty when the viewport lies wholly outside the surface.
std::optional<ClipRect> drawing_area() {
  const PixelRect& viewport = screen.viewport;
  ClipRect r{std::max<int>(viewport.x_min, 0), std::max<int>(viewport.y_min, 0),
             std::min<int>(viewport.x_max, VideoMemory::width - 1),
             std::min<int>(viewport.y_max, VideoMemory::height - 1)};
  if (r.x_min > r.x_max || r.y_min > r.y_max) return std::nullopt;
  return r;
}

// ---- Points and colour ----------------------------------------------------------------

// Positions are 16-bit; a relative point beyond them wraps around, as 16-bit sums do.
PixelPoint offset_from_cursor(std::int16_t dx, std::int16_t dy) {
  return {static_cast<std::int16_t>(screen.graphics_cursor.x + dx),
          static_cast<std::int16_t>(screen.graphics_cursor.y + dy)};
}

// A given point becomes the graphics_cursor as it is resolved, so a relative end point is
// an offset from the start point.
Point resolve_point(PointSlot& slot) {
  if (slot.state != PointState::not_given) {
    if (!screen.in_graphics_mode()) raise_error(error_illegal_function_call);
    screen.graphics_cursor = slot.state == PointState::absolute
                                 ? PixelPoint{slot.x, slot.y}
                                 : offset_from_cursor(slot.x, slot.y);
    slot = {};
  }
  return {screen.graphics_cursor.x, screen.graphics_cursor.y};
}

int pixel_value(std::int16_t colour) {
  int selected = colour == -1 ? screen.foreground : colour;
  return (selected & 0xFF) != 0 ? 1 : 0;
}

bool is_line_kind(std::int16_t kind) {
  return kind == static_cast<std::int16_t>(LineKind::line) ||
         kind == static_cast<std::int16_t>(LineKind::box_outline) ||
         kind == static_cast<std::int16_t>(LineKind::filled_box);
}

void draw_kind(LineKind kind, Point start, Point end, int v) {
  std::optional<ClipRect> area = drawing_area();
  if (!area) return;
  LinePattern pattern(line_state.line_style);
  switch (kind) {
    case LineKind::line:
      draw_clipped_line(start, end, *area, v, pattern);
      break;
    case LineKind::box_outline:
      draw_box_outline(start, end, *area, v, pattern);
      break;
    case LineKind::filled_box:
      draw_filled_box(start, end, *area, v);
      break;
  }
}

}  // namespace

void set_line_start(std::int16_t x, std::int16_t y) {
  line_state.start = {PointState::absolute, x, y};
}
void set_line_end(std::int16_t x, std::int16_t y) {
  line_state.end = {PointState::absolute, x, y};
}
void set_line_start_relative(std::int16_t dx, std::int16_t dy) {
  line_state.start = {PointState::relative, dx, dy};
}
void set_line_end_relative(std::int16_t dx, std::int16_t dy) {
  line_state.end = {PointState::relative, dx, dy};
}

void draw_line(std::int16_t colour, std::int16_t style, std::int16_t kind) {
  Point start = resolve_point(line_state.start);
  Point end = resolve_point(line_state.end);
  // With no point given nothing above looked at the mode, and a text mode has no pixel
  // surface to draw on.
  if (!screen.in_graphics_mode()) raise_error(error_illegal_function_call);
  int v = pixel_value(colour);
  if (!is_line_kind(kind)) raise_error(error_illegal_function_call);
  line_state.line_style = style;
  draw_kind(static_cast<LineKind>(kind), start, end, v);
  line_state.line_style = solid_style;
  screen.video.offer_frame();
}

}  // namespace quillmere
