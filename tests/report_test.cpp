// quillmere-report's pieces: reading records of either schema, grouping runs and their
// figures, the table as text and JSON, and the chart drawn on the Screen, compared pixel for
// pixel with a plain model of its layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "display/screen.h"
#include "platform/font.h"
#include "report/chart.h"
#include "report/records.h"
#include "report/table.h"

namespace quillmere::report {
namespace {

using Json = nlohmann::ordered_json;

const std::string data = QUILLMERE_TEST_DATA "/report/";

// A schema 1 line as quillmere writes it, with the total, display and phases given.
std::string schema_one(double total, const std::string& display = "text",
                       const std::string& phases = "[0.02,0.02,0.02,0.02,0.02,0.02,0.02,0.02]") {
  return R"({"schema":1,"result":0.16,"phase_seconds":)" + phases + R"(,"total_seconds":)" +
         Json(total).dump() +
         R"(,"time":"2026-12-24T05:00:12Z","cpu":"AMD EPYC","kernel":"Linux 6.1.0-18-amd64",)"
         R"("version":"0.1","build":{"compiler":"GNU 12.2.0","type":"RelWithDebInfo"},)"
         R"("display":")" +
         display + R"("})";
}

std::vector<RecordedRun> runs_of(const std::vector<std::string>& lines) {
  std::vector<RecordedRun> runs;
  for (const std::string& line : lines) {
    std::string problem;
    auto run = read_record(line, problem);
    EXPECT_TRUE(run) << line << ": " << problem;
    if (run) runs.push_back(*run);
  }
  return runs;
}

std::vector<RecordedRun> runs_in(const std::string& file) {
  std::ifstream in(data + file);
  EXPECT_TRUE(in) << data + file;
  std::vector<RecordedRun> runs;
  std::ostringstream messages;
  read_records(in, file, runs, messages);
  return runs;
}

// ---- Records ---------------------------------------------------------------------------

