/*
 * Condenses the total seconds of a series into one line: median, median absolute deviation,
 * minimum and maximum. series_summary_line answers for an empty series itself, because
 * summarise_seconds and median_of need at least one value.
 */
#include "bench/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillmere {
namespace {

// The median of `values`, which it reorders.
double median_of(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  // An even count has no single middle: of four values, those at 1 and 2 are averaged.
  return (values[middle - 1] + values[middle]) / 2;
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f s", seconds);
  return text;
}

}  // namespace

SecondsSummary summarise_seconds(std::vector<double> seconds) {
  double median = median_of(seconds);  // sorted from here on
  // Both ends must be read before the loop replaces the times with their distances from the
  // median. Times 1, 2 and 4 have median 2 and distances 1, 0 and 2, so the MAD is 1.
  double min = seconds.front();
  double max = seconds.back();
  for (double& value : seconds) value = std::fabs(value - median);
  return {median, median_of(seconds), min, max};
}

std::string series_summary_line(const std::vector<double>& totals, int runs_asked) {
  int completed = static_cast<int>(totals.size());
  std::string line = "quillmere: ";
  if (completed < runs_asked) line += std::to_string(completed) + " of ";
  line += std::to_string(runs_asked) + (runs_asked == 1 ? " run" : " runs");
  if (completed == 0) return line + " completed\n";
  SecondsSummary summary = summarise_seconds(totals);
  return line + ": median " + seconds_text(summary.median) + ", MAD " +
         seconds_text(summary.mad) + ", min " + seconds_text(summary.min) + ", max " +
         seconds_text(summary.max) + "\n";
}

}  // namespace quillmere
