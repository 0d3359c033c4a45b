#include "platform/system_facts.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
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
  while (text.size() < limit) {
    ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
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
    cpuinfo = end == std::string_view::npos ? std::string_view{} : cpuinfo.substr(end + 1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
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

std::string utc_time_text(std::int64_t seconds) {
  time_t time = static_cast<time_t>(seconds);
  tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text, length);
}

std::string utc_time_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return utc_time_text(now.tv_sec);
}

std::int64_t monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace quillmere::platform
