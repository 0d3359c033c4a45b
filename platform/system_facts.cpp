/*
 * Gathers facts about the machine and the process from /proc texts and system calls. Reading is
 * kept apart from parsing: functions ending in _in work on a text they are given, and their
 * counterparts pass them the start of the kernel's file. A file that cannot be opened becomes an
 * empty text, which the parsers answer as a missing field: an empty string, -1 or nothing. Only
 * the kind of standard output is remembered between calls.
 */
#include "platform/system_facts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace quillmere::platform {
namespace {

// /proc/cpuinfo is a few kilobytes a processor; the first processor's fields come first.
constexpr std::size_t cpuinfo_read_limit = 64 * 1024;

std::string read_start_of_file(const char* path, std::size_t limit) {
  std::string text;
  int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return text;
  char buffer[4096];
  // The limit is tested before each read, not within it, so the text may exceed it by up to 4095
  // bytes.
  while (text.size() < limit) {
    ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of file and a read error both stop here, and what was read so far is returned.
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(descriptor);
  return text;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The value of the first line "name : value" in `cpuinfo`, blanks around it dropped.
std::optional<std::string_view> first_field(std::string_view cpuinfo, std::string_view name) {
  while (!cpuinfo.empty()) {
    std::size_t end = cpuinfo.find('\n');
    std::string_view line = cpuinfo.substr(0, end);
    // A last line without a newline must empty the view: npos + 1 wraps to 0, and the loop would
    // take the same line for ever.
    cpuinfo = end == std::string_view::npos ? std::string_view{} : cpuinfo.substr(end + 1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The whole name must match, so "model" does not find "model name". Only the first colon
    // divides the line, so a value may hold more.
    if (trimmed(line.substr(0, colon)) == name) return trimmed(line.substr(colon + 1));
  }
  return std::nullopt;
}

// A field's value as a number in C's notation (0x41, 8), or -1.
long number_field(std::string_view cpuinfo, std::string_view name) {
  const std::optional<std::string_view> value = first_field(cpuinfo, name);
  if (!value || value->empty()) return -1;
  const std::string text(*value);
  char* end = nullptr;
  // strtol reports overflow only through errno and leaves it alone on success, so an old error
  // must be cleared first.
  errno = 0;
  const long number = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || number < 0) return -1;
  return number;
}

}  // namespace

std::string cpu_model_name_in(std::string_view cpuinfo) {
  return std::string(first_field(cpuinfo, "model name").value_or(std::string_view{}));
}

std::string cpu_model_name() {
  return cpu_model_name_in(read_start_of_file("/proc/cpuinfo", cpuinfo_read_limit));
}

KernelCpuId kernel_cpu_id_in(std::string_view cpuinfo) {
  return {number_field(cpuinfo, "CPU implementer"), number_field(cpuinfo, "CPU part"),
          number_field(cpuinfo, "CPU variant"), number_field(cpuinfo, "CPU revision")};
}

KernelCpuId kernel_cpu_id() {
  return kernel_cpu_id_in(read_start_of_file("/proc/cpuinfo", cpuinfo_read_limit));
}

std::string kernel_name() {
  utsname names{};
  if (uname(&names) != 0) return {};
  return std::string(names.sysname) + " " + names.release;
}

std::string utc_time_text(std::int64_t milliseconds) {
  // Whole seconds rounded down, so that a time before 1970 keeps its milliseconds positive.
  std::int64_t seconds = milliseconds / 1000;
  int thousandths = static_cast<int>(milliseconds % 1000);
  // For -1 the division gives 0 seconds and -1 thousandths, which become -1 and 999:
  // 1969-12-31T23:59:59.999Z.
  if (thousandths < 0) seconds -= 1, thousandths += 1000;
  time_t time = static_cast<time_t>(seconds);
  tm utc{};
  gmtime_r(&time, &utc);
  char text[48];
  std::size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // strftime's length leaves out its terminating null, so the milliseconds are written over it.
  length += static_cast<std::size_t>(
      std::snprintf(text + length, sizeof text - length, ".%03dZ", thousandths));
  return std::string(text, length);
}

std::string utc_time_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return utc_time_text(static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
}

int cpus_online() {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 0;
}

int cpus_allowed() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Process 0 means the calling thread.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  return CPU_COUNT(&allowed);
}

std::optional<double> load_average_in(std::string_view loadavg) {
  std::string first(loadavg.substr(0, loadavg.find_first_of(" \t\n")));
  if (first.empty()) return std::nullopt;
  char* end = nullptr;
  double load = std::strtod(first.c_str(), &end);
  // The number must fill the whole field: "0.52x" gives nothing, not 0.52.
  if (end != first.c_str() + first.size()) return std::nullopt;
  return load;
}

std::optional<double> load_average() {
  return load_average_in(read_start_of_file("/proc/loadavg", 256));
}

const char* standard_output_kind() {
  static const char* const kind = [] {
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) != 0) return "closed";
    // Asked before the mode tests, as a terminal is a character device and would otherwise end as
    // "device".
    if (isatty(STDOUT_FILENO)) return "terminal";
    if (S_ISREG(status.st_mode)) return "file";
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return "pipe";
    return "device";
  }();
  return kind;
}

std::int64_t monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying, so that the product is computed in 64 bits whatever the size of
  // time_t.
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace quillmere::platform
