// quillmere: the floating-point benchmark.
//
//   quillmere                  run the benchmark
//   quillmere --picture FILE   and write the final screen to FILE as a PNG picture
//   quillmere --display HOW    auto, text, pictures or window (--window: window)
//   quillmere --record FILE    and append the run's record to FILE as a line of JSON
//   quillmere --verify         check the floating-point unit against a software model
//   quillmere --version | --help
#include <string>
#include <string_view>

#include "bench/record.h"
#include "bench/run.h"
#include "display/screen_picture.h"
#include "platform/command_line.h"
#include "platform/display.h"
#include "platform/output.h"
#include "platform/process.h"
#include "runtime/build_info.h"
#include "runtime/errors.h"
#include "runtime/float_control.h"
#include "verify/check.h"

namespace {

constexpr std::string_view usage =
    "usage: quillmere [--picture FILE] [--display HOW] [--window] [--record FILE]\n"
    "       quillmere --verify\n"
    "       quillmere --version | --help\n";

constexpr std::string_view about =
    "Runs the floating-point benchmark: eight phases of x87 arithmetic on a 640x200\n"
    "screen, then the seconds they took after \"Result: \". A key ends it.\n";

namespace platform = quillmere::platform;

constexpr platform::Option options[] = {
    {"picture", 0, "FILE", "write the final screen to FILE as a 640x200 PNG picture"},
    {"display", 0, "HOW",
     "how the screen is shown:\n"
     "auto (the default): pictures in a terminal that shows\n"
     "  sixel pictures (xterm -ti vt340, ...), else characters\n"
     "  (tmux, screen, xterm's default VT420, ...)\n"
     "text: characters, the nearest for each 8x8 cell\n"
     "pictures: pictures, or status 1 before the run where\n"
     "  the terminal cannot show them\n"
     "window: a window of its own"},
    {"window", 0, "", "the same as --display window"},
    {"record", 0, "FILE",
     "append the run's record (Result, seconds of each\n"
     "phase, machine) to FILE as one line of JSON"},
    {"verify", 0, "",
     "run the eight phases with every x87 result checked\n"
     "against a software model of the unit, and report how\n"
     "this machine's values compare with it; no screen, the\n"
     "report on standard output"},
};

constexpr std::string_view exit_statuses =
    "Exit status: 0 at the end of a run (also after a run-time error report); 1 when\n"
    "the display, standard output or the record cannot be used; 2 for a usage\n"
    "mistake. With --verify: 0 when the unit is within its specified accuracy, 1 when\n"
    "it is not.\n";

enum class Options { run, verify, help, version, mistake, no_window };

std::string record_path;
platform::DisplayRequest display_request = platform::DisplayRequest::automatic;

Options usage_mistake(std::string_view problem) {
  platform::write_stderr(platform::usage_mistake_text("quillmere", problem, usage));
  return Options::mistake;
}

// Takes the value of --display (or window for --window); false for one that is none of
// the four.
bool choose_display(std::string_view how, Options& outcome) {
  using platform::DisplayRequest;
  if (how == "window") {
    if (!platform::display_window_supported()) {
      outcome = Options::no_window;
      return true;
    }
    display_request = DisplayRequest::window;
  } else if (how == "auto") {
    display_request = DisplayRequest::automatic;
  } else if (how == "text") {
    display_request = DisplayRequest::text;
  } else if (how == "pictures") {
    display_request = DisplayRequest::pictures;
  } else {
    return false;
  }
  return true;
}

// Reads the options before anything of the host is taken.
Options parse_options(int argc, char** argv) {
  const platform::CommandLine line = platform::parse_command_line(options, argc, argv);
  if (!line.mistake.empty()) return usage_mistake(line.mistake);
  if (line.request == platform::CommandLine::Request::help) return Options::help;
  if (line.request == platform::CommandLine::Request::version) return Options::version;
  if (!line.operands.empty()) {
    return usage_mistake("unexpected operand '" + line.operands.front() + "' (quillmere takes none)");
  }
  if (line.given("verify")) {
    if (line.options.size() != 1) return usage_mistake("--verify combines with no other option");
    return Options::verify;
  }
  for (const platform::GivenOption& option : line.options) {
    if (option.long_name == "picture") {
      quillmere::request_screen_picture(option.value);
    } else if (option.long_name == "record") {
      record_path = option.value;
    } else if (option.long_name == "display" || option.long_name == "window") {
      Options outcome = Options::run;
      if (!choose_display(option.long_name == "window" ? "window" : option.value, outcome)) {
        return usage_mistake("--display needs auto, text, pictures or window");
      }
      if (outcome != Options::run) return outcome;
    }
  }
  return Options::run;
}

// Takes the host with the display asked for. A display that cannot be had ends the program
// before the run, with the reason: a window that cannot be opened (the run would otherwise
// end in a run-time error that says nothing about the window), or pictures alone where the
// terminal cannot show them (characters would not be what was asked for).
void take_host() {
  std::string problem;
  if (platform::host_start(display_request, problem)) return;
  platform::write_stderr("quillmere: " + problem + "\n");
  platform::exit_process(1);
}

// The record file is opened before anything of the host is taken: one that cannot be
// written ends the program before its screen, not after a whole run.
void open_record_if_asked() {
  if (record_path.empty()) return;
  std::string problem;
  if (quillmere::open_run_record(record_path, problem)) return;
  platform::write_stderr("quillmere: " + problem + "\n");
  platform::exit_process(1);
}

void write_and_flush(std::string_view text) {
  platform::write_stdout(text);
  platform::flush_stdout();
}

}  // namespace

int main(int argc, char** argv) {
  switch (parse_options(argc, argv)) {
    case Options::run:
      break;
    case Options::verify:
      return quillmere::verify::run_verify();
    case Options::help:
      write_and_flush(std::string(usage) + "\n" + std::string(about) + "\n" +
                      platform::options_help(options) + "\n" + std::string(exit_statuses));
      return 0;
    case Options::version:
      write_and_flush(quillmere::version_text("quillmere"));
      return 0;
    case Options::mistake:
      return 2;
    case Options::no_window:
      platform::write_stderr("quillmere: built without window support\n");
      return 1;
  }
  open_record_if_asked();
  take_host();
  quillmere::install_error_handlers();
  quillmere::install_program_float_control();
  quillmere::run_benchmark();
}
