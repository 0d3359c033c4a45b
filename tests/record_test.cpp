// The results record: the JSON line of a run, the machine facts in it, and appending lines
// to a file that other runs share.
#include "bench/record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/append_file.h"
#include "platform/cpu_id.h"
#include "platform/system_facts.h"
#include "runtime/build_info.h"

namespace quillmere {
namespace {

// Boundaries 1 ms apart at first, then growing: phase p takes p milliseconds.
constexpr std::int64_t boundaries[phase_count + 1] = {5'000'000'000, 5'001'000'000, 5'003'000'000,
                                                      5'006'000'000, 5'010'000'000, 5'015'000'000,
                                                      5'021'000'000, 5'028'000'000, 5'036'000'000};

RecordFacts some_facts() {
  RecordFacts facts;
  facts.time = "2026-12-24T05:00:12.345Z";
  facts.output = "pipe";
  facts.work = "screen";
  facts.display = "hidden";
  facts.cpu = "AMD EPYC 7B13";
  facts.cpu_id = platform::CpuId{"AMD EPYC 7B13 64-Core Processor", "AuthenticAMD", 25, 1, 1};
  facts.cpus = 15;
  facts.cpus_allowed = 3;
  facts.load = 1.52;
  facts.kernel = "Linux 6.1.0-18-amd64";
  return facts;
}

constexpr RunPlace first_of_ten{1, 10};

nlohmann::json parsed(const std::string& line) {
  return nlohmann::json::parse(line);
}

TEST(RecordLine, IsOneLineOfJsonWithTheFieldsOfSchemaTwoInOrder) {
  std::string line = record_line(" .2109375", boundaries, {3, 10}, some_facts());
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  nlohmann::ordered_json record = nlohmann::ordered_json::parse(line);
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "schema", "run", "runs", "result", "phase_seconds", "total_seconds", "time",
                      "output", "work", "display", "protocol", "cpu", "cpu_id", "cpus",
                      "cpus_allowed", "load", "kernel", "version", "source", "build", "unit"}));
  EXPECT_EQ(record["schema"], 2);
  EXPECT_EQ(record["unit"], build_info.software_unit ? "software" : "x87");
  EXPECT_EQ(record["run"], 3);
  EXPECT_EQ(record["runs"], 10);
  EXPECT_EQ(record["time"], "2026-12-24T05:00:12.345Z");
  EXPECT_EQ(record["output"], "pipe");
  EXPECT_EQ(record["work"], "screen");
  EXPECT_EQ(record["display"], "hidden");
  EXPECT_TRUE(record["protocol"].is_null());
  EXPECT_EQ(record["cpu"], "AMD EPYC 7B13");
  EXPECT_EQ(record["cpu_id"],
            nlohmann::ordered_json::parse(R"({"brand":"AMD EPYC 7B13 64-Core Processor",
                                              "vendor":"AuthenticAMD","family":25,
                                              "model":1,"stepping":1})"));
  EXPECT_EQ(record["cpus"], 15);
  EXPECT_EQ(record["cpus_allowed"], 3);
  EXPECT_EQ(record["load"], 1.52);
  EXPECT_EQ(record["kernel"], "Linux 6.1.0-18-amd64");
  EXPECT_EQ(record["version"], std::string(build_info.version));
  EXPECT_EQ(record["source"], std::string(build_source()));
  EXPECT_EQ(record["build"]["compiler"], std::string(build_info.compiler));
  EXPECT_EQ(record["build"]["type"], std::string(build_info.build_type));
  EXPECT_EQ(record["build"]["flags"], std::string(build_info.flags));
}

// Pictures name the protocol they were sent in, so that runs of the two can be told apart.
TEST(RecordLine, PicturesNameTheirProtocol) {
  for (const char* protocol : {"sixel", "kitty"}) {
    RecordFacts facts = some_facts();
    facts.display = "pictures";
    facts.protocol = protocol;
    nlohmann::json record = parsed(record_line(" 1", boundaries, first_of_ten, facts));
    EXPECT_EQ(record["display"], "pictures");
    EXPECT_EQ(record["protocol"], protocol);
  }
}

