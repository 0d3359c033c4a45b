// quillmere-report: the records of many runs (quillmere --record FILE) compared as a table,
// one group of runs a row, and as a chart.
//
//   quillmere-report runs.jsonl other-machine.jsonl
//   quillmere-report --by display,work --picture chart.png runs.jsonl
//
// The runs are grouped by machine and build (or by the fields that --by names); each group
// gets its count of runs, the median, the median absolute deviation, the least and the
// greatest total_seconds, and the median of each phase, fastest group first. --json writes
// the same table as JSON; --picture FILE draws it as a 640x200 chart, saved as PNG.
//
// A bad line is told on standard error with its file and line and skipped; the status is
// then 1 at the end. Status 1 too when a file cannot be read, no file holds a record, or
// the output or the picture cannot be written; 2 for a usage mistake.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/process.h"
#include "report/chart.h"
#include "report/records.h"
#include "report/table.h"
#include "runtime/build_info.h"

namespace {

using namespace quillmere::report;

constexpr std::string_view usage =
    "usage: quillmere-report [--by FIELDS] [--json] [--picture FILE] FILE...\n"
    "       quillmere-report --version | --help\n";

constexpr std::string_view about =
    "Compares the runs in files of records that quillmere wrote (- is standard\n"
    "input): a row for each group of runs, fastest first, with its runs, the median,\n"
    "MAD, min and max of total_seconds and the median of each phase, in seconds.\n";

constexpr quillmere::platform::Option options[] = {
    {"by", 0, "FIELDS",
     "group by these record fields, a dot reaching inside one\n(build.type); by default "
     "cpu,cpu_id,kernel,unit,version,\nsource,build,work,display,protocol"},
    {"json", 0, "", "write the table as JSON"},
    {"picture", 0, "FILE", "also draw the table as a 640x200 chart, saved as PNG"},
};

// What status 1 means for this program, under the table that every program shares.
constexpr std::string_view failures =
    "Here 1 is also: a bad line (told, skipped, the rest reported), a file that\n"
    "cannot be read, no records at all, or a table or picture that cannot be written.\n";

struct Request {
  std::vector<std::string> fields = default_group_fields();
  bool json = false;
  std::string picture;
  std::vector<std::string> files;
};

[[noreturn]] void end_with(int status, std::ostream& out, const std::string& text) {
  out << text << std::flush;
  std::exit(status);
}

Request request_of(int argc, char** argv) {
  namespace platform = quillmere::platform;
  const platform::CommandLine line = platform::parse_command_line(options, argc, argv);
  auto mistake = [](const std::string& problem) {
    end_with(platform::status_usage, std::cerr,
             platform::usage_mistake_text("quillmere-report", problem, usage));
  };
  if (!line.mistake.empty()) mistake(line.mistake);
  if (line.request == platform::CommandLine::Request::help) {
    end_with(platform::status_success, std::cout,
             std::string(usage) + "\n" + std::string(about) + "\n" +
                 platform::options_help(options) + "\n" +
                 std::string(platform::exit_statuses_help) + std::string(failures));
  }
  if (line.request == platform::CommandLine::Request::version) {
    end_with(platform::status_success, std::cout, quillmere::version_text("quillmere-report"));
  }
  Request request;
  if (const std::string* by = line.value_of("by")) {
    std::string problem;
    auto fields = group_fields_of(*by, problem);
    if (!fields) mistake(problem);
    request.fields = *fields;
  }
  request.json = line.given("json");
  if (const std::string* picture = line.value_of("picture")) request.picture = *picture;
  request.files = line.operands;
  if (request.files.empty()) mistake("no record file named (- for standard input)");
  return request;
}

// Reads the runs of every file; false when a file could not be read or held a bad line.
bool read_all(const std::vector<std::string>& files, const std::vector<std::string>& fields,
              std::vector<RecordedRun>& runs) {
  bool all_good = true;
  for (const std::string& file : files) {
    if (file == "-") {
      all_good &= read_records(std::cin, "standard input", runs, std::cerr, &fields) == 0;
      continue;
    }
    std::ifstream in(file);
    if (!in) {
      std::cerr << "quillmere-report: cannot read " << shown_text(file) << ": "
                << std::strerror(errno) << "\n";
      all_good = false;
      continue;
    }
    all_good &= read_records(in, file, runs, std::cerr, &fields) == 0;
    if (in.bad()) {
      std::cerr << "quillmere-report: cannot read " << shown_text(file) << ": "
                << std::strerror(errno) << "\n";
      all_good = false;
    }
  }
  return all_good;
}

bool write_output(const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return true;
  std::cerr << "quillmere-report: cannot write the output: " << std::strerror(errno ? errno : EIO)
            << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const Request request = request_of(argc, argv);
  std::vector<RecordedRun> runs;
  namespace platform = quillmere::platform;
  int status = read_all(request.files, request.fields, runs) ? platform::status_success
                                                             : platform::status_failure;
  if (runs.empty()) {
    std::cerr << "quillmere-report: no records to compare\n";
    return platform::status_failure;
  }
  const Table table = make_table(runs, request.fields);
  if (!write_output(request.json ? table_json(table) : table_text(table))) {
    status = platform::status_failure;
  }
  if (!request.picture.empty()) {
    std::string error;
    if (!write_chart(table, request.picture, error)) {
      std::cerr << "quillmere-report: picture not written: " << shown_text(error) << "\n";
      status = platform::status_failure;
    }
  }
  return status;
}