TEST(ReadRecord, TakesSchemaOneAndTwoAndFillsInTheFieldsOlderRecordsLack) {
  std::string problem;
  auto one = read_record(schema_one(0.16), problem);
  ASSERT_TRUE(one) << problem;
  EXPECT_EQ(one->total_seconds, 0.16);
  EXPECT_EQ(one->phase_seconds[7], 0.02);
  EXPECT_EQ(one->record["unit"], "x87");
  EXPECT_FALSE(one->record.contains("protocol"));  // no pictures, no protocol

  auto pictures = read_record(schema_one(0.16, "pictures"), problem);
  ASSERT_TRUE(pictures) << problem;
  EXPECT_EQ(pictures->record["protocol"], "sixel");

  std::ifstream in(data + "three_displays.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  auto two = read_record(line, problem);
  ASSERT_TRUE(two) << problem;
  EXPECT_EQ(two->record["schema"], 2);
  EXPECT_EQ(two->record["display"], "hidden");
  EXPECT_EQ(two->record["build"]["flags"], "-O2 -g -DNDEBUG");
  EXPECT_EQ(two->total_seconds, 0.15);

  // Fields that a record has are kept as they are.
  Json software = Json::parse(line);
  software["unit"] = "software";
  software["display"] = "pictures";
  software["protocol"] = "kitty";
  auto kept = read_record(software.dump(), problem);
  ASSERT_TRUE(kept) << problem;
  EXPECT_EQ(kept->record["unit"], "software");
  EXPECT_EQ(kept->record["protocol"], "kitty");
}

TEST(ReadRecord, NamesWhatIsWrongWithALineThatIsNoRecord) {
  struct Case {
    std::string line;
    const char* problem;
  };
  const Case cases[] = {
      {"not a record", "not JSON"},
      {schema_one(0.16).substr(1), "not JSON"},
      {"{\"schema\":1,", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {"{\"total_seconds\":0.16}", "no schema"},
      {R"({"schema":3,"total_seconds":0.16})", "schema 3 is not one this program reads (1 or 2)"},
      {R"({"schema":"1","total_seconds":0.16})",
       "schema \"1\" is not one this program reads (1 or 2)"},
      {R"({"schema":1,"phase_seconds":[0,0,0,0,0,0,0,0]})",
       "total_seconds is not a positive number"},
      {schema_one(0), "total_seconds is not a positive number"},
      {schema_one(-0.5), "total_seconds is not a positive number"},
      {R"({"schema":1,"total_seconds":"0.16","phase_seconds":[0,0,0,0,0,0,0,0]})",
       "total_seconds is not a positive number"},
      {schema_one(0.16, "text", "[0.02,0.02,0.02,0.02,0.02,0.02,0.02]"),
       "phase_seconds is not 8 numbers of 0 or more"},
      {schema_one(0.16, "text", "[0.02,0.02,0.02,0.02,0.02,0.02,0.02,-0.02]"),
       "phase_seconds is not 8 numbers of 0 or more"},
      {schema_one(0.16, "text", "[0.02,0.02,0.02,0.02,0.02,0.02,0.02,null]"),
       "phase_seconds is not 8 numbers of 0 or more"},
      {schema_one(0.16, "text", "{}"), "phase_seconds is not 8 numbers of 0 or more"},
      {R"({"schema":1,"total_seconds":0.16})", "phase_seconds is not 8 numbers of 0 or more"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(read_record(c.line, problem)) << c.line;
    EXPECT_EQ(problem, c.problem) << c.line;
  }
}

// Bad lines are told with the file's name and the line's number and skipped; blank lines
// are passed over; a last line without a line end counts.
TEST(ReadRecords, TellsEachBadLineWithItsFileAndNumberAndReadsTheRest) {
  std::istringstream in(schema_one(0.15) + "\n\n  \r\n" + "garbage\n" + schema_one(0.16) + "\n" +
                        R"({"schema":7})" + "\n" + schema_one(0.17));
  std::vector<RecordedRun> runs;
  std::ostringstream messages;
  EXPECT_EQ(read_records(in, "runs\x1b.jsonl", runs, messages), 2);
  EXPECT_EQ(
      messages.str(),
      "quillmere-report: runs\\x1B.jsonl:4: not JSON\n"
      "quillmere-report: runs\\x1B.jsonl:6: schema 7 is not one this program reads (1 or 2)\n");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[2].total_seconds, 0.17);
}

// Kept fields: only what the grouping reaches stays in a run's record.
TEST(ReadRecords, KeepsOnlyTheFieldsAskedFor) {
  std::istringstream in(schema_one(0.15, "pictures"));
  std::vector<RecordedRun> runs;
  std::ostringstream messages;
  const std::vector<std::string> fields{"build.type", "protocol", "work"};
  EXPECT_EQ(read_records(in, "runs.jsonl", runs, messages, &fields), 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].record,
            Json::parse(R"({"build":{"compiler":"GNU 12.2.0","type":"RelWithDebInfo"},)"
                        R"("protocol":"sixel"})"));
  EXPECT_EQ(runs[0].total_seconds, 0.15);
}

// ---- Figures and groups ----------------------------------------------------------------

TEST(Statistics, MedianMadMinAndMax) {
  struct Case {
    std::vector<double> values;
    Statistics expected;
  };
  const Case cases[] = {
      {{0.5}, {0.5, 0, 0.5, 0.5}},
      {{3, 1, 2}, {2, 1, 1, 3}},
      {{4, 1, 3, 2}, {2.5, 1, 1, 4}},       // an even count: the mean of the middle two
      {{1, 2, 3, 4, 100}, {3, 1, 1, 100}},  // one far run moves neither median nor MAD
      {{0.2, 0.2, 0.2, 0.9}, {0.2, 0, 0.2, 0.9}},
      {{0.15, 0.16}, {0.155, 0.005, 0.15, 0.16}},
  };
  for (const Case& c : cases) {
    const Statistics s = statistics_of(c.values);
    EXPECT_DOUBLE_EQ(s.median, c.expected.median) << testing::PrintToString(c.values);
    EXPECT_NEAR(s.mad, c.expected.mad, 1e-15) << testing::PrintToString(c.values);
    EXPECT_EQ(s.min, c.expected.min) << testing::PrintToString(c.values);
    EXPECT_EQ(s.max, c.expected.max) << testing::PrintToString(c.values);
  }
}

TEST(GroupFields, ReadsAByListAndRefusesNamesNoRecordHolds) {
  std::string problem;
  EXPECT_EQ(group_fields_of("display", problem), (std::vector<std::string>{"display"}));
  EXPECT_EQ(group_fields_of("cpu,build.type,cpu_id.family", problem),
            (std::vector<std::string>{"cpu", "build.type", "cpu_id.family"}));
  struct Case {
    const char* list;
    const char* problem;
  };
  const Case cases[] = {
      {"", "--by: an empty field name in ''"},
      {"cpu,", "--by: an empty field name in 'cpu,'"},
      {",cpu", "--by: an empty field name in ',cpu'"},
      {"build.", "--by: an empty field name in 'build.'"},
      {"build..type", "--by: an empty field name in 'build..type'"},
      {"cpy", "--by: no record has a field 'cpy'"},
      {"display,colour.depth", "--by: no record has a field 'colour'"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(group_fields_of(c.list, problem)) << c.list;
    EXPECT_EQ(problem, c.problem) << c.list;
  }
}

// By default the runs of one machine and build fall in one group for each display; the
// groups come fastest first, each with its figures and its phases' medians.
TEST(MakeTable, GroupsByMachineAndBuildAndSortsByTheMedian) {
  const Table table = make_table(runs_in("three_displays.jsonl"), default_group_fields());
  EXPECT_EQ(table.runs, 8);
  ASSERT_EQ(table.groups.size(), 3u);
  const std::size_t display = 8;  // its place in the default fields
  ASSERT_EQ(table.fields[display], "display");
  const char* order[] = {"hidden", "text", "window"};
  const int counts[] = {3, 2, 3};
  for (std::size_t g = 0; g < 3; ++g) {
    EXPECT_EQ(table.groups[g].values[display], order[g]);
    EXPECT_EQ(table.groups[g].runs, counts[g]);
  }
  const Group& window = table.groups[2];
  EXPECT_DOUBLE_EQ(window.total.median, 0.175);
  EXPECT_NEAR(window.total.mad, 0.004, 1e-15);
  EXPECT_EQ(window.total.min, 0.171);
  EXPECT_EQ(window.total.max, 0.190);
  const std::array<double, phase_count> medians{0.020, 0.021, 0.020, 0.020,
                                                0.023, 0.024, 0.023, 0.024};
  for (int p = 0; p < phase_count; ++p) EXPECT_DOUBLE_EQ(window.phase_medians[p], medians[p]) << p;
  EXPECT_DOUBLE_EQ(table.groups[1].phase_medians[3], 0.0185);  // two runs: the mean of 18 and 19 ms
}

TEST(MakeTable, GroupsByTheFieldsAskedForAndAFieldARecordLacksIsNull) {
  std::vector<RecordedRun> runs = runs_in("three_displays.jsonl");
  for (const std::string& line : {schema_one(0.3), schema_one(0.1, "pictures")}) {
    auto more = runs_of({line});
    runs.insert(runs.end(), more.begin(), more.end());
  }
  struct Case {
    std::vector<std::string> by;
    std::vector<std::string> groups;  // each group's values, as JSON, fastest first
  };
  const Case cases[] = {
      {{"work"}, {"[\"screen\"]", "[null]"}},  // schema 1 has no work; its two runs' median .2
      {{"schema"}, {"[2]", "[1]"}},            // a median of .1615 against .2
      {{"build.type"}, {"[\"RelWithDebInfo\"]"}},
      {{"unit", "protocol"}, {"[\"x87\",\"sixel\"]", "[\"x87\",null]"}},
      {{"cpu_id.family", "output"}, {"[25,\"file\"]", "[25,\"terminal\"]", "[null,null]"}},
  };
  for (const Case& c : cases) {
    const Table table = make_table(runs, c.by);
    std::vector<std::string> groups;
    for (const Group& group : table.groups) groups.push_back(Json(group.values).dump());
    EXPECT_EQ(groups, c.groups) << testing::PrintToString(c.by);
  }
}

// A field that is an object is named by its members: the ones in which groups differ
// become the table's columns, the others are said once above it; a group without the
// object shows "-" for each member.
TEST(TableText, ColumnsForWhatDiffersAndTheRestOnceAbove) {
  std::vector<RecordedRun> runs = runs_in("three_displays.jsonl");
  auto old = runs_of({schema_one(0.2, "text"), schema_one(0.3, "text")});
  runs.insert(runs.end(), old.begin(), old.end());
  const Table table = make_table(runs, {"cpu", "cpu_id", "build", "display"});
  EXPECT_EQ(
      table_text(table),
      "10 runs in 4 groups; seconds: total_seconds, and the median of each phase (p1-p8)\n"
      "the same in every group:\n"
      "  build.compiler  GNU 12.2.0\n"
      "  build.type      RelWithDebInfo\n"
      "cpu            cpu_id.brand                     cpu_id.vendor  cpu_id.family  cpu_id.model  "
      "cpu_id.stepping  build.flags      display  runs  median     MAD     min     max      p1     "
      " p2      "
      "p3      p4      p5      p6      p7      p8\n"
      "AMD EPYC 7B13  AMD EPYC 7B13 64-Core Processor  AuthenticAMD   25             1             "
      "1                -O2 -g -DNDEBUG  hidden      3  0.1500  0.0020  0.1480  0.1530  0.0160  "
      "0.0180  "
      "0.0160  0.0170  0.0200  0.0200  0.0210  0.0220\n"
      "AMD EPYC 7B13  AMD EPYC 7B13 64-Core Processor  AuthenticAMD   25             1             "
      "1                -O2 -g -DNDEBUG  text        2  0.1615  0.0005  0.1610  0.1620  0.0180  "
      "0.0190  "
      "0.0180  0.0185  0.0210  0.0220  0.0220  0.0230\n"
      "AMD EPYC 7B13  AMD EPYC 7B13 64-Core Processor  AuthenticAMD   25             1             "
      "1                -O2 -g -DNDEBUG  window      3  0.1750  0.0040  0.1710  0.1900  0.0200  "
      "0.0210  "
      "0.0200  0.0200  0.0230  0.0240  0.0230  0.0240\n"
      "AMD EPYC       -                                -              -              -             "
      "-                -                text        2  0.2500  0.0500  0.2000  0.3000  0.0200  "
      "0.0200  "
      "0.0200  0.0200  0.0200  0.0200  0.0200  0.0200\n");
}

TEST(TableText, OneGroupIsTheGroupAll) {
  const Table table = make_table(runs_of({schema_one(0.15), schema_one(0.17)}), {"cpu", "display"});
  EXPECT_EQ(table_text(table),
            "2 runs in 1 group; seconds: total_seconds, and the median of each phase (p1-p8)\n"
            "the group:\n"
            "  cpu      AMD EPYC\n"
            "  display  text\n"
            "group  runs  median     MAD     min     max      p1      p2      p3      p4      p5   "
            "   p6      p7      p8\n"
            "all       2  0.1600  0.0100  0.1500  0.1700  0.0200  0.0200  0.0200  0.0200  0.0200  "
            "0.0200  0.0200  0.0200\n");
}

// Whatever bytes a record's texts hold, the table cannot carry a terminal's control
// sequence, and a text of many-byte characters keeps the columns aligned.
TEST(TableText, ControlBytesAreShownAsEscapesAndWideCharactersAlign) {
  Json odd = Json::parse(schema_one(0.2));
  odd["cpu"] = "caf\xC3\xA9 \x1b[2J";
  const Table table = make_table(runs_of({schema_one(0.1), odd.dump()}), {"cpu"});
  const std::string text = table_text(table);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("caf\xC3\xA9 \\x1B[2J  "), std::string::npos) << text;
  EXPECT_NE(text.find("\nAMD EPYC         1  0.1000"), std::string::npos) << text;
  EXPECT_NE(text.find("\ncaf\xC3\xA9 \\x1B[2J     1  0.2000"), std::string::npos) << text;
}

TEST(TableJson, HoldsTheSameTableForAProgram) {
  std::vector<RecordedRun> runs = runs_in("three_displays.jsonl");
  const Table table = make_table(runs, {"display", "build.type"});
  const Json json = Json::parse(table_json(table));
  EXPECT_EQ(json["runs"], 8);
  EXPECT_EQ(json["by"], Json::parse(R"(["display","build.type"])"));
  ASSERT_EQ(json["groups"].size(), 3u);
  const Json& text = json["groups"][1];
  EXPECT_EQ(text["fields"], Json::parse(R"({"display":"text","build.type":"RelWithDebInfo"})"));
  EXPECT_EQ(text["runs"], 2);
  EXPECT_DOUBLE_EQ(text["median"].get<double>(), 0.1615);
  EXPECT_DOUBLE_EQ(text["mad"].get<double>(), 0.0005);
  EXPECT_EQ(text["min"], 0.161);
  EXPECT_EQ(text["max"], 0.162);
  ASSERT_EQ(text["phase_medians"].size(), 8u);
  EXPECT_DOUBLE_EQ(text["phase_medians"][3].get<double>(), 0.0185);
}

// ---- The chart's pieces ----------------------------------------------------------------

TEST(ChartScale, TheSmallestRoundStepThatReachesTheLargestInEightWithRoomForLabels) {
  struct Case {
    double largest;
    double step;
    int intervals;
  };
  const Case cases[] = {
      {0.19, 0.05, 4},                        // .02 would take 10 steps
      {0.16, 0.02, 8},  {0.2, 0.05, 4},       // reaching it exactly, not a step more
      {0.161, 0.05, 4}, {1.62, 0.5, 4},       // 0.2 would take 9 steps
      {47.2, 10, 5},    {0.0031, 0.0005, 7},  // labels "0.0035" fit 50 pixels
  };
  for (const Case& c : cases) {
    const Scale scale = scale_for(c.largest);
    EXPECT_DOUBLE_EQ(scale.value(1), c.step) << c.largest;
    EXPECT_EQ(scale.intervals, c.intervals) << c.largest;
    EXPECT_GE(scale.end(), c.largest) << c.largest;
  }
  EXPECT_EQ(tick_label(scale_for(0.16).value(3)), "0.06");
  EXPECT_EQ(tick_label(0), "0");
  EXPECT_EQ(tick_label(scale_for(0.19).value(3)), "0.15");
  EXPECT_EQ(tick_label(scale_for(47.2).value(5)), "50");
}

// A field's words that every group shown shares at its start or end say nothing of the
// groups: they are left out of the names, each name keeping a word.
TEST(ChartTexts, NamesLeaveOutTheWordsEveryGroupShares) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> distinct;
  };
  const Case cases[] = {
      {{"AMD EPYC 7B13 64-Core Processor", "AMD EPYC 7763 64-Core Processor"}, {"7B13", "7763"}},
      {{"AMD EPYC", "AMD EPYC 7B13"}, {"EPYC", "EPYC 7B13"}},  // a word kept in each
      {{"GNU 12.2.0", "Clang 14.0.6"}, {"GNU 12.2.0", "Clang 14.0.6"}},
      {{"-O2 -g -DNDEBUG", "-O3 -g -DNDEBUG", "-O2 -DNDEBUG"}, {"-O2 -g", "-O3 -g", "-O2"}},
      {{"hidden", "text"}, {"hidden", "text"}},
      {{"a b", "a b", "c"}, {"a b", "a b", "c"}},
      {{"", "x"}, {"", "x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(distinct_words(c.texts), c.distinct) << testing::PrintToString(c.texts);
  }
}

TEST(ChartTexts, MediansInFourDigitsAndNamesCutToFit) {
  EXPECT_EQ(median_text(0.149731), "0.1497");
  EXPECT_EQ(median_text(0.15), "0.15");
  EXPECT_EQ(median_text(0.81), "0.81");
  EXPECT_EQ(median_text(47.23456), "47.23");
  EXPECT_EQ(median_text(2.93), "2.93");
  EXPECT_EQ(median_text(123456.7), "1.23e+05");  // fewer digits where 4 do not fit
  EXPECT_EQ(median_text(0.00001234), "1.23e-05");
  struct Case {
    std::vector<std::string> parts;
    std::size_t width;
    const char* name;
  };
  const Case cases[] = {
      {{"hidden"}, 18, "hidden"},
      {{"hidden", "screen"}, 18, "hidden screen"},
      {{"AMD EPYC 7B13 64-Core Processor"}, 18, "AMD EPYC 7B13 64-C"},
      // The long part cut, the short kept whole.
      {{"AMD EPYC 7B13 64-Core Processor", "text"}, 18, "AMD EPYC 7B13 text"},
      // Both long: each cut alike, the column left over to the first.
      {{"Intel Xeon Gold 6338", "RelWithDebInfo"}, 18, "Intel Xeo RelWithD"},
      {{"caf\xC3\xA9", "\x01x"}, 18, "caf? ?x"},
      {{"ab", "cd"}, 2, "a "},  // less room than parts: the first part's first column
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitted_name(c.parts, c.width), c.name) << testing::PrintToString(c.parts);
    EXPECT_LE(fitted_name(c.parts, c.width).size(), c.width);
  }
}