// The seconds of each phase are the differences of the boundaries, the total their sum,
// each written with no more digits than the nanoseconds need.
TEST(RecordLine, PhaseSecondsComeFromTheBoundariesAndAddUpToTheTotal) {
  std::string line = record_line(" .036", boundaries, first_of_ten, some_facts());
  EXPECT_NE(line.find(R"("phase_seconds":[0.001,0.002,0.003,0.004,0.005,0.006,0.007,0.008],)"
                      R"("total_seconds":0.036,)"),
            std::string::npos)
      << line;
}

// The result is the number that the Result shows, in either notation of the number text,
// written as the shortest decimal that reads back as that double.
TEST(RecordLine, ResultIsTheValueOfThePrintedText) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {" .2109375", "0.2109375"}, {" 41.25", "41.25"},   {" 41.2578125", "41.2578125"},
      {"-86399.5", "-86399.5"},   {" 1.5D-03", "0.0015"}, {" 0", "0"},
      {" .1", "0.1"},  // not 0.10000000000000001
  };
  for (const Case& c : cases) {
    std::string line = record_line(c.text, boundaries, first_of_ten, some_facts());
    EXPECT_NE(line.find(std::string(",\"result\":") + c.written + ","), std::string::npos)
        << c.text << ": " << line;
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
    RecordFacts facts = some_facts();
    facts.cpu = c.cpu;
    facts.cpu_id->brand = c.cpu;
    std::string line = record_line(" 1", boundaries, first_of_ten, facts);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(parsed(line)["cpu"], c.expected) << line;
    EXPECT_EQ(parsed(line)["cpu_id"]["brand"], c.expected) << line;
  }
}

// What the machine does not say is null, not a made-up value.
TEST(RecordLine, FactsTheMachineDoesNotGiveAreNull) {
  RecordFacts facts = some_facts();
  facts.cpu_id.reset();
  facts.cpus = 0;
  facts.cpus_allowed = 0;
  facts.load.reset();
  nlohmann::json record = parsed(record_line(" 1", boundaries, first_of_ten, facts));
  for (const char* field : {"cpu_id", "cpus", "cpus_allowed", "load"}) {
    EXPECT_TRUE(record[field].is_null()) << field;
  }
}

// Without the identification instruction, the kernel's numbers for the processor, where it
// gives any; a number it does not give is null.
TEST(RecordLine, WithoutTheInstructionTheKernelsNumbersIdentifyTheProcessor) {
  RecordFacts facts = some_facts();
  facts.cpu_id.reset();
  facts.kernel_cpu_id = {0x41, 0xd0c, -1, 1};
  nlohmann::json record = parsed(record_line(" 1", boundaries, first_of_ten, facts));
  EXPECT_EQ(record["cpu_id"]["implementer"], 65);
  EXPECT_EQ(record["cpu_id"]["part"], 3340);
  EXPECT_TRUE(record["cpu_id"]["variant"].is_null());
  EXPECT_EQ(record["cpu_id"]["revision"], 1);
  facts.cpu_id = some_facts().cpu_id;  // the instruction's answer comes first
  EXPECT_EQ(parsed(record_line(" 1", boundaries, first_of_ten, facts))["cpu_id"]["vendor"],
            "AuthenticAMD");
}

