/*
 * Sorts runs into groups by the values of chosen fields, works out each group's figures and
 * renders the result as text or JSON. make_table builds the groups; Group::values runs parallel to
 * Table::fields, and that shared index is how a value finds its name later. For the text, the
 * values are flattened into named leaves: those that vary between groups become columns, the rest
 * are listed once above the table. The JSON skips the leaves and writes the values as they were
 * grouped.
 */
#include "report/table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace quillmere::report {
namespace {

using Json = nlohmann::ordered_json;

// Recurses through objects, joining the keys with dots: "build" holding {"type": "Release"} gives
// the one leaf "build.type". An empty object has no members to stand for it, so it becomes a leaf
// itself, with the text "{}"; an array is likewise one leaf, dumped whole.
void add_leaves(const std::string& name, const Json& value, std::vector<Leaf>& leaves) {
  if (value.is_object() && !value.empty()) {
    for (const auto& member : value.items())
      add_leaves(name + "." + member.key(), member.value(), leaves);
    return;
  }
  std::string text = value.is_null()     ? "-"
                     : value.is_string() ? value.get<std::string>()
                                         : value.dump();
  leaves.push_back({name, shown_text(text)});
}

// Every leaf name of the groups, in the order of the fields and then of first appearance.
std::vector<std::string> all_leaf_names(const Table& table, const std::vector<Group>& groups) {
  std::vector<std::string> names;
  for (const Group& group : groups) {
    for (const Leaf& leaf : leaves_of(table, group)) {
      if (std::find(names.begin(), names.end(), leaf.name) == names.end())
        names.push_back(leaf.name);
    }
  }
  // A field that is an object in some groups and null in others: its members alone, "-"
  // where it is null.
  std::erase_if(names, [&](const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& other) { return other.starts_with(name + "."); });
  });
  // Stable by field: a leaf of an earlier field first.
  auto field_index = [&](const std::string& leaf) {
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
      const std::string& field = table.fields[i];
      // The added dot keeps names that merely begin alike apart: "cpu_id" does not count as a leaf
      // of "cpu".
      if (leaf == field || leaf.starts_with(field + ".")) return i;
    }
    return table.fields.size();
  };
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return field_index(a) < field_index(b);
  });
  return names;
}

// Columns on a terminal: a UTF-8 character is one, whatever its bytes.
std::size_t columns_of(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9, of which
    // only C3 counts.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string padded(std::string_view text, std::size_t width, bool right_aligned) {
  // The sizes are unsigned, so the comparison comes before the subtraction; a text wider than the
  // column stays whole.
  std::string pad(width > columns_of(text) ? width - columns_of(text) : 0, ' ');
  return right_aligned ? pad + std::string(text) : std::string(text) + pad;
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", seconds);
  return text;
}

// Rows of cells as aligned text: the columns two blanks apart, `right_aligned` ones
// (numbers) to their right edge, no blanks at a line's end.
std::string aligned(const std::vector<std::vector<std::string>>& rows,
                    const std::vector<bool>& right_aligned) {
  // Each row may have at most as many cells as `right_aligned` has entries. All rows are measured
  // before the first is padded, since the last row may hold the widest cell.
  std::vector<std::size_t> widths(right_aligned.size());
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], columns_of(row[c]));
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += "  ";
      line += padded(row[c], widths[c], right_aligned[c]);
    }
    // For a line of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

}  // namespace

const std::vector<std::string>& default_group_fields() {
  static const std::vector<std::string> fields{"cpu",    "cpu_id", "kernel", "unit",    "version",
                                               "source", "build",  "work",   "display", "protocol"};
  return fields;
}

// The one static vector matters to group_fields_of, which takes begin() from one call and end()
// from another.
const std::vector<std::string>& record_fields() {
  static const std::vector<std::string> fields{
      "schema",  "result",   "phase_seconds", "total_seconds", "time",  "cpu",    "cpu_id",
      "kernel",  "unit",     "version",       "source",        "build", "output", "work",
      "display", "protocol", "cpus",          "cpus_allowed",  "load",  "run",    "runs"};
  return fields;
}