// ---- The chart, pixel for pixel --------------------------------------------------------

// What a chart shows, as a person reading the records works it out.
struct ExpectedGroup {
  std::string name;
  std::string median_text;
  double median, min, max;
  std::array<double, phase_count> phases;
};

struct ExpectedChart {
  std::string title;
  std::vector<ExpectedGroup> groups;
  double scale_end;
  std::vector<std::string> tick_labels;  // one a tick, from 0
  std::string shown;
};

// The chart as plain pixels, drawn one at a time from the layout's description.
class ChartModel {
 public:
  explicit ChartModel(const ExpectedChart& chart) {
    text(1, 1, chart.title);
    text(2, 1, "Bar: the median, its phases 1-8 in proportion. Line under it: min to max.");
    const int intervals = static_cast<int>(chart.tick_labels.size()) - 1;
    for (int i = 0; i <= intervals; ++i) {
      const int x = 224 + static_cast<int>(std::lround(400.0 * i / intervals));
      const int n = static_cast<int>(chart.tick_labels[i].size());
      // Centred under the tick as the cells allow, inside the frame.
      text(21, std::clamp((x + 4 - 4 * n) / 8 + 1, 2, 80 - n), chart.tick_labels[i]);
      for (int y = 155; y <= 157; ++y) set(x, y);
    }
    text(23, 2, chart.shown);
    for (int x = 0; x < 640; ++x) set(x, 17), set(x, 199);
    for (int y = 17; y < 200; ++y) set(0, y), set(639, y);
    for (int x = 224; x <= 624; ++x) set(x, 154);
    for (int y = 22; y <= 154; ++y) set(224, y);
    for (std::size_t g = 0; g < chart.groups.size(); ++g)
      group(4 + 2 * static_cast<int>(g), chart.groups[g], chart.scale_end);
  }

