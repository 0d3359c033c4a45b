// What this build of the programs is and holds, for --version and the results record.
#pragma once

#include <string>
#include <string_view>

namespace quillmere {

struct BuildInfo {
  std::string_view version;     // the project's version: "0.1"
  std::string_view compiler;    // its name and version: "GNU 12.2.0"
  std::string_view build_type;  // "RelWithDebInfo", "Debug", ...
  bool window;                  // whether the window back-end was built
  bool terminal_pictures;       // whether pictures in the terminal were built
  std::string_view flags;       // the compiler flags: "-O2 -g -DNDEBUG -std=c++20 -Wall -Wextra"
  bool software_unit;           // whether the benchmark computes on the software unit
};

// The facts of this build, fixed when it was configured.
extern const BuildInfo build_info;

// The commit the build was made from ("8e7569b..." in full), with "-dirty" when files that
// git tracks had changes; "unknown" when not built from a checkout. Looked at by every
// build.
std::string_view build_source();

// The answer to --version for `program`, its name and version and how it was built:
//   quillmere-numtext 0.1
//   built with GNU 12.2.0, RelWithDebInfo
std::string version_text(std::string_view program);

// The displays the benchmark's build holds and the unit it computes on, after version_text
// in its --version:
//   window: yes
//   terminal pictures: no
//   unit: x87                  (or "unit: software, correctly rounded")
std::string displays_text();

}  // namespace quillmere