std::optional<std::vector<std::string>> group_fields_of(std::string_view list,
                                                        std::string& problem) {
  // `list` is shortened as the loop goes on, so the full text is kept for the message.
  const std::string whole(list);
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t comma = list.find(',');
    std::string field(list.substr(0, comma));
    const std::string top = field.substr(0, field.find('.'));
    // A trailing comma, as in "cpu,", leaves an empty rest that the next turn refuses here. A
    // leading dot gets past this test, but its top name is empty and the next test refuses it.
    if (field.empty() || field.back() == '.' || field.find("..") != std::string::npos) {
      problem = "--by: an empty field name in '" + shown_text(whole) + "'";
      return std::nullopt;
    }
    // Only the part before the first dot is checked; a member inside it that a record lacks gives
    // null in field_value.
    if (std::find(record_fields().begin(), record_fields().end(), top) == record_fields().end()) {
      problem = "--by: no record has a field '" + shown_text(top) + "'";
      return std::nullopt;
    }
    fields.push_back(field);
    if (comma == std::string_view::npos) return fields;
    list.remove_prefix(comma + 1);
  }
}

// Takes a copy because nth_element reorders it. An empty list would make values[middle] read past
// the end.
double median_of(std::vector<double> values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  // nth_element has put nothing greater than `upper` before the middle, so the greatest value
  // there is the other middle one: {4, 1, 3, 2} has upper 3 and lower 2, giving 2.5.
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return lower + (upper - lower) / 2;
}

// The distances need the median first, so median_of runs twice: {1, 2, 9} has median 2, distances
// 1, 0 and 7, and so a MAD of 1.
Statistics statistics_of(const std::vector<double>& values) {
  Statistics statistics;
  statistics.median = median_of(values);
  std::vector<double> distances;
  for (double value : values) distances.push_back(std::fabs(value - statistics.median));
  statistics.mad = median_of(distances);
  statistics.min = *std::min_element(values.begin(), values.end());
  statistics.max = *std::max_element(values.begin(), values.end());
  return statistics;
}

// Follows the dotted name one object at a time through a pointer, copying only the value found. A
// missing member and a stored null both come back as null, so make_table puts such runs in the
// same group.
Json field_value(const Json& record, std::string_view field) {
  const Json* value = &record;
  for (;;) {
    const std::size_t dot = field.find('.');
    if (!value->is_object()) return Json();
    const auto it = value->find(std::string(field.substr(0, dot)));
    if (it == value->end()) return Json();
    value = &*it;
    if (dot == std::string_view::npos) return *value;
    field.remove_prefix(dot + 1);
  }
}

Table make_table(const std::vector<RecordedRun>& runs, const std::vector<std::string>& fields) {
  Table table;
  table.fields = fields;
  table.runs = static_cast<int>(runs.size());
  // The runs of each group, found by the values' JSON text, kept in the order first seen.
  std::map<std::string, std::size_t> index_of;
  // Parallel to table.groups until the final sort, which reorders the groups alone, so the figures
  // must be worked out before it. The pointers refer to elements of `runs`, which stays unchanged
  // meanwhile.
  std::vector<std::vector<const RecordedRun*>> members;
  for (const RecordedRun& run : runs) {
    std::vector<Json> values;
    // Dumping the values as one array keeps their bounds and types apart: the number 1 gives [1],
    // the string "1" gives ["1"].
    Json key = Json::array();
    for (const std::string& field : fields) {
      values.push_back(field_value(run.record, field));
      key.push_back(values.back());
    }
    // A new key gets the index of the group about to be appended; a known key keeps the index it
    // has.
    auto [it, added] = index_of.try_emplace(key.dump(), table.groups.size());
    if (added) {
      table.groups.push_back({std::move(values), 0, {}, {}});
      members.emplace_back();
    }
    members[it->second].push_back(&run);
  }
  for (std::size_t g = 0; g < table.groups.size(); ++g) {
    Group& group = table.groups[g];
    group.runs = static_cast<int>(members[g].size());
    std::vector<double> totals;
    for (const RecordedRun* run : members[g]) totals.push_back(run->total_seconds);
    // A group is created together with its first member, so median_of does not meet an empty list
    // here.
    group.total = statistics_of(totals);
    for (int p = 0; p < phase_count; ++p) {
      std::vector<double> seconds;
      for (const RecordedRun* run : members[g])
        seconds.push_back(run->phase_seconds[static_cast<std::size_t>(p)]);
      group.phase_medians[static_cast<std::size_t>(p)] = median_of(seconds);
    }
  }
  // Fastest first; groups of the same median in the order their runs came.
  std::stable_sort(table.groups.begin(), table.groups.end(),
                   [](const Group& a, const Group& b) { return a.total.median < b.total.median; });
  return table;
}