  int pixel(int x, int y) const { return pixels_[y][x]; }

 private:
  void set(int x, int y) { pixels_[y][x] = 1; }

  // Drawing a glyph replaces its whole cell; the lines come afterwards.
  void text(int row, int column, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const int x0 = 8 * (column - 1 + static_cast<int>(i));
      for (int r = 0; r < 8; ++r) {
        const auto bits = platform::font_glyphs[static_cast<unsigned char>(s[i])][r];
        for (int b = 0; b < 8; ++b) pixels_[8 * (row - 1) + r][x0 + b] = (bits >> (7 - b)) & 1;
      }
    }
  }

  static int x_of(double seconds, double end) {
    return 224 + static_cast<int>(std::lround(400 * seconds / end));
  }

  void group(int row, const ExpectedGroup& g, double end) {
    text(row, 2, g.name);
    text(row, 28 - static_cast<int>(g.median_text.size()), g.median_text);
    const int top = 8 * row - 10, bottom = 8 * row;
    const int right = x_of(g.median, end);
    double sum = 0;
    for (double p : g.phases) sum += p;
    std::vector<int> bounds{224};
    double so_far = 0;
    for (int p = 0; p < 8; ++p) {
      so_far += g.phases[p];
      // Phases that took no time at all leave nothing to cut the bar by.
      bounds.push_back(
          sum == 0 ? 224 : 224 + static_cast<int>(std::lround((right - 224) * so_far / sum)));
    }
    for (int p = 1; p <= 8; ++p) {
      // The digit's cell: its glyph columns 0-5 strictly inside, one clear column each side,
      // the nearest the middle.
      int best = 0, best_distance = 1 << 30;
      for (int column = 1; column <= 80; ++column) {
        const int x = 8 * (column - 1);
        const int distance = std::abs(2 * (x + 3) - (bounds[p - 1] + bounds[p]));
        if (bounds[p - 1] < x && x + 6 < bounds[p] && distance < best_distance)
          best = column, best_distance = distance;
      }
      if (best != 0) text(row, best, std::string(1, static_cast<char>('0' + p)));
    }
    for (int x = 224; x <= right; ++x) set(x, top), set(x, bottom);
    for (int y = top; y <= bottom; ++y) {
      set(224, y);
      set(right, y);
      for (int p = 1; p <= 7; ++p) set(bounds[p], y);
    }
    const int low = x_of(g.min, end), high = x_of(g.max, end), y = 8 * row + 3;
    for (int x = low; x <= high; ++x) set(x, y);
    for (int dy = -1; dy <= 1; ++dy) set(low, y + dy), set(high, y + dy);
  }

  std::array<std::array<int, 640>, 200> pixels_{};
};

