// The summary of a series of runs: the median, the median absolute deviation, the least
// and the greatest of their total seconds, and the line that says them.
#include "bench/run_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmere {
namespace {

TEST(SummariseSeconds, MedianMadMinMax) {
  struct Case {
    std::vector<double> seconds;
    SecondsSummary expected;
  };
  const Case cases[] = {
      {{0.15}, {0.15, 0, 0.15, 0.15}},
      {{3, 1, 2}, {2, 1, 1, 3}},
      {{1, 2, 4, 8}, {3, 1.5, 1, 8}},  // distances 2, 1, 1, 5: the mean of the middle two
      {{5, 5, 5, 9}, {5, 0, 5, 9}},    // one slow run moves neither the median nor the MAD
      {{0.2, 0.1}, {0.15000000000000002, 0.05000000000000002, 0.1, 0.2}},
  };
  for (const Case& c : cases) {
    SecondsSummary summary = summarise_seconds(c.seconds);
    EXPECT_DOUBLE_EQ(summary.median, c.expected.median) << c.seconds.size() << " values";
    EXPECT_DOUBLE_EQ(summary.mad, c.expected.mad) << c.seconds.size() << " values";
    EXPECT_EQ(summary.min, c.expected.min);
    EXPECT_EQ(summary.max, c.expected.max);
  }
}

TEST(SeriesSummaryLine, SaysTheFiguresAndHowFarTheSeriesCame) {
  struct Case {
    std::vector<double> totals;
    int asked;
    const char* line;
  };
  const Case cases[] = {
      {{0.1489, 0.1497, 0.1534}, 3,
       "quillmere: 3 runs: median 0.1497 s, MAD 0.0008 s, min 0.1489 s, max 0.1534 s\n"},
      {{0.14994}, 1,
       "quillmere: 1 run: median 0.1499 s, MAD 0.0000 s, min 0.1499 s, max 0.1499 s\n"},
      {{0.2, 0.4}, 10,
       "quillmere: 2 of 10 runs: median 0.3000 s, MAD 0.1000 s, min 0.2000 s, max 0.4000 s\n"},
      {{}, 10, "quillmere: 0 of 10 runs completed\n"},
      {{}, 1, "quillmere: 0 of 1 run completed\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(series_summary_line(c.totals, c.asked), c.line);
}

}  // namespace
}  // namespace quillmere