std::string leaf_text(const std::vector<Leaf>& leaves, const std::string& name) {
  for (const Leaf& leaf : leaves) {
    if (leaf.name == name) return leaf.text;
  }
  // The same text as for null, so differing_leaves sees no difference between a group that lacks a
  // leaf and one where it is null.
  return "-";
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::vector<Leaf> leaves_of(const Table& table, const Group& group) {
  std::vector<Leaf> leaves;
  for (std::size_t f = 0; f < table.fields.size(); ++f)
    add_leaves(table.fields[f], group.values[f], leaves);
  return leaves;
}

std::vector<std::string> differing_leaves(const Table& table, const std::vector<Group>& groups) {
  std::vector<std::vector<Leaf>> leaves;
  for (const Group& group : groups) leaves.push_back(leaves_of(table, group));
  std::vector<std::string> differing;
  for (const std::string& name : all_leaf_names(table, groups)) {
    for (const auto& group_leaves : leaves) {
      // Comparing with the first group is enough: if all equal it, they equal each other. A single
      // group therefore has no differing leaves.
      if (leaf_text(group_leaves, name) != leaf_text(leaves.front(), name)) {
        differing.push_back(name);
        break;
      }
    }
  }
  return differing;
}

std::string table_text(const Table& table) {
  const std::vector<std::string> differing = differing_leaves(table, table.groups);
  std::string text = counted(static_cast<std::size_t>(table.runs), "run", "runs") + " in " +
                     counted(table.groups.size(), "group", "groups") +
                     "; seconds: total_seconds, and the median of each phase (p1-p8)\n";
  // The leaves that every group shares, once above the table.
  std::vector<std::vector<std::string>> shared;
  for (const std::string& name : all_leaf_names(table, table.groups)) {
    if (std::find(differing.begin(), differing.end(), name) == differing.end()) {
      // The empty first cell has width 0, so the column gap after it indents the line by two
      // blanks. With no groups there are no names, and front() is not reached.
      shared.push_back({"", name, leaf_text(leaves_of(table, table.groups.front()), name)});
    }
  }
  if (!shared.empty()) {
    text += table.groups.size() == 1 ? "the group:\n" : "the same in every group:\n";
    text += aligned(shared, {false, false, false});
  }
  // With nothing to tell groups apart, a "group" column stands in, and each row must then put
  // "all" under it to stay in step with the header.
  std::vector<std::string> header =
      differing.empty() ? std::vector<std::string>{"group"} : differing;
  const std::size_t name_columns = header.size();
  for (const char* figure : {"runs", "median", "MAD", "min", "max"}) header.push_back(figure);
  for (int p = 1; p <= phase_count; ++p) header.push_back("p" + std::to_string(p));
  std::vector<std::vector<std::string>> rows{header};
  for (const Group& group : table.groups) {
    const std::vector<Leaf> leaves = leaves_of(table, group);
    std::vector<std::string> row;
    if (differing.empty()) row.push_back("all");
    for (const std::string& name : differing) row.push_back(leaf_text(leaves, name));
    row.push_back(std::to_string(group.runs));
    for (double seconds : {group.total.median, group.total.mad, group.total.min, group.total.max}) {
      row.push_back(seconds_text(seconds));
    }
    for (double seconds : group.phase_medians) row.push_back(seconds_text(seconds));
    rows.push_back(std::move(row));
  }
  // Everything after the naming columns is a figure, so only the first `name_columns` are set to
  // left alignment.
  std::vector<bool> right_aligned(header.size(), true);
  std::fill_n(right_aligned.begin(), name_columns, false);
  return text + aligned(rows, right_aligned);
}

std::string table_json(const Table& table) {
  Json json;
  json["runs"] = table.runs;
  json["by"] = table.fields;
  json["groups"] = Json::array();
  for (const Group& group : table.groups) {
    Json fields = Json::object();
    for (std::size_t f = 0; f < table.fields.size(); ++f) fields[table.fields[f]] = group.values[f];
    // Each inner brace is a pair that starts with a string, which makes the library build an
    // object from them. The figures go out unrounded, unlike the four decimals of the text.
    json["groups"].push_back({{"fields", fields},
                              {"runs", group.runs},
                              {"median", group.total.median},
                              {"mad", group.total.mad},
                              {"min", group.total.min},
                              {"max", group.total.max},
                              {"phase_medians", group.phase_medians}});
  }
  // With `replace`, invalid UTF-8 in a string becomes U+FFFD; the default handler would throw.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace quillmere::report
