// The results record: the JSON line of a run, the machine facts in it, and appending lines
// to a file that other runs share.
#include "bench/record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/append_file.h"
#include "platform/system_facts.h"
#include "runtime/build_info.h"

namespace quillmere {
namespace {

// Boundaries 1 ms apart at first, then growing: phase p takes p milliseconds.
constexpr std::int64_t boundaries[phase_count + 1] = {5'000'000'000, 5'001'000'000, 5'003'000'000,
                                                      5'006'000'000, 5'010'000'000, 5'015'000'000,
                                                      5'021'000'000, 5'028'000'000, 5'036'000'000};

const RecordFacts some_facts{"2026-12-24T05:00:12Z", "AMD EPYC 7B13", "Linux 6.1.0-18-amd64",
                             "text", ""};

nlohmann::json parsed(const std::string& line) {
  return nlohmann::json::parse(line);
}

TEST(RecordLine, IsOneLineOfJsonWithTheFieldsOfSchemaOneInOrder) {
  std::string line = record_line(" .2109375", boundaries, some_facts);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  nlohmann::ordered_json record = nlohmann::ordered_json::parse(line);
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"schema", "result", "phase_seconds", "total_seconds", "time",
                                      "cpu", "kernel", "version", "build", "display",
                                      "protocol"}));
  EXPECT_EQ(record["schema"], 1);
  EXPECT_EQ(record["time"], "2026-12-24T05:00:12Z");
  EXPECT_EQ(record["cpu"], "AMD EPYC 7B13");
  EXPECT_EQ(record["kernel"], "Linux 6.1.0-18-amd64");
  EXPECT_EQ(record["display"], "text");
  EXPECT_TRUE(record["protocol"].is_null());
  EXPECT_EQ(record["version"], std::string(build_info.version));
  EXPECT_EQ(record["build"]["compiler"], std::string(build_info.compiler));
  EXPECT_EQ(record["build"]["type"], std::string(build_info.build_type));
}

// Pictures name the protocol they were sent in, so that runs of the two can be told apart.
TEST(RecordLine, PicturesNameTheirProtocol) {
  for (const char* protocol : {"sixel", "kitty"}) {
    RecordFacts facts = some_facts;
    facts.display = "pictures";
    facts.protocol = protocol;
    nlohmann::json record = parsed(record_line(" 1", boundaries, facts));
    EXPECT_EQ(record["display"], "pictures");
    EXPECT_EQ(record["protocol"], protocol);
  }
}

// The seconds of each phase are the differences of the boundaries, the total their sum.
TEST(RecordLine, PhaseSecondsComeFromTheBoundariesAndAddUpToTheTotal) {
  nlohmann::json record = parsed(record_line(" .036", boundaries, some_facts));
  ASSERT_EQ(record["phase_seconds"].size(), 8u);
  for (int phase = 1; phase <= phase_count; ++phase) {
    EXPECT_DOUBLE_EQ(record["phase_seconds"][phase - 1].get<double>(), phase / 1000.0)
        << "phase " << phase;
  }
  EXPECT_DOUBLE_EQ(record["total_seconds"].get<double>(), 0.036);
}

// The result is the number that the Result shows, in either notation of the number text.
TEST(RecordLine, ResultIsTheValueOfThePrintedText) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {" .2109375", 0.2109375}, {" 41.25", 41.25},    {" 41.2578125", 41.2578125},
      {"-86399.5", -86399.5},   {" 1.5D-03", 0.0015}, {" 0", 0},
  };
  for (const Case& c : cases) {
    nlohmann::json record = parsed(record_line(c.text, boundaries, some_facts));
    EXPECT_EQ(record["result"].get<double>(), c.value) << c.text;
  }
}

// Whatever the machine says about itself, the line stays one line of valid JSON: quotes,
// backslashes and line ends are escaped, bytes that are not UTF-8 replaced, and a processor
// that has no name is null.
TEST(RecordLine, MachineFactsOfAnyBytesKeepTheLineValid) {
  struct Case {
    std::string cpu;
    nlohmann::json expected;
  };
  const Case cases[] = {
      {"Intel(R) \"Core\" \\ i7\nsecond line", "Intel(R) \"Core\" \\ i7\nsecond line"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"bad \xFF\xFE byte", "bad \xEF\xBF\xBD\xEF\xBF\xBD byte"},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    RecordFacts facts = some_facts;
    facts.cpu = c.cpu;
    std::string line = record_line(" 1", boundaries, facts);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(parsed(line)["cpu"], c.expected) << line;
  }
}

