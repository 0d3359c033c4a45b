#include "bench/record.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "display/number_text.h"
#include "platform/append_file.h"
#include "platform/display.h"
#include "platform/output.h"
#include "platform/system_facts.h"
#include "runtime/build_info.h"
#include "runtime/program_end.h"

namespace quillmere {
namespace {

int record_descriptor = -1;
std::string record_path;

// The number that a Result text shows: " .2109375" -> 0.2109375, " 1.5D-03" -> 0.0015.
double printed_value(std::string_view text) {
  std::string number(text);
  for (char& c : number) {
    if (c == 'D' || c == 'E') c = 'e';
  }
  return std::strtod(number.c_str(), nullptr);
}

nlohmann::json phase_seconds_of(const std::int64_t (&boundary_ns)[phase_count + 1]) {
  nlohmann::json seconds = nlohmann::json::array();
  for (int phase = 1; phase <= phase_count; ++phase) {
    seconds.push_back(static_cast<double>(boundary_ns[phase] - boundary_ns[phase - 1]) / 1e9);
  }
  return seconds;
}

// A name for people: the bytes of a file name as text, a control byte as \xNN, so that a
// message cannot carry a terminal's control sequence.
std::string shown_path(std::string_view path) {
  std::string shown;
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char hex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

RecordFacts facts_now() {
  return {platform::utc_time_now(), platform::cpu_model_name(), platform::kernel_name(),
          platform::display_name(), platform::display_protocol()};
}

}  // namespace

std::string record_line(std::string_view result_text,
                        const std::int64_t (&boundary_ns)[phase_count + 1],
                        const RecordFacts& facts) {
  nlohmann::ordered_json record;
  record["schema"] = record_schema;
  record["result"] = printed_value(result_text);
  record["phase_seconds"] = phase_seconds_of(boundary_ns);
  record["total_seconds"] = static_cast<double>(boundary_ns[phase_count] - boundary_ns[0]) / 1e9;
  record["time"] = facts.time;
  record["cpu"] = facts.cpu.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(facts.cpu);
  record["kernel"] = facts.kernel;
  record["version"] = build_info.version;
  record["build"] = {{"compiler", build_info.compiler}, {"type", build_info.build_type}};
  record["display"] = facts.display;
  record["protocol"] =
      facts.protocol.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(facts.protocol);
  // A byte that is not UTF-8 (a processor name can hold anything) becomes U+FFFD rather
  // than an exception: the line stays valid JSON.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool open_run_record(const std::string& path, std::string& problem) {
  std::string reason;
  record_descriptor = platform::open_append_file(path, reason);
  if (record_descriptor < 0) {
    problem = "cannot open the record file " + shown_path(path) + ": " + reason;
    return false;
  }
  record_path = path;
  return true;
}

void append_run_record(double result, const std::int64_t (&boundary_ns)[phase_count + 1]) {
  if (record_descriptor < 0) return;
  std::string line = record_line(format_number(result), boundary_ns, facts_now());
  std::string problem;
  if (!platform::append_line(record_descriptor, line, problem)) {
    platform::write_stderr("quillmere: cannot write the record to " + shown_path(record_path) +
                           ": " + problem + "\n");
    end_status = 1;
  }
}

}  // namespace quillmere
