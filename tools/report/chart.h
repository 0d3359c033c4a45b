// The table as a chart in the benchmark's own look: drawn on the program's Screen (the
// 640x200 two-colour mode, its 8x8 font, its lines and boxes) and written as a PNG.
//
//   row 1   the title: how many runs in how many groups
//   row 2   how to read a bar
//   frame   a box from pixel row 17 to the bottom, as the benchmark frames its work area
//   row 4, 6, ... 18   one group each, fastest first, at most `chart_groups` of them:
//           its name (cols 2-19) and median (cols 20-27, right-aligned);
//           a bar from the scale's zero to the median, a box 11 pixels high around the
//           row, split in proportion to the medians of the eight phases, each labelled 1-8
//           where its digit fits inside; under it a line from the least to the greatest
//           total, with a short upright stroke at each end
//   axis    pixel row 154, ticks below it, their values on row 21
//   row 23  how many groups are shown and how many left out
#pragma once

#include <string>
#include <vector>

#include "report/table.h"

namespace quillmere::report {

// The layout's fixed places, in pixels and text cells (counted from 1).
namespace chart_layout {
inline constexpr std::size_t chart_groups = 8;
inline constexpr int frame_top = 17;
inline constexpr int first_group_row = 4;  // then every second row
inline constexpr int name_column = 2;
inline constexpr std::size_t name_width = 18;
inline constexpr int median_last_column = 27;
inline constexpr std::size_t median_width = 8;
inline constexpr int zero_x = 224;       // the scale's 0, column 29's left edge
inline constexpr int scale_width = 400;  // pixels from 0 to the scale's end
inline constexpr int axis_y = 154;
inline constexpr int tick_length = 3;  // pixels under the axis
inline constexpr int tick_label_row = 21;
inline constexpr int shown_line_row = 23;
inline constexpr int most_intervals = 8;
}  // namespace chart_layout

// The scale: `intervals` steps of m x 10^e seconds, the smallest such step (m 1, 2 or 5)
// whose scale reaches `largest` in at most 8 steps with room for each step's label.
struct Scale {
  long m = 1;
  int e = 0;
  int intervals = 1;
  double value(int step) const;  // step x m x 10^e, the double nearest that decimal
  double end() const { return value(intervals); }
};
Scale scale_for(double largest);

// A value's place on the scale, the pixel nearest.
int x_of(const Scale& scale, double seconds);

// The label of a tick: the value's shortest text, "0", "0.05", "1.5".
std::string tick_label(double seconds);

// The median in 4 significant digits (fewer when that does not fit in
// `chart_layout::median_width` columns): 0.149731 -> "0.1497".
std::string median_text(double seconds);

// The texts of one field for the groups shown, less the words that all of them begin or
// end with, each keeping at least one word: {"AMD EPYC 7B13 64-Core", "AMD EPYC 7763
// 64-Core"} -> {"7B13", "7763"}. Words are separated by blanks.
std::vector<std::string> distinct_words(const std::vector<std::string>& texts);

// A group's name from the texts of its differing fields, blank-separated and cut to
// `width` columns, each part cut as little as the others allow; a character the font does
// not show as itself (anything but printable ASCII) shown as '?'.
std::string fitted_name(const std::vector<std::string>& parts, std::size_t width);

// The title and the line on what is shown.
std::string chart_title(const Table& table);
std::string shown_line(const Table& table);

// Draws the chart of a table that has at least one group on the Screen, cleared first.
void draw_chart(const Table& table);

// Draws it and writes the picture as PNG; false, with the reason in `error`, when the
// file cannot be written.
bool write_chart(const Table& table, const std::string& path, std::string& error);

}  // namespace quillmere::report