TEST(CpuModelName, IsTheFirstProcessorsModelNameField) {
  struct Case {
    const char* cpuinfo;
    const char* name;
  };
  const Case cases[] = {
      {"processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel\t\t: 1\nmodel name\t: AMD EPYC 7B13\n"
       "processor\t: 1\nmodel name\t: Other\n",
       "AMD EPYC 7B13"},
      {"model name\t:   padded name  \r\n", "padded name"},
      {"model name: no tab and no line end", "no tab and no line end"},
      {"model\t\t: 1\nmodel names\t: not this\n", ""},  // only the exact field
      {"processor\t: 0\nFeatures\t: fp asimd\n", ""},   // a machine that gives no name
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::cpu_model_name_in(c.cpuinfo), c.name);
}

TEST(UtcTimeText, IsIso8601ToTheSecond) {
  EXPECT_EQ(platform::utc_time_text(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(platform::utc_time_text(1798088412), "2026-12-24T05:00:12Z");
  EXPECT_EQ(platform::utc_time_text(951782400), "2000-02-29T00:00:00Z");
}

class AppendFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillmere-record-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    path_ = directory_ + "/runs.jsonl";
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(directory_.c_str());
  }
  std::string contents() const {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string directory_;
  std::string path_;
};

// Two writers on one file, as two runs sharing a record: every line lands whole after
// what is there, nothing is overwritten.
TEST_F(AppendFile, WritersSharingAFileAppendWholeLinesAfterWhatIsThere) {
  { std::ofstream(path_) << "earlier line\n"; }
  std::string problem;
  int first = platform::open_append_file(path_, problem);
  int second = platform::open_append_file(path_, problem);
  ASSERT_GE(first, 0) << problem;
  ASSERT_GE(second, 0) << problem;
  EXPECT_TRUE(platform::append_line(first, "first 1\n", problem)) << problem;
  EXPECT_TRUE(platform::append_line(second, "second 1\n", problem)) << problem;
  EXPECT_TRUE(platform::append_line(first, "first 2\n", problem)) << problem;
  close(first);
  close(second);
  EXPECT_EQ(contents(), "earlier line\nfirst 1\nsecond 1\nfirst 2\n");
}

TEST_F(AppendFile, AMissingFileIsCreated) {
  std::string problem;
  int descriptor = platform::open_append_file(path_, problem);
  ASSERT_GE(descriptor, 0) << problem;
  EXPECT_TRUE(platform::append_line(descriptor, "line\n", problem));
  close(descriptor);
  EXPECT_EQ(contents(), "line\n");
}

// A file that cannot be opened gives the system's reason at once; a FIFO that nobody reads
// does not hold the program.
TEST_F(AppendFile, AFileThatCannotBeOpenedGivesTheReasonAtOnce) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {directory_ + "/missing/runs.jsonl", "No such file or directory"},
      {directory_, "Is a directory"},
      {path_, "No such device or address"},  // the FIFO
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(platform::open_append_file(c.path, problem), -1) << c.path;
    EXPECT_EQ(problem, c.reason) << c.path;
  }
}

TEST(AppendLine, AFailingWriteGivesTheReason) {
  std::string problem;
  int descriptor = platform::open_append_file("/dev/full", problem);
  ASSERT_GE(descriptor, 0) << problem;
  EXPECT_FALSE(platform::append_line(descriptor, "line\n", problem));
  EXPECT_EQ(problem, "No space left on device");
  close(descriptor);
}

// The message for --record names the file; a control byte in its name cannot reach the
// terminal.
TEST(OpenRunRecord, TheMessageNamesTheFileWithControlBytesShown) {
  std::string problem;
  EXPECT_FALSE(open_run_record("/nonexistent-dir/\x1b[2Jruns.jsonl", problem));
  EXPECT_EQ(problem,
            "cannot open the record file /nonexistent-dir/\\x1B[2Jruns.jsonl: "
            "No such file or directory");
}

}  // namespace
}  // namespace quillmere
