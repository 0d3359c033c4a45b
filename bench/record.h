// The results record: one line of JSON for every completed run, appended to a file that the
// user names (--record FILE), so that runs on many machines can be compared by a script.
//
// A line, schema 1 (shown here over several lines):
//   {"schema":1,"result":0.2109375,
//    "phase_seconds":[0.0281,0.0303,0.0208,0.0206,0.0292,0.0298,0.0271,0.0249],
//    "total_seconds":0.2108,"time":"2026-12-24T06:50:12Z","cpu":"AMD EPYC 7B13",
//    "kernel":"Linux 6.1.0-18-amd64","version":"0.1",
//    "build":{"compiler":"GNU 12.2.0","type":"RelWithDebInfo"},"display":"text",
//    "protocol":null}
#pragma once

#include <cstdint>
#include <string>

#include "bench/phases.h"

namespace quillmere {

inline constexpr int record_schema = 1;

// The facts of a record that come from the machine rather than the run.
struct RecordFacts {
  std::string time;     // when the run ended, ISO 8601 in UTC
  std::string cpu;      // the processor's model name; empty when unknown (null in the record)
  std::string kernel;   // the kernel's name and release
  std::string display;  // how the run showed its screen: text, pictures, window or none
  std::string protocol;  // how pictures were sent: sixel or kitty; empty (null) otherwise
};

// The record of a run as one line of JSON ended by a line end: `result_text` is the
// Result as printed (" .2109375"), `boundary_ns` the fine clock at the start of the timed
// stretch, after each of the first seven phases and at the end of the stretch.
std::string record_line(std::string_view result_text,
                        const std::int64_t (&boundary_ns)[phase_count + 1],
                        const RecordFacts& facts);

// Opens `path` for the record before the run, so that a file that cannot be written is
// known before the screen is taken. False, with the message in `problem`:
//   "cannot open the record file /no/such/dir/runs.jsonl: No such file or directory"
bool open_run_record(const std::string& path, std::string& problem);

// After the run has shown its Result: appends its record to the opened file, if any, from
// the Result (`result`, the value printed) and the phase boundaries (as record_line). A
// failing write is told on standard error (once the terminal is given back) and makes the
// program end with status 1; the lines already in the file stay as they were.
void append_run_record(double result, const std::int64_t (&boundary_ns)[phase_count + 1]);

}  // namespace quillmere
