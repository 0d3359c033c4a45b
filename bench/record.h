// The results record: one line of JSON for every measured run, appended to a file that the
// user names (--record FILE), so that runs on many machines can be compared by a script.
//
// A line, schema 2 (shown here over several lines):
//   {"schema":2,"run":1,"runs":10,"result":0.1484375,
//    "phase_seconds":[0.019641137,0.021902556,0.014967204,0.014813366,0.020734418,
//                     0.020818551,0.018895327,0.017521694],
//    "total_seconds":0.149294253,"time":"2027-01-04T07:40:12.345Z","output":"pipe",
//    "work":"screen","display":"hidden","protocol":null,"cpu":"AMD EPYC 7B13",
//    "cpu_id":{"brand":"AMD EPYC 7B13 64-Core Processor","vendor":"AuthenticAMD",
//              "family":25,"model":1,"stepping":1},
//    "cpus":15,"cpus_allowed":3,"load":1.52,"kernel":"Linux 6.1.0-18-amd64","version":"0.1",
//    "source":"8e7569b0c1d2e3f4a5b6c7d8e9f0a1b2c3d4e5f6",
//    "build":{"compiler":"GNU 12.2.0","type":"RelWithDebInfo",
//             "flags":"-O2 -g -DNDEBUG -std=c++20 -Wall -Wextra"},"unit":"x87"}
//
// "unit" is the unit the benchmark computed on: "x87", or "software" for the software unit
// (a line without it comes from the x87 unit). On a processor that the kernel identifies by
// numbers (Arm), "cpu_id" holds them: {"implementer":65,"part":3340,"variant":3,
// "revision":1}, null for a number it does not give.
//
// Schema 1 lines, which earlier builds wrote, hold schema, result, phase_seconds,
// total_seconds, time, cpu, kernel, version, build (compiler and type) and display, with
// the meanings these fields keep in schema 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bench/phases.h"
#include "platform/cpu_id.h"
#include "platform/system_facts.h"

namespace quillmere {

inline constexpr int record_schema = 2;

// The facts of a record that come from the machine and the program's start rather than
// from the run itself.
struct RecordFacts {
  std::string time;     // when the run ended, ISO 8601 in UTC to the millisecond
  std::string output;   // what standard output was at start: terminal, file, pipe, device,
                        // closed
  std::string work;     // what the run drew: screen (glyphs into the video memory) or text
  std::string display;  // the back-end that showed the screen: text, pictures, window,
                        // hidden or none
  std::string protocol;  // how pictures in the terminal were sent: sixel or kitty; empty
                         // (null) for any other display
  std::string cpu;      // the kernel's name for the processor; empty when none (null)
  std::optional<platform::CpuId> cpu_id;  // the processor's own identification (or null)
  // Where the processor has no identification instruction (Arm): the numbers the kernel
  // gives for it, as "cpu_id" {"implementer","part","variant","revision"}, each null when
  // not given.
  platform::KernelCpuId kernel_cpu_id{};
  int cpus = 0;                // processors online; 0 when unknown (null)
  int cpus_allowed = 0;        // those this process may run on; 0 when unknown (null)
  std::optional<double> load;  // the 1-minute load average as the program started
  std::string kernel;          // the kernel's name and release
};

// Which measured run a record is of: `run` of `runs` (1 of 1 for a single run).
struct RunPlace {
  int run;
  int runs;
};

// The record of a run as one line of JSON ended by a line end: `result_text` is the
// Result as printed (" .2109375"), `boundary_ns` the fine clock at the start of the timed
// stretch, after each of the first seven phases and at the end of the stretch. The build's
// facts (version, source, compiler, type, flags) are this build's.
std::string record_line(std::string_view result_text,
                        const std::int64_t (&boundary_ns)[phase_count + 1], RunPlace place,
                        const RecordFacts& facts);

// The record's number forms.
// A double as the shortest decimal that reads back as the same double; null when it is
// not finite.
//   0.1 -> "0.1", 0.2109375 -> "0.2109375", 1e-7 -> "1e-07", 41.0 -> "41"
std::string shortest_decimal(double value);
// Nanoseconds as seconds, at most 9 decimals, trailing zeros dropped.
//   173069133 -> "0.173069133", 1000000 -> "0.001", 2500000000 -> "2.5", 0 -> "0"
std::string seconds_decimal(std::int64_t nanoseconds);

// Before anything of the host is taken: notes the facts of the program's start (what
// standard output is, the load, the processors), then opens `path` for the record, so that
// a file that cannot be written is known before the screen is taken. False, with the
// message in `problem`:
//   "cannot open the record file /no/such/dir/runs.jsonl: No such file or directory"
bool open_run_record(const std::string& path, std::string& problem);

// After a measured run has shown its Result: appends its record to the opened file, if
// any, from the Result (`result`, the value printed), the phase boundaries (as record_line)
// and its place in the series. A failing write is told on standard error (once the
// terminal is given back) and makes the program end with status 1; the lines already in
// the file stay as they were, and no later run of the series writes to it.
void append_run_record(double result, const std::int64_t (&boundary_ns)[phase_count + 1],
                       RunPlace place);

}  // namespace quillmere