void expect_screen_is(const ChartModel& model) {
  int differing = 0;
  std::string first;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (screen.pixel(x, y) == model.pixel(x, y)) continue;
      if (++differing <= 10) first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  }
  std::string row_texts;
  for (int row = 1; row <= 25; ++row) {
    std::string cells;
    for (int column = 0; column < 80; ++column)
      cells += static_cast<char>(screen.video.cell_byte((row - 1) * 80 + column) ?: ' ');
    row_texts += cells + "\n";
  }
  EXPECT_EQ(differing, 0) << "pixels that differ, the first:" << first << "\nthe cells drawn:\n"
                          << row_texts;
}

class Chart : public testing::Test {
 protected:
  void SetUp() override { reset_screen(); }
  void TearDown() override { reset_screen(); }
};

// Three displays of one machine: the groups named by the one field in which they differ,
// on a scale of 4 steps of .05 reaching the window runs' slowest, .19.
TEST_F(Chart, ThreeDisplaysOfOneMachine) {
  const Table table = make_table(runs_in("three_displays.jsonl"), default_group_fields());
  draw_chart(table);
  ExpectedChart expected{
      "Seconds a run (total_seconds): 8 runs in 3 groups, fastest first",
      {{"hidden", "0.15", 0.150, 0.148, 0.153, {16, 18, 16, 17, 20, 20, 21, 22}},
       {"text", "0.1615", 0.1615, 0.161, 0.162, {18, 19, 18, 18.5, 21, 22, 22, 23}},
       {"window", "0.175", 0.175, 0.171, 0.190, {20, 21, 20, 20, 23, 24, 23, 24}}},
      0.2,
      {"0", "0.05", "0.1", "0.15", "0.2"},
      "3 groups shown, none left out"};
  expect_screen_is(ChartModel(expected));
}

