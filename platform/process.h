// Taking the host's resources at start, and the process's way out.
#pragma once

#include <string>

#include "platform/display_request.h"

namespace quillmere::platform {

// Opens /dev/null on each of standard input, output and error that the program was started
// with closed, so that none of the program's own files (a record, a picture, the terminal)
// is handed out as descriptor 0, 1 or 2 and taken for a standard stream: the run then goes
// on as with that stream on /dev/null. What standard output was is noted first
// (standard_output_kind, "closed"). Called first in main, before anything is opened.
void open_closed_standard_descriptors();

// Takes the host: answers the console questions, chooses the terminal, puts the way back in
// place (the give-back list, the exit hook, the handlers of termination signals and
// crashes), then starts the display back-end asked for. False, with what went wrong in
// `problem` ("cannot open a window: ..."), when that back-end cannot start; everything
// taken so far is still given back on the way out. Called first in main.
bool host_start(DisplayRequest request, std::string& problem);

// The same for the terminal (pictures where it shows them) or none, which always starts.
void host_start();

// The exit statuses of every program, as their --help, man pages and README list them.
// A terminating signal ends the process by the signal itself (a shell shows 128 + its
// number); closing the program's window ends it as SIGTERM does (143).
inline constexpr int status_success = 0;    // the run went to its end
inline constexpr int status_failure = 1;    // input, output, the display or the unit failed,
                                            // or a run-time error was reported
inline constexpr int status_usage = 2;      // a mistake on the command line
inline constexpr int status_low_level = 255;  // a low-level failure (R6000, ...)

// Flushes standard output, gives the host back and ends the process with `status`.
[[noreturn]] void exit_process(int status);

}  // namespace quillmere::platform
