// A file that lines are appended to, each in one write, so that processes sharing the file
// never interleave their lines.
#pragma once

#include <string>
#include <string_view>

namespace quillmere::platform {

// Opens `path` for appending, creating it (mode 0666 less the umask) when it is missing;
// nothing already in it is touched. Never waits: a pipe with no reader fails at once.
// Returns the descriptor, or -1 with the system's reason in `problem`.
int open_append_file(const std::string& path, std::string& problem);

// Appends `line` to the end of `descriptor`'s file in one write. False, with the reason
// in `problem`, when it is not written whole (a short write leaves a torn line at the end;
// nothing before it is touched).
bool append_line(int descriptor, std::string_view line, std::string& problem);

}  // namespace quillmere::platform