// Ten builds: the eight fastest shown, named by the two fields in which they differ; the
// shortest bars' phases too narrow for their digits, and one phase that takes most of a
// run; a line says that two groups are left out.
TEST_F(Chart, TheFastestEightOfTenGroupsAndWhatIsLeftOut) {
  std::vector<RecordedRun> runs;
  ExpectedChart expected{"Seconds a run (total_seconds): 20 runs in 10 groups, fastest first",
                         {},
                         1.0,
                         {"0", "0.2", "0.4", "0.6", "0.8", "1"},
                         "8 of 10 groups shown, 2 left out (the table has them all)"};
  const std::string slow_first_phase = "[0.9,0.02,0.02,0.02,0.02,0.02,0.02,0.02]";
  for (int build = 10; build >= 1;
       --build) {  // the slowest first: the order read is not the order shown
    // Build b's two runs take 0.1 b and 0.1 b + 0.02 seconds.
    for (double total : {0.1 * build, 0.1 * build + 0.02}) {
      Json record = Json::parse(
          schema_one(total, "text",
                     build == 8 ? slow_first_phase : "[0.02,0.02,0.02,0.02,0.02,0.02,0.02,0.02]"));
      record["source"] = "commit" + std::to_string(build);
      record["build"]["type"] = build % 2 == 0 ? "Release" : "Debug";
      runs.push_back(runs_of({record.dump()}).front());
    }
  }
  for (int build = 1; build <= 8; ++build) {
    std::array<double, phase_count> phases{1, 1, 1, 1, 1, 1, 1, 1};
    if (build == 8) phases = {0.9, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02};
    expected.groups.push_back(
        {"commit" + std::to_string(build) + " " + (build % 2 == 0 ? "Release" : "Debug"),
         "0." + std::to_string(build) + "1", 0.1 * build + 0.01, 0.1 * build, 0.1 * build + 0.02,
         phases});
  }
  draw_chart(make_table(runs, default_group_fields()));
  expect_screen_is(ChartModel(expected));
}

