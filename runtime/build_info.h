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
  bool software_unit;           // whether the benchmark computes on the software unit
};

// The facts of this build, fixed when it was configured.
extern const BuildInfo build_info;

// The answer to --version for `program`:
//   quillmere 0.1
//   built with GNU 12.2.0, RelWithDebInfo
//   window: yes
//   terminal pictures: no
//   unit: x87                  (or "unit: software, correctly rounded")
std::string version_text(std::string_view program);

}  // namespace quillmere
