// Reading results records: the JSON lines that `quillmere --record FILE` appends, one run a
// line, in schema 1 or 2.
//
// A line is taken when it is a JSON object with "schema" 1 or 2, "total_seconds" a positive
// number and the eight phases' seconds ("phase_seconds", eight numbers of zero or more);
// every other field is kept as it stands, for grouping. Two fields that later records carry
// are filled in where a line has none, with what a run that wrote no such field was:
//   "unit"      "x87"                        (the only unit before the field)
//   "protocol"  "sixel" when "display" is "pictures", else absent (no pictures, no protocol)
// A blank line is passed over; any other line that is not a record is a bad line.
#pragma once

#include <array>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::report {

inline constexpr int phase_count = 8;

struct RecordedRun {
  nlohmann::ordered_json record;  // the line as read, the missing fields above filled in
  double total_seconds = 0;
  std::array<double, phase_count> phase_seconds{};
};

// The run of one line, or nothing with the reason in `problem`:
//   "not JSON", "schema 3 is not one this program reads (1 or 2)",
//   "total_seconds is not a positive number", "phase_seconds is not 8 numbers of 0 or more"
std::optional<RecordedRun> read_record(std::string_view line, std::string& problem);

// Whether the line holds nothing but blanks (and a CR before its end).
bool is_blank_line(std::string_view line);

// Reads every line of `in`, appending the runs to `runs`. Each bad line is told on
// `messages` as "quillmere-report: NAME:LINE: PROBLEM" and skipped. Returns the number of
// bad lines. With `kept_fields`, a run's record keeps only the top-level fields that those
// names reach ("build.type" keeps "build"), so that many runs take little memory.
int read_records(std::istream& in, std::string_view name, std::vector<RecordedRun>& runs,
                 std::ostream& messages, const std::vector<std::string>* kept_fields = nullptr);

// A text as it can be shown safely on a terminal: a control byte as \xNN.
std::string shown_text(std::string_view text);

}  // namespace quillmere::report
