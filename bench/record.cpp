/*
 * Collects facts about the machine and, after a measured run, appends them with the run's timings
 * as one line of JSON. open_run_record comes first: it fills start_facts and opens the file.
 * append_run_record then takes a copy of those facts, adds the ones known only at the end of a
 * run, and has record_line build the text. The helpers between them turn each kind of value into
 * JSON text, with null for what is unknown.
 */
#include "bench/record.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "display/number_text.h"
#include "platform/append_file.h"
#include "platform/display.h"
#include "platform/output.h"
#include "platform/shown_text.h"
#include "platform/system_facts.h"
#include "runtime/build_info.h"
#include "runtime/program_end.h"

namespace quillmere {
namespace {

// Negative means there is nothing to write to: before opening, after a failed opening and after a
// failed write. append_run_record then returns at once.
int record_descriptor = -1;
std::string record_path;
RecordFacts start_facts;  // the facts of the program's start, noted by open_run_record

// The number that a Result text shows: " .2109375" -> 0.2109375, " 1.5D-03" -> 0.0015.
double printed_value(std::string_view text) {
  // The copy gives strtod the terminating zero that a string_view need not have, and lets the
  // exponent letter be changed. strtod does not know D as an exponent: it would stop there and
  // read " 1.5D-03" as 1.5.
  std::string number(text);
  for (char& c : number) {
    if (c == 'D' || c == 'E') c = 'e';
  }
  return std::strtod(number.c_str(), nullptr);
}

// A name for people, a control byte as \xNN.
std::string shown_path(std::string_view path) { return platform::shown_text(path); }

// ---- The line, field by field ----------------------------------------------------------
//
// Written by hand rather than by a JSON library's writer, so that each number has the form
// the record promises (a library writes what it writes: 17 digits, or another shortest).

// A JSON string. A byte that is not UTF-8 (a processor name can hold anything) becomes
// U+FFFD rather than an exception: the line stays valid JSON.
std::string json_string(std::string_view text) {
  // Indent -1 keeps the output on one line, and false leaves valid non-ASCII characters unescaped.
  // Control characters are escaped, so a line end inside a name cannot split the record.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_string_or_null(std::string_view text) {
  return text.empty() ? "null" : json_string(text);
}

// Zero stands for unknown here, so it gives null, unlike in number_or_null.
std::string json_count_or_null(int count) { return count > 0 ? std::to_string(count) : "null"; }

// Fields of one object: `{` before the first, `,` between them; close() ends it.
struct JsonFields {
  std::string text = "{";
  // The value goes in as it stands, so a string must pass through json_string first; the name is
  // not escaped either. A text longer than the lone opening brace already holds a field and needs
  // a comma.
  JsonFields& add(std::string_view name, std::string_view value) {
    if (text.size() > 1) text += ',';
    text += '"';
    text += name;
    text += "\":";
    text += value;
    return *this;
  }
  std::string close() { return text + "}"; }
};

// Nine boundaries give eight durations, each the difference of two neighbours. They are whole
// nanoseconds, so they add up exactly to total_seconds: boundaries 0, 5 and 12 would give 5 and 7,
// together 12.
std::string phase_seconds_of(const std::int64_t (&boundary_ns)[phase_count + 1]) {
  std::string seconds = "[";
  for (int phase = 1; phase <= phase_count; ++phase) {
    if (phase > 1) seconds += ',';
    seconds += seconds_decimal(boundary_ns[phase] - boundary_ns[phase - 1]);
  }
  return seconds + "]";
}

// Zero is a real value here; a negative number means not given.
std::string number_or_null(long number) { return number < 0 ? "null" : std::to_string(number); }

// The processor's own identification wins, then the kernel's numbers if there are any, then null.
// The two objects have no key in common, so a reader can tell them apart.
std::string cpu_id_object(const std::optional<platform::CpuId>& id,
                          const platform::KernelCpuId& kernel_id) {
  if (!id && kernel_id.any()) {
    return JsonFields{}
        .add("implementer", number_or_null(kernel_id.implementer))
        .add("part", number_or_null(kernel_id.part))
        .add("variant", number_or_null(kernel_id.variant))
        .add("revision", number_or_null(kernel_id.revision))
        .close();
  }
  if (!id) return "null";
  return JsonFields{}
      .add("brand", json_string_or_null(id->brand))
      .add("vendor", json_string_or_null(id->vendor))
      .add("family", std::to_string(id->family))
      .add("model", std::to_string(id->model))
      .add("stepping", std::to_string(id->stepping))
      .close();
}

std::string build_object() {
  return JsonFields{}
      .add("compiler", json_string(build_info.compiler))
      .add("type", json_string(build_info.build_type))
      .add("flags", json_string(build_info.flags))
      .close();
}

RecordFacts facts_at_run_end() {
  // A copy, because the same start facts serve each run of a series: the load in a later line is
  // still the one noted at the start.
  RecordFacts facts = start_facts;
  facts.time = platform::utc_time_now();
  facts.work = platform::text_goes_to_stdout() ? "text" : "screen";
  facts.display = platform::display_name();
  facts.protocol = platform::display_protocol();
  return facts;
}

}  // namespace

std::string shortest_decimal(double value) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // Without a precision, to_chars writes the shortest text that reads back the same. The longest
  // double takes 24 characters, so 32 are enough. It writes no terminating zero, hence the string
  // is built up to end.
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : "null";
}

