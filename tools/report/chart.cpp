#include "report/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/lines.h"
#include "display/screen.h"
#include "platform/png_file.h"

namespace quillmere::report {
namespace {

using namespace chart_layout;

constexpr int text_columns = 80;
constexpr int cell = 8;

int left_x(int column) {
  return cell * (column - 1);
}
int top_y(int row) {
  return cell * (row - 1);
}

// The bar of a group on row R: a box around the row, one pixel clear above and below its
// glyphs; the whisker in the gap under it, before the next group's bar.
int bar_top(int row) {
  return top_y(row) - 2;
}
int bar_bottom(int row) {
  return top_y(row) + cell;
}
int whisker_y(int row) {
  return top_y(row) + cell + 3;
}

void print_at(int row, int column, std::string_view text) {
  text = text.substr(0, static_cast<std::size_t>(std::max(0, text_columns + 1 - column)));
  set_cursor(row, column);
  print_text(text, PrintSeparator::semicolon);
}

void draw(LineKind kind, int x1, int y1, int x2, int y2) {
  set_line_start(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
  set_line_end(static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
  draw_line(1, solid_style, static_cast<std::int16_t>(kind));
}

void line(int x1, int y1, int x2, int y2) {
  draw(LineKind::line, x1, y1, x2, y2);
}

// The place of a tick, the pixel nearest step / intervals of the scale's width.
int tick_x(const Scale& scale, int step) {
  return zero_x + (2 * scale_width * step + scale.intervals) / (2 * scale.intervals);
}

// The text cell column for a label of `length` cells centred under pixel x, kept inside the
// frame (columns 2 to 79).
int label_column(int x, int length) {
  const int column = (x + 4 - 4 * length) / cell + 1;
  return std::clamp(column, 2, text_columns - length);
}

// The phase boundaries of a bar from zero_x to `end`: boundary p (0-8) after p phases, in
// proportion to the phases' medians (the last is `end`: the sum of all over their sum is
// exactly 1). Phases that all took no time leave every boundary at zero_x.
std::vector<int> phase_boundaries(const Group& group, int end) {
  double sum = 0;
  for (double seconds : group.phase_medians) sum += seconds;
  std::vector<int> boundaries{zero_x};
  double so_far = 0;
  for (int p = 0; p < phase_count; ++p) {
    so_far += group.phase_medians[static_cast<std::size_t>(p)];
    const double share = sum > 0 ? so_far / sum : 0;
    boundaries.push_back(zero_x + static_cast<int>(std::lround((end - zero_x) * share)));
  }
  return boundaries;
}

// The column of the digit of a phase between two boundaries: its glyph (6 pixels wide, the
// cell's left edge first) wholly between them with a clear pixel on each side, as near
// the middle as the cells allow; 0 when none fits.
int digit_column(int left, int right) {
  int best = 0;
  for (int column = 1; column <= text_columns; ++column) {
    const int x = left_x(column);
    if (!(left < x && x + 6 < right)) continue;
    if (best == 0 || std::abs(2 * (x + 3) - (left + right)) <
                         std::abs(2 * (left_x(best) + 3) - (left + right))) {
      best = column;
    }
  }
  return best;
}

std::vector<Group> shown_groups(const Table& table) {
  const std::size_t count = std::min(table.groups.size(), chart_groups);
  return {table.groups.begin(), table.groups.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t blank = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

// The parts of each shown group's name: the texts of the fields in which the groups differ,
// each less what they all share at its start and end.
std::vector<std::vector<std::string>> name_parts(const Table& table,
                                                 const std::vector<Group>& shown) {
  std::vector<std::vector<std::string>> parts(shown.size());
  for (const std::string& name : differing_leaves(table, shown)) {
    std::vector<std::string> texts;
    for (const Group& group : shown) texts.push_back(leaf_text(leaves_of(table, group), name));
    texts = distinct_words(texts);
    for (std::size_t g = 0; g < shown.size(); ++g) parts[g].push_back(texts[g]);
  }
  return parts;
}

void draw_texts(const Table& table, const std::vector<Group>& shown, const Scale& scale) {
  print_at(1, 1, chart_title(table));
  print_at(2, 1, "Bar: the median, its phases 1-8 in proportion. Line under it: min to max.");
  const std::vector<std::vector<std::string>> names = name_parts(table, shown);
  for (std::size_t g = 0; g < shown.size(); ++g) {
    const int row = first_group_row + 2 * static_cast<int>(g);
    const std::vector<std::string>& parts = names[g];
    print_at(row, name_column, parts.empty() ? "all runs" : fitted_name(parts, name_width));
    const std::string median = median_text(shown[g].total.median);
    print_at(row, median_last_column + 1 - static_cast<int>(median.size()), median);
    const std::vector<int> boundaries =
        phase_boundaries(shown[g], x_of(scale, shown[g].total.median));
    for (int p = 1; p <= phase_count; ++p) {
      const int column = digit_column(boundaries[static_cast<std::size_t>(p - 1)],
                                      boundaries[static_cast<std::size_t>(p)]);
      if (column != 0) print_at(row, column, std::string(1, static_cast<char>('0' + p)));
    }
  }
  for (int step = 0; step <= scale.intervals; ++step) {
    const std::string label = tick_label(scale.value(step));
    const int x = tick_x(scale, step);
    print_at(tick_label_row, label_column(x, static_cast<int>(label.size())), label);
  }
  print_at(shown_line_row, name_column, shown_line(table));
}

void draw_lines(const std::vector<Group>& shown, const Scale& scale) {
  draw(LineKind::box_outline, 0, frame_top, 639, 199);
  line(zero_x, bar_top(first_group_row), zero_x, axis_y);
  line(zero_x, axis_y, zero_x + scale_width, axis_y);
  for (int step = 0; step <= scale.intervals; ++step) {
    const int x = tick_x(scale, step);
    line(x, axis_y + 1, x, axis_y + tick_length);
  }
  for (std::size_t g = 0; g < shown.size(); ++g) {
    const int row = first_group_row + 2 * static_cast<int>(g);
    const Group& group = shown[g];
    const int end = x_of(scale, group.total.median);
    draw(LineKind::box_outline, zero_x, bar_top(row), end, bar_bottom(row));
    const std::vector<int> boundaries = phase_boundaries(group, end);
    for (int p = 1; p < phase_count; ++p) {
      const int x = boundaries[static_cast<std::size_t>(p)];
      line(x, bar_top(row), x, bar_bottom(row));
    }
    const int low = x_of(scale, group.total.min);
    const int high = x_of(scale, group.total.max);
    line(low, whisker_y(row), high, whisker_y(row));
    line(low, whisker_y(row) - 1, low, whisker_y(row) + 1);
    line(high, whisker_y(row) - 1, high, whisker_y(row) + 1);
  }
}

// Whether a byte starts a character in UTF-8 (is not a continuation byte).
bool starts_character(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::string in_font(std::string_view text) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else if (starts_character(c)) {
      shown += '?';
    }
  }
  return shown;
}

}  // namespace

double Scale::value(int step) const {
  const double digits = static_cast<double>(step * m);
  return e >= 0 ? digits * std::pow(10.0, e) : digits / std::pow(10.0, -e);
}

Scale scale_for(double largest) {
  const int first_exponent = static_cast<int>(std::floor(std::log10(largest))) - 2;
  for (int e = first_exponent;; ++e) {
    for (long m : {1L, 2L, 5L}) {
      Scale scale{m, e, 1};
      const double steps = largest / scale.value(1);
      scale.intervals = std::max(1, static_cast<int>(std::ceil(steps * (1 - 1e-12))));
      if (scale.intervals > most_intervals) continue;
      std::size_t longest = 0;
      for (int step = 0; step <= scale.intervals; ++step)
        longest = std::max(longest, tick_label(scale.value(step)).size());
      if (scale_width / scale.intervals >= cell * static_cast<int>(longest + 1)) return scale;
    }
  }
}

int x_of(const Scale& scale, double seconds) {
  return zero_x + static_cast<int>(std::lround(scale_width * seconds / scale.end()));
}

std::string tick_label(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

std::string median_text(double seconds) {
  for (int digits = 4;; --digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, seconds);
    if (std::strlen(text) <= median_width || digits == 1) return text;
  }
}

std::vector<std::string> distinct_words(const std::vector<std::string>& texts) {
  std::vector<std::vector<std::string>> words;
  std::size_t fewest = SIZE_MAX;
  for (const std::string& text : texts) {
    words.push_back(words_of(text));
    fewest = std::min(fewest, words.back().size());
  }
  auto all_share = [&](auto word_at) {
    return std::all_of(words.begin(), words.end(),
                       [&](const auto& w) { return word_at(w) == word_at(words.front()); });
  };
  std::size_t leading = 0;
  while (leading + 1 < fewest && all_share([&](const auto& w) { return w[leading]; })) ++leading;
  std::size_t trailing = 0;
  while (leading + trailing + 1 < fewest &&
         all_share([&](const auto& w) { return w[w.size() - 1 - trailing]; })) {
    ++trailing;
  }
  std::vector<std::string> distinct;
  for (const auto& w : words) {
    std::string text;
    for (std::size_t i = leading; i < w.size() - trailing; ++i)
      text += (i > leading ? " " : "") + w[i];
    distinct.push_back(text);
  }
  return distinct;
}

std::string fitted_name(const std::vector<std::string>& parts, std::size_t width) {
  if (parts.empty()) return "";
  std::vector<std::string> texts;
  std::size_t total = 0;
  for (const std::string& part : parts) {
    texts.push_back(in_font(part));
    total += texts.back().size();
  }
  const std::size_t room = width > parts.size() - 1 ? width - (parts.size() - 1) : 0;
  if (total > room) {
    // The largest length `cap` to which cutting every longer part leaves them all in the
    // room; what the cut leaves over goes to the first parts cut, a column each.
    std::size_t cap = 0;
    auto cut_total = [&](std::size_t c) {
      std::size_t sum = 0;
      for (const std::string& text : texts) sum += std::min(text.size(), c);
      return sum;
    };
    while (cut_total(cap + 1) <= room) ++cap;
    std::size_t left_over = room - cut_total(cap);
    for (std::string& text : texts) {
      if (text.size() <= cap) continue;
      text.resize(cap + (left_over > 0 ? 1 : 0));
      if (left_over > 0) --left_over;
    }
  }
  std::string name;
  for (std::size_t i = 0; i < texts.size(); ++i) name += (i > 0 ? " " : "") + texts[i];
  return name.substr(0, width);
}

std::string chart_title(const Table& table) {
  return "Seconds a run (total_seconds): " +
         counted(static_cast<std::size_t>(table.runs), "run", "runs") + " in " +
         counted(table.groups.size(), "group", "groups") + ", fastest first";
}

std::string shown_line(const Table& table) {
  const std::size_t count = table.groups.size();
  if (count <= chart_groups) return counted(count, "group", "groups") + " shown, none left out";
  return std::to_string(chart_groups) + " of " + std::to_string(count) + " groups shown, " +
         std::to_string(count - chart_groups) + " left out (the table has them all)";
}

void draw_chart(const Table& table) {
  set_screen_mode(2);
  clear_screen();
  // The chart is a picture whatever standard output is: its texts are drawn, never
  // written out as the program's redirected text is.
  screen.text_to_stdout = false;
  const std::vector<Group> shown = shown_groups(table);
  double largest = 0;
  for (const Group& group : shown) largest = std::max(largest, group.total.max);
  const Scale scale = scale_for(largest);
  draw_texts(table, shown, scale);
  draw_lines(shown, scale);
}

bool write_chart(const Table& table, const std::string& path, std::string& error) {
  draw_chart(table);
  return platform::write_png(screen.video, path, -1, error);
}

}  // namespace quillmere::report