// A run whose phases all took no time (a record made by hand, say): a bar with no phases
// in it, beside one that has them.
TEST_F(Chart, ABarWithoutPhases) {
  const Table table = make_table(
      runs_of({schema_one(0.05, "text", "[0,0,0,0,0,0,0,0]"), schema_one(0.1, "window")}),
      {"display"});
  draw_chart(table);
  const std::array<double, phase_count> none{}, even{1, 1, 1, 1, 1, 1, 1, 1};
  expect_screen_is(ChartModel(
      {"Seconds a run (total_seconds): 2 runs in 2 groups, fastest first",
       {{"text", "0.05", 0.05, 0.05, 0.05, none}, {"window", "0.1", 0.1, 0.1, 0.1, even}},
       0.1,
       {"0", "0.02", "0.04", "0.06", "0.08", "0.1"},
       "2 groups shown, none left out"}));
}

// The picture written is the chart drawn; a file that cannot be written is told.
TEST_F(Chart, IsWrittenAsThePngOfTheScreen) {
  const Table table = make_table(runs_in("three_displays.jsonl"), {"display"});
  char directory[] = "/tmp/quillmere-chart-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string path = std::string(directory) + "/chart.png";
  std::string error;
  EXPECT_TRUE(write_chart(table, path, error)) << error;
  EXPECT_EQ(screen.video.cell_byte(0), 'S');  // the title's first letter: the chart drawn
  std::ifstream png(path, std::ios::binary);
  std::string signature(8, '\0');
  png.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
  std::remove(path.c_str());
  EXPECT_FALSE(write_chart(table, path + "/missing/chart.png", error));
  EXPECT_EQ(error, "cannot open " + path + "/missing/chart.png: No such file or directory");
  rmdir(directory);
}

}  // namespace
}  // namespace quillmere::report
