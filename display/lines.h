// Lines, box outlines and filled boxes on the pixel surface of the Screen.
//
// The two points are handed over first, then draw_line draws between them:
//
//   set_line_start(0, 25);
//   set_line_end(639, 199);
//   draw_line(1, solid_style, static_cast<std::int16_t>(LineKind::box_outline));
//
// Every line is clipped to the Screen's viewport. The graphics_cursor is left on the end
// point as given, also when clipping cut the line short.
#pragma once

#include <cstdint>

namespace quillmere {

enum class LineKind : std::int16_t {
  line = 0,
  box_outline = 1,
  filled_box = 2,
};

// Bit 15 of a line style belongs to the first pixel of a line, bit 14 to the second, and so
// on, repeating every 16 pixels. A set bit draws the pixel, a clear bit leaves it unchanged.
inline constexpr std::int16_t solid_style = -1;

enum class PointState : std::uint8_t {
  not_given,  // the drawing uses the graphics_cursor
  absolute,   // x and y are the point
  relative,   // x and y are an offset from the graphics_cursor
};

struct PointSlot {
  PointState state = PointState::not_given;
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// What the point operations hand over to draw_line. Both slots are not given and the style
// is solid whenever no draw_line is running.
struct LineState {
  PointSlot start;
  PointSlot end;
  std::int16_t line_style = solid_style;
};

extern LineState line_state;

// Fill a slot; nothing is drawn and the graphics_cursor does not move yet. A relative point
// is resolved when draw_line runs: the start against the graphics_cursor, the end against
// the resolved start point.
void set_line_start(std::int16_t x, std::int16_t y);
void set_line_end(std::int16_t x, std::int16_t y);
void set_line_start_relative(std::int16_t dx, std::int16_t dy);
void set_line_end_relative(std::int16_t dx, std::int16_t dy);

// Resolves both points (each given point becomes the graphics_cursor in turn), then draws
// a LineKind between them with `style` as the pattern of its lines. Colour -1 is the
// foreground; otherwise a colour whose low 8 bits are 0 clears pixels and any other sets
// them. The style is solid again afterwards.
//
// Fails with "Illegal function call" in a text mode and for a kind other than 0, 1 or 2
// (the latter after the points are resolved), and with "Overflow" when clipping a line
// whose end points lie so far outside the viewport that the crossing overflows.
void draw_line(std::int16_t colour, std::int16_t style, std::int16_t kind);

}  // namespace quillmere