std::string seconds_decimal(std::int64_t nanoseconds) {
  std::string text = nanoseconds < 0 ? "-" : "";
  // In unsigned arithmetic, so that the most negative count has a magnitude too.
  std::uint64_t magnitude = nanoseconds < 0 ? 0 - static_cast<std::uint64_t>(nanoseconds)
                                            : static_cast<std::uint64_t>(nanoseconds);
  text += std::to_string(magnitude / 1'000'000'000);
  std::string fraction = std::to_string(magnitude % 1'000'000'000);
  // Restores the leading zeros that to_string drops: 1000000 ns leaves "1000000", padded to
  // "001000000" and then trimmed to "001". For whole seconds the fraction is all zeros: the search
  // finds nothing, npos + 1 wraps to 0, and the erase empties the text, so no point is written.
  fraction.insert(0, 9 - fraction.size(), '0');
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

std::string record_line(std::string_view result_text,
                        const std::int64_t (&boundary_ns)[phase_count + 1], RunPlace place,
                        const RecordFacts& facts) {
  // The result is read back from its printed text, so the record holds the number as shown and not
  // the digits behind it. The order of the calls is the order of the fields in the line.
  return JsonFields{}
             .add("schema", std::to_string(record_schema))
             .add("run", std::to_string(place.run))
             .add("runs", std::to_string(place.runs))
             .add("result", shortest_decimal(printed_value(result_text)))
             .add("phase_seconds", phase_seconds_of(boundary_ns))
             .add("total_seconds", seconds_decimal(boundary_ns[phase_count] - boundary_ns[0]))
             .add("time", json_string(facts.time))
             .add("output", json_string(facts.output))
             .add("work", json_string(facts.work))
             .add("display", json_string(facts.display))
             .add("protocol", json_string_or_null(facts.protocol))
             .add("cpu", json_string_or_null(facts.cpu))
             .add("cpu_id", cpu_id_object(facts.cpu_id, facts.kernel_cpu_id))
             .add("cpus", json_count_or_null(facts.cpus))
             .add("cpus_allowed", json_count_or_null(facts.cpus_allowed))
             .add("load", facts.load ? shortest_decimal(*facts.load) : "null")
             .add("kernel", json_string(facts.kernel))
             .add("version", json_string(build_info.version))
             .add("source", json_string(build_source()))
             .add("build", build_object())
             .add("unit", json_string(build_info.software_unit ? "software" : "x87"))
             .close() +
         "\n";
}

bool open_run_record(const std::string& path, std::string& problem) {
  // What standard output is, first: a closed descriptor 1 is still closed now.
  start_facts.output = platform::standard_output_kind();
  start_facts.load = platform::load_average();
  start_facts.cpus = platform::cpus_online();
  start_facts.cpus_allowed = platform::cpus_allowed();
  start_facts.cpu = platform::cpu_model_name();
  start_facts.cpu_id = platform::cpu_id();
  if (!start_facts.cpu_id) start_facts.kernel_cpu_id = platform::kernel_cpu_id();
  start_facts.kernel = platform::kernel_name();
  std::string reason;
  // A newly opened file takes the lowest free descriptor. If standard output is closed, that can
  // be descriptor 1, so its kind must be noted before this call.
  record_descriptor = platform::open_append_file(path, reason);
  if (record_descriptor < 0) {
    problem = "cannot open the record file " + shown_path(path) + ": " + reason;
    return false;
  }
  record_path = path;
  return true;
}

void append_run_record(double result, const std::int64_t (&boundary_ns)[phase_count + 1],
                       RunPlace place) {
  if (record_descriptor < 0) return;
  std::string line = record_line(format_number(result), boundary_ns, place, facts_at_run_end());
  std::string problem;
  if (!platform::append_line(record_descriptor, line, problem)) {
    platform::write_stderr("quillmere: cannot write the record to " + shown_path(record_path) +
                           ": " + problem + "\n");
    end_status = 1;
    record_descriptor = -1;  // told once; the descriptor stays open until the end
  }
}

}  // namespace quillmere
