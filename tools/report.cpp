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
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "report/chart.h"
#include "report/records.h"
#include "report/table.h"
#include "runtime/build_info.h"

namespace {

using namespace quillmere::report;

constexpr const char* usage =
    "usage: quillmere-report [--by FIELD[,FIELD...]] [--json] [--picture FILE] FILE...\n"
    "       quillmere-report --version | --help\n"
    "Compares the runs in record files (quillmere --record FILE; - is standard input):\n"
    "one row a group of runs, fastest first, with the runs, median, MAD, min and max of\n"
    "total_seconds and the median of each phase, in seconds.\n"
    "  --by FIELDS      group by these record fields (a dot reaches inside one,\n"
    "                   build.type); by default cpu,cpu_id,kernel,unit,version,source,\n"
    "                   build,work,display,protocol\n"
    "  --json           write the table as JSON\n"
    "  --picture FILE   also draw the table as a 640x200 chart, saved as PNG\n"
    "  --version        say the version and what this build holds\n"
    "  -h, --help       show this text\n"
    "Exit status: 0 all read and written; 1 a bad line (skipped), a file that cannot be\n"
    "read, no records, or output that cannot be written; 2 a usage mistake.\n";

struct Request {
  std::vector<std::string> fields = default_group_fields();
  bool json = false;
  std::string picture;
  std::vector<std::string> files;
};

[[noreturn]] void usage_mistake(const std::string& problem) {
  std::cerr << "quillmere-report: " << problem << "\n" << usage;
  std::exit(2);
}

Request request_of(int argc, char** argv) {
  enum { by = 1, json, picture, version, help };
  static const option options[] = {{"by", required_argument, nullptr, by},
                                   {"json", no_argument, nullptr, json},
                                   {"picture", required_argument, nullptr, picture},
                                   {"version", no_argument, nullptr, version},
                                   {"help", no_argument, nullptr, help},
                                   {nullptr, 0, nullptr, 0}};
  Request request;
  opterr = 0;
  for (;;) {
    const int option = getopt_long(argc, argv, ":h", options, nullptr);
    if (option == -1) break;
    switch (option) {
      case by: {
        std::string problem;
        auto fields = group_fields_of(optarg, problem);
        if (!fields) usage_mistake(problem);
        request.fields = *fields;
        break;
      }
      case json: request.json = true; break;
      case picture:
        if (*optarg == '\0') usage_mistake("--picture needs a file name");
        request.picture = optarg;
        break;
      case version: std::cout << quillmere::version_text("quillmere-report"); std::exit(0);
      case 'h':
      case help: std::cout << usage; std::exit(0);
      case ':': usage_mistake(std::string("option '") + argv[optind - 1] + "' needs a value");
      default: usage_mistake(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  request.files.assign(argv + optind, argv + argc);
  if (request.files.empty()) usage_mistake("no record file named (- for standard input)");
  return request;
}

// Reads the runs of every file; false when a file could not be read or held a bad line.
bool read_all(const std::vector<std::string>& files, std::vector<RecordedRun>& runs) {
  bool all_good = true;
  for (const std::string& file : files) {
    if (file == "-") {
      all_good &= read_records(std::cin, "standard input", runs, std::cerr) == 0;
      continue;
    }
    std::ifstream in(file);
    if (!in) {
      std::cerr << "quillmere-report: cannot read " << shown_text(file) << ": " << std::strerror(errno) << "\n";
      all_good = false;
      continue;
    }
    all_good &= read_records(in, file, runs, std::cerr) == 0;
    if (in.bad()) {
      std::cerr << "quillmere-report: cannot read " << shown_text(file) << ": " << std::strerror(errno) << "\n";
      all_good = false;
    }
  }
  return all_good;
}

bool write_output(const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
  std::cerr << "quillmere-report: cannot write the output: " << std::strerror(errno ? errno : EIO) << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const Request request = request_of(argc, argv);
  std::vector<RecordedRun> runs;
  int status = read_all(request.files, runs) ? 0 : 1;
  if (runs.empty()) {
    std::cerr << "quillmere-report: no records to compare\n";
    return 1;
  }
  const Table table = make_table(runs, request.fields);
  if (!write_output(request.json ? table_json(table) : table_text(table))) status = 1;
  if (!request.picture.empty()) {
    std::string error;
    if (!write_chart(table, request.picture, error)) {
      std::cerr << "quillmere-report: picture not written: " << shown_text(error) << "\n";
      status = 1;
    }
  }
  return status;
}
