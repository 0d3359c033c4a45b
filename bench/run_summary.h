// The summary of a series of runs (--runs): the median of their total seconds, the median
// absolute deviation from it, the least and the greatest, as one line for standard error.
#pragma once

#include <string>
#include <vector>

namespace quillmere {

struct SecondsSummary {
  double median;
  double mad;  // the median of the distances from the median
  double min;
  double max;
};

// The summary of `seconds`, which holds at least one value. The median of an even count is
// the mean of the two middle values.
//   {3, 1, 2}    -> median 2, MAD 1, min 1, max 3
//   {1, 2, 4, 8} -> median 3, MAD 1.5 (distances 2, 1, 1, 5), min 1, max 8
SecondsSummary summarise_seconds(std::vector<double> seconds);

// The line after a series of `runs_asked` measured runs, of which `totals` holds the total
// seconds of those that completed, four decimals each:
//   "quillmere: 10 runs: median 0.1497 s, MAD 0.0008 s, min 0.1489 s, max 0.1534 s\n"
// A series that an error or a signal ended says how far it came:
//   "quillmere: 3 of 10 runs: median ..." and "quillmere: 0 of 10 runs completed\n"
std::string series_summary_line(const std::vector<double>& totals, int runs_asked);

}  // namespace quillmere
