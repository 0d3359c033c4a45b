// The runs of many records grouped by machine and build, with the figures that compare the
// groups: the count of runs, the median, the median absolute deviation, the least and the
// greatest of total_seconds, and the median of each phase's seconds.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "report/records.h"

namespace quillmere::report {

// What runs are grouped by when nothing else is asked for: the machine (cpu, cpu_id,
// kernel, unit), the program (version, source, build) and what the run did and showed
// (work, display, protocol).
const std::vector<std::string>& default_group_fields();

// The top-level fields a record may hold; a field to group by is one of these, or a field
// inside one of them named with a dot ("build.type").
const std::vector<std::string>& record_fields();

// The fields of a --by list, "cpu,build.type" -> {"cpu", "build.type"}; nothing, with the
// reason in `problem`, for an empty name or one that no record holds.
std::optional<std::vector<std::string>> group_fields_of(std::string_view list,
                                                        std::string& problem);

struct Statistics {
  double median = 0;
  double mad = 0;  // the median of the distances from the median
  double min = 0;
  double max = 0;
};

// The median of a list that is not empty: the middle value, or the mean of the two middle
// values of an even count.
double median_of(std::vector<double> values);
Statistics statistics_of(const std::vector<double>& values);

struct Group {
  std::vector<nlohmann::ordered_json> values;  // of the fields grouped by, in their order
  int runs = 0;
  Statistics total;  // of total_seconds
  std::array<double, phase_count> phase_medians{};
};

struct Table {
  std::vector<std::string> fields;  // grouped by
  std::vector<Group> groups;        // by median total_seconds, fastest first
  int runs = 0;
};

// The value of a field, dotted names reaching inside objects; null where the record has none.
nlohmann::ordered_json field_value(const nlohmann::ordered_json& record, std::string_view field);

Table make_table(const std::vector<RecordedRun>& runs, const std::vector<std::string>& fields);

// What names a group to a person: the leaves of the fields grouped by (a field holding an
// object gives one leaf per member, "build.compiler", "build.type"), each with its text: a
// string as it stands, null as "-", anything else as JSON.
struct Leaf {
  std::string name;
  std::string text;
};
std::vector<Leaf> leaves_of(const Table& table, const Group& group);
// The text of the leaf `name` among `leaves`, "-" when there is none.
std::string leaf_text(const std::vector<Leaf>& leaves, const std::string& name);

// The names of the leaves whose texts differ among `groups` (in the order of the fields);
// the others are the same in every one of them.
std::vector<std::string> differing_leaves(const Table& table, const std::vector<Group>& groups);

// A count and its noun: "1 run", "8 runs".
std::string counted(std::size_t count, std::string_view one, std::string_view many);

// The table as aligned text for a person, and as JSON for a program.
std::string table_text(const Table& table);
std::string table_json(const Table& table);

}  // namespace quillmere::report
