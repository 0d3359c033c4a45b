/*
 * Turns lines of JSON into runs. read_records takes the stream line by line, passes over blanks
 * and hands each other line to read_record, which checks schema, total and phases in turn, so the
 * first check to fail gives the message. The figures are copied out of the JSON first; after that
 * the absent fields are filled in and, on request, the record is cut down.
 */
#include "report/records.h"

#include <cmath>

#include "platform/shown_text.h"

namespace quillmere::report {
namespace {

using Json = nlohmann::ordered_json;

bool is_number(const Json& value) {
  return value.is_number() && std::isfinite(value.get<double>());
}

void fill_in_missing_fields(Json& record) {
  if (!record.contains("unit")) record["unit"] = "x87";
  // A record without "display" yields null here, which does not equal "pictures", so it gets no
  // protocol.
  if (!record.contains("protocol") && record.value("display", Json()) == "pictures") {
    record["protocol"] = "sixel";
  }
}

void keep_only(Json& record, const std::vector<std::string>& fields) {
  Json kept = Json::object();
  for (const std::string& field : fields) {
    // Without a dot, find gives npos and substr takes the whole name; "build.type" gives "build".
    const std::string top = field.substr(0, field.find('.'));
    if (auto it = record.find(top); it != record.end()) kept[top] = std::move(*it);
  }
  record = std::move(kept);
}

}  // namespace

std::optional<RecordedRun> read_record(std::string_view line, std::string& problem) {
  // The false turns exceptions off: malformed text comes back as a discarded value, tested next.
  Json record = Json::parse(line, nullptr, false);
  if (record.is_discarded()) {
    problem = "not JSON";
    return std::nullopt;
  }
  if (!record.is_object()) {
    problem = "not a JSON object";
    return std::nullopt;
  }
  const auto schema = record.find("schema");
  if (schema == record.end()) {
    problem = "no schema";
    return std::nullopt;
  }
  if (*schema != 1 && *schema != 2) {
    problem = "schema " + shown_text(schema->dump()) + " is not one this program reads (1 or 2)";
    return std::nullopt;
  }
  RecordedRun run;
  const auto total = record.find("total_seconds");
  if (total == record.end() || !is_number(*total) || total->get<double>() <= 0) {
    problem = "total_seconds is not a positive number";
    return std::nullopt;
  }
  run.total_seconds = total->get<double>();
  const auto phases = record.find("phase_seconds");
  bool phases_good = phases != record.end() && phases->is_array() && phases->size() == phase_count;
  for (int p = 0; phases_good && p < phase_count; ++p) {
    const Json& seconds = (*phases)[static_cast<std::size_t>(p)];
    phases_good = is_number(seconds) && seconds.get<double>() >= 0;
    if (phases_good) run.phase_seconds[static_cast<std::size_t>(p)] = seconds.get<double>();
  }
  if (!phases_good) {
    problem = "phase_seconds is not 8 numbers of 0 or more";
    return std::nullopt;
  }
  // Adding a member to an insertion-ordered object can move the others in memory, so this must
  // come after the last use of the iterators found above.
  fill_in_missing_fields(record);
  run.record = std::move(record);
  return run;
}

bool is_blank_line(std::string_view line) {
  // std::getline leaves the CR of a CR LF line end in the line, hence the \r.
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

int read_records(std::istream& in, std::string_view name, std::vector<RecordedRun>& runs,
                 std::ostream& messages, const std::vector<std::string>* kept_fields) {
  int bad_lines = 0;
  long line_number = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines count too, so the number told is the line's place in the input.
    ++line_number;
    if (is_blank_line(line)) continue;
    std::string problem;
    if (auto run = read_record(line, problem)) {
      if (kept_fields != nullptr) keep_only(run->record, *kept_fields);
      runs.push_back(std::move(*run));
    } else {
      ++bad_lines;
      messages << "quillmere-report: " << shown_text(name) << ":" << line_number << ": " << problem
               << "\n";
    }
  }
  return bad_lines;
}

std::string shown_text(std::string_view text) { return platform::shown_text(text); }

}  // namespace quillmere::report