TEST(KernelCpuId, IsTheFirstProcessorsNumbersWhereTheKernelGivesThem) {
  struct Case {
    const char* cpuinfo;
    platform::KernelCpuId id;
  };
  const Case cases[] = {
      {"processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd\nCPU implementer\t: 0x41\n"
       "CPU architecture: 8\nCPU variant\t: 0x3\nCPU part\t: 0xd0c\nCPU revision\t: 1\n\n"
       "processor\t: 1\nCPU implementer\t: 0x51\n",
       {0x41, 0xd0c, 0x3, 1}},
      {"CPU implementer\t: 0x61\nCPU part\t: 0x023\n", {0x61, 0x23, -1, -1}},
      {"CPU implementer\t: unknown\nCPU revision\t: \n", {-1, -1, -1, -1}},  // not numbers
      {"processor\t: 0\nmodel name\t: AMD EPYC 7B13\n", {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    const platform::KernelCpuId id = platform::kernel_cpu_id_in(c.cpuinfo);
    EXPECT_EQ(id.implementer, c.id.implementer) << c.cpuinfo;
    EXPECT_EQ(id.part, c.id.part) << c.cpuinfo;
    EXPECT_EQ(id.variant, c.id.variant) << c.cpuinfo;
    EXPECT_EQ(id.revision, c.id.revision) << c.cpuinfo;
    EXPECT_EQ(id.any(), c.id.implementer >= 0 || c.id.part >= 0) << c.cpuinfo;
  }
}

TEST(RecordNumbers, SecondsHaveAtMostNineDecimals) {
  struct Case {
    std::int64_t nanoseconds;
    const char* text;
  };
  const Case cases[] = {
      {173'069'133, "0.173069133"}, {1'000'000, "0.001"},    {2'500'000'000, "2.5"},
      {0, "0"},                     {1, "0.000000001"},      {86'400'000'000'000, "86400"},
      {-1'500'000, "-0.0015"},      {999'999'999, "0.999999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(seconds_decimal(c.nanoseconds), c.text) << c.nanoseconds;
}

// The shortest decimal reads back as the same double, and one digit fewer would not (for
// the magnitudes of seconds: a large whole number is written whole, its shortest text).
TEST(RecordNumbers, ShortestDecimalReadsBackAndHasNoDigitToSpare) {
  EXPECT_EQ(shortest_decimal(0.1), "0.1");
  EXPECT_EQ(shortest_decimal(0.17306913299999999), "0.173069133");
  EXPECT_EQ(shortest_decimal(41.0), "41");
  EXPECT_EQ(shortest_decimal(std::nan("")), "null");
  std::mt19937_64 bits(2027);
  for (int i = 0; i < 20000; ++i) {
    // 53-bit significands from 2^-120 to 2^17 times: from below a nanosecond to days.
    double value = std::ldexp(static_cast<double>(bits() >> 11), -120 + i % 84);
    std::string text = shortest_decimal(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    // Its significant digits: the mantissa's, without sign, point and zeros at either end.
    std::string mantissa;
    for (char c : text.substr(0, text.find('e'))) {
      if (c >= '0' && c <= '9') mantissa += c;
    }
    mantissa.erase(0, mantissa.find_first_not_of('0'));
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    int digits = static_cast<int>(mantissa.size());
    if (digits > 1) {
      char fewer[64];
      std::snprintf(fewer, sizeof fewer, "%.*e", digits - 2, value);
      EXPECT_NE(std::strtod(fewer, nullptr), value) << text << " has a digit to spare: " << fewer;
    }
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

// Family, model and stepping as the vendors number them: the extended fields count only
// for the base families that use them.
TEST(CpuSignature, DecodesTheExtendedFamilyAndModel) {
  struct Case {
    std::uint32_t signature;
    int family, model, stepping;
  };
  const Case cases[] = {
      {0x00A00F11, 25, 1, 1},    // base family 15 + extended 10; extended model 0
      {0x00A10F11, 25, 17, 1},   // extended model 1 above base model 1
      {0x000906EA, 6, 158, 10},  // family 6: extended model 9 above base model 14
      {0x00000F4A, 15, 4, 10},   // family 15 with extended family 0
      {0x00010543, 5, 4, 3},     // family 5: the extended model does not count
      {0x0FF00F00, 270, 0, 0},   // the widest extended family
  };
  for (const Case& c : cases) {
    platform::CpuSignature decoded = platform::cpu_signature(c.signature);
    EXPECT_EQ(decoded.family, c.family) << std::hex << c.signature;
    EXPECT_EQ(decoded.model, c.model) << std::hex << c.signature;
    EXPECT_EQ(decoded.stepping, c.stepping) << std::hex << c.signature;
  }
}

TEST(CpuBrand, IsTheTextUpToItsFirstNulWithoutBlanksAround) {
  struct Case {
    std::string bytes;
    const char* brand;
  };
  const Case cases[] = {
      {"AMD EPYC 7B13 64-Core Processor", "AMD EPYC 7B13 64-Core Processor"},
      {"       Intel(R) Xeon(R) CPU @ 2.20GHz", "Intel(R) Xeon(R) CPU @ 2.20GHz"},
      {"name   ", "name"},
      {std::string("first\0second", 12), "first"},
      {std::string(48, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},  // no NUL at all
      {"", ""},
      {"      ", ""},
  };
  for (const Case& c : cases) {
    char bytes[48] = {};
    c.bytes.copy(bytes, sizeof bytes);
    EXPECT_EQ(platform::cpu_brand_from(bytes), c.brand) << c.bytes;
  }
}

// The first processor's `name` field in the kernel's /proc/cpuinfo, empty when none.
[[maybe_unused]] std::string cpuinfo_field(std::string_view name) {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    if (key == name) return line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return {};
}

// On this machine the instruction is there, and says what the kernel says it says: the
// kernel takes its processor's name, vendor, family, model and stepping from it too.
TEST(CpuId, AgreesWithTheKernelsAccountOfThisProcessor) {
#if defined(__x86_64__)
  std::optional<platform::CpuId> id = platform::cpu_id();
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->vendor.size(), 12u) << id->vendor;
  if (cpuinfo_field("vendor_id").empty()) GTEST_SKIP() << "no /proc/cpuinfo to compare with";
  if (!id->brand.empty()) {
    EXPECT_EQ(id->brand, platform::cpu_model_name());
  }
  EXPECT_EQ(id->vendor, cpuinfo_field("vendor_id"));
  EXPECT_EQ(std::to_string(id->family), cpuinfo_field("cpu family"));
  EXPECT_EQ(std::to_string(id->model), cpuinfo_field("model"));
  EXPECT_EQ(std::to_string(id->stepping), cpuinfo_field("stepping"));
#else
  GTEST_SKIP() << "the processor's identification is read on x86-64 only";
#endif
}

TEST(LoadAverage, IsTheFirstFieldOfTheKernelsLine) {
  EXPECT_EQ(platform::load_average_in("0.52 0.58 0.59 1/612 4242\n"), 0.52);
  EXPECT_EQ(platform::load_average_in("12.00 1.00 1.00 1/1 1\n"), 12.0);
  EXPECT_EQ(platform::load_average_in(""), std::nullopt);
  EXPECT_EQ(platform::load_average_in("x 1 1\n"), std::nullopt);
  EXPECT_EQ(platform::load_average_in("1.5x 1 1\n"), std::nullopt);
}

TEST(ProcessorCounts, AllowedAreSomeOfThoseOnline) {
  EXPECT_GE(platform::cpus_online(), 1);
  EXPECT_GE(platform::cpus_allowed(), 1);
  EXPECT_LE(platform::cpus_allowed(), platform::cpus_online());
}

TEST(UtcTimeText, IsIso8601ToTheMillisecond) {
  EXPECT_EQ(platform::utc_time_text(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(platform::utc_time_text(1798088412345), "2026-12-24T05:00:12.345Z");
  EXPECT_EQ(platform::utc_time_text(951782400007), "2000-02-29T00:00:00.007Z");
  EXPECT_EQ(platform::utc_time_text(-1), "1969-12-31T23:59:59.999Z");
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
