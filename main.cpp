// quillmere: the floating-point benchmark.
//
//   quillmere                  run the benchmark
//   quillmere --picture FILE   and write the final screen to FILE as a PNG picture
//   quillmere --display HOW    auto, text, pictures or window (--window: window)
//   quillmere --record FILE    and append the run's record to FILE as a line of JSON
//   quillmere --verify         check the floating-point unit against a software model
//   quillmere --version | --help
#include <optional>
#include <string>
#include <string_view>

#include "bench/record.h"
#include "bench/run.h"
#include "display/screen_picture.h"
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

constexpr std::string_view help =
    "Runs the floating-point benchmark: eight phases of x87 arithmetic on a 640x200 screen,\n"
    "then the seconds they took after \"Result: \". A key ends it.\n"
    "\n"
    "  --picture FILE  write the final screen to FILE as a 640x200 PNG picture\n"
    "  --display HOW   how the screen is shown:\n"
    "                  auto (the default): pictures in a terminal that shows sixel pictures\n"
    "                    (xterm started with -ti vt340, and other sixel terminals), else\n"
    "                    characters (tmux and screen, kitty, xterm's default VT420, ...)\n"
    "                  text: characters in any terminal, the nearest for each 8x8 cell\n"
    "                  pictures: pictures, or status 1 before the run where the terminal\n"
    "                    cannot show them\n"
    "                  window: a window of its own\n"
    "  --window        the same as --display window\n"
    "  --record FILE   append the run's record (Result, seconds of each phase, machine)\n"
    "                  to FILE as one line of JSON\n"
    "  --verify        run the eight phases with every x87 result checked against a\n"
    "                  software model of the unit, and report how this machine's values\n"
    "                  compare with it; no screen, the report on standard output\n"
    "  --version       say the version and what this build holds\n"
    "  --help          show this text\n"
    "\n"
    "Exit status: 0 at the end of a run (also after a run-time error report), 1 when the\n"
    "display, standard output or the record cannot be used, 2 for a usage mistake. With\n"
    "--verify: 0 when the unit is within its specified accuracy, 1 when it is not.\n";

enum class Options { run, verify, help, version, mistake, no_window };

std::string record_path;
quillmere::platform::DisplayRequest display_request = quillmere::platform::DisplayRequest::automatic;

// `--name VALUE` or `--name=VALUE` at argv[i]: the value, with i moved past it; nothing
// when argv[i] is another option. A missing value is an empty one.
std::optional<std::string> option_value(std::string_view name, int argc, char** argv, int& i) {
  std::string_view option = argv[i];
  if (option == name) {
    if (i + 1 >= argc) return std::string();
    return std::string(argv[++i]);
  }
  if (option.size() > name.size() && option.starts_with(name) && option[name.size()] == '=') {
    return std::string(option.substr(name.size() + 1));
  }
  return std::nullopt;
}

Options usage_mistake(const std::string& problem) {
  quillmere::platform::write_stderr("quillmere: " + problem + "\n" + std::string(usage));
  return Options::mistake;
}

// Takes the value of --display (or window for --window); false for one that is none of
// the four.
bool choose_display(std::string_view how, Options& outcome) {
  using quillmere::platform::DisplayRequest;
  if (how == "window") {
    if (!quillmere::platform::display_window_supported()) {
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

// Reads the few options before anything of the host is taken. Every argument is read
// first, so that a mistake anywhere is told even beside --help or --version.
Options parse_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--verify") continue;
    if (argc != 2) return usage_mistake("--verify combines with no other option");
    return Options::verify;
  }
  Options asked = Options::run;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (auto path = option_value("--picture", argc, argv, i)) {
      if (path->empty()) return usage_mistake("--picture needs a FILE");
      quillmere::request_screen_picture(*path);
    } else if (auto path = option_value("--record", argc, argv, i)) {
      if (path->empty()) return usage_mistake("--record needs a FILE");
      record_path = *path;
    } else if (auto how = option == "--window" ? std::optional<std::string>("window")
                                               : option_value("--display", argc, argv, i)) {
      Options outcome = Options::run;
      if (!choose_display(*how, outcome)) {
        return usage_mistake("--display needs auto, text, pictures or window");
      }
      if (outcome != Options::run) return outcome;
    } else if (option == "--help" || option == "-h") {
      asked = Options::help;
    } else if (option == "--version") {
      if (asked != Options::help) asked = Options::version;
    } else {
      return usage_mistake("unknown option '" + std::string(option) + "'");
    }
  }
  return asked;
}

// Takes the host with the display asked for. A display that cannot be had ends the program
// before the run, with the reason: a window that cannot be opened (the run would otherwise
// end in a run-time error that says nothing about the window), or pictures alone where the
// terminal cannot show them (characters would not be what was asked for).
void take_host() {
  namespace platform = quillmere::platform;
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
  quillmere::platform::write_stderr("quillmere: " + problem + "\n");
  quillmere::platform::exit_process(1);
}

// The same for a picture that goes to a FIFO or a device: one with no reader ends the
// program now, not after a whole run.
void open_picture_if_asked() {
  std::string problem;
  if (quillmere::open_requested_screen_picture(problem)) return;
  quillmere::platform::write_stderr("quillmere: " + problem + "\n");
  quillmere::platform::exit_process(1);
}

void write_and_flush(std::string_view text) {
  quillmere::platform::write_stdout(text);
  quillmere::platform::flush_stdout();
}

}  // namespace

int main(int argc, char** argv) {
  quillmere::platform::open_closed_standard_descriptors();
  switch (parse_options(argc, argv)) {
    case Options::run:
      break;
    case Options::verify:
      return quillmere::verify::run_verify();
    case Options::help:
      write_and_flush(std::string(usage) + "\n" + std::string(help));
      return 0;
    case Options::version:
      write_and_flush(quillmere::version_text("quillmere"));
      return 0;
    case Options::mistake:
      return 2;
    case Options::no_window:
      quillmere::platform::write_stderr("quillmere: built without window support\n");
      return 1;
  }
  open_record_if_asked();
  open_picture_if_asked();
  take_host();
  quillmere::install_error_handlers();
  quillmere::install_program_float_control();
  quillmere::run_benchmark();
}
