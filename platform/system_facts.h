// Facts about the machine a run took place on, for the results record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::platform {

// The processor's model name, as the kernel reports it for the first processor; empty
// when it does not say.
std::string cpu_model_name();

// The "model name" field of the first processor in `cpuinfo`, a text in the form of
// /proc/cpuinfo, blanks around it dropped; empty when there is none.
//   "processor\t: 0\nmodel name\t: AMD EPYC 7B13\n" -> "AMD EPYC 7B13"
std::string cpu_model_name_in(std::string_view cpuinfo);

// The processor's identity in the numbers the kernel gives for Arm processors: the first
// processor's "CPU implementer", "CPU part", "CPU variant" and "CPU revision" fields
// (0x41, 0xd0c, 0x3, 1, ...); -1 for a field it does not give.
struct KernelCpuId {
  long implementer = -1;
  long part = -1;
  long variant = -1;
  long revision = -1;

  bool any() const { return implementer >= 0 || part >= 0 || variant >= 0 || revision >= 0; }
};
KernelCpuId kernel_cpu_id();
KernelCpuId kernel_cpu_id_in(std::string_view cpuinfo);

// The kernel's name and release: "Linux 6.1.0-18-amd64".
std::string kernel_name();

// The time now in UTC, in ISO 8601 to the millisecond: "2026-12-24T06:50:12.345Z".
std::string utc_time_now();

// The same for `milliseconds` since 1970-01-01 00:00:00 UTC.
//   0             -> "1970-01-01T00:00:00.000Z"
//   1798088412345 -> "2026-12-24T05:00:12.345Z"
std::string utc_time_text(std::int64_t milliseconds);

// The processors online, and how many of them this process may run on (its affinity
// mask, as taskset sets it); 0 when the system does not say.
int cpus_online();
int cpus_allowed();

// The 1-minute load average, the first field of /proc/loadavg; nothing when it cannot be
// read.
std::optional<double> load_average();

// The first field of a text in the form of /proc/loadavg; nothing when it is not a number.
//   "0.52 0.58 0.59 1/612 4242\n" -> 0.52
std::optional<double> load_average_in(std::string_view loadavg);

// What standard output is, as one word: "terminal", "file" (a regular file), "pipe" (a pipe
// or a socket), "device" (any other device, /dev/null say), or "closed". Looked at the
// first time it is asked: ask it before anything else can open a file onto a closed
// descriptor 1.
const char* standard_output_kind();

// A fine monotonic clock in nanoseconds, from an arbitrary start. Cheap (no system call
// on Linux, no allocation, no I/O), so that it can be read inside a timed stretch.
std::int64_t monotonic_ns();

}  // namespace quillmere::platform
