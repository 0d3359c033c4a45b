// quillmere: the floating-point benchmark.
//
//   quillmere                  run the benchmark
//   quillmere --picture FILE   and write the final screen to FILE as a PNG picture
//   quillmere --display HOW    auto, text, pictures, window or hidden (--window: window)
//   quillmere --record FILE    and append the run's record to FILE as a line of JSON
//   quillmere --runs COUNT     COUNT measured runs in one process, their summary on stderr
//   quillmere --warmup COUNT   and COUNT runs before them that are not measured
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
    "                 [--runs COUNT] [--warmup COUNT]\n"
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
     "  them: kitty graphics in kitty, Konsole, WezTerm and\n"
     "  Ghostty, sixel in xterm -ti vt340, mlterm and foot\n"
     "  (kitty graphics where both: less work per frame),\n"
     "  else characters (tmux, screen, xterm's default VT420)\n"
     "text: characters, the nearest for each 8x8 cell\n"
     "pictures: pictures, or status 1 before the run where\n"
     "  the terminal cannot show them\n"
     "window: a window of its own\n"
     "hidden: drawn as for a terminal, shown nowhere; no key\n"
     "  wait; standard output gets a line \"Result: \" and the\n"
     "  seconds for each measured run"},
    {"window", 0, "", "the same as --display window"},
    {"record", 0, "FILE",
     "append each measured run's record (Result, seconds of\n"
     "each phase, machine, build) to FILE as a line of JSON"},
    {"runs", 0, "COUNT",
     "make COUNT measured runs (1 or more) in one process,\n"
     "each as the program starts, the key wait after the\n"
     "last; then the median, MAD, min and max of their total\n"
     "seconds on standard error"},
    {"warmup", 0, "COUNT", "first make COUNT runs (0 or more) that are not measured"},
    {"verify", 0, "",
     "run the eight phases with every x87 result checked\n"
     "against a software model of the unit, and report how\n"
     "this machine's values compare with it; no screen, the\n"
     "report on standard output"},
};

constexpr std::string_view comparing =
    "To compare machines or builds, compare the median total_seconds of a series\n"
    "(--runs: its summary line, or the records). The printed Result is the difference\n"
    "of two times of day read in hundredths of a second and held in single\n"
    "precision: it can be off by about 0.01 s, some 7% of a run, while total_seconds\n"
    "times the same stretch to the nanosecond.\n"
    "\n";

enum class Options { run, verify, help, version, mistake, no_window };

std::string record_path;
platform::DisplayRequest display_request = platform::DisplayRequest::automatic;

std::string most_runs_text() { return std::to_string(quillmere::most_runs); }

// A count of runs: decimal digits alone, from `least` to most_runs.
bool read_count(std::string_view text, int least, int& count) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
    return false;
  }
  int value = std::stoi(std::string(text));
  if (value < least || value > quillmere::most_runs) return false;
  count = value;
  return true;
}

Options usage_mistake(std::string_view problem) {
  platform::write_stderr(platform::usage_mistake_text("quillmere", problem, usage));
  return Options::mistake;
}

// Takes the value of --display (or window for --window); false for one that is none of
// the five.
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
  } else if (how == "hidden") {
    display_request = DisplayRequest::hidden;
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
        return usage_mistake("--display needs auto, text, pictures, window or hidden");
      }
      if (outcome != Options::run) return outcome;
    } else if (option.long_name == "runs") {
      if (!read_count(option.value, 1, quillmere::run_series.runs)) {
        return usage_mistake("--runs needs a whole number from 1 to " + most_runs_text());
      }
      quillmere::run_series.summary = true;
    } else if (option.long_name == "warmup") {
      if (!read_count(option.value, 0, quillmere::run_series.warmup)) {
        return usage_mistake("--warmup needs a whole number from 0 to " + most_runs_text());
      }
    }
  }
  if (quillmere::run_series.runs + quillmere::run_series.warmup > quillmere::most_runs) {
    return usage_mistake("--runs and --warmup together ask for more than " + most_runs_text() +
                         " runs");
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

// The same for a picture that goes to a FIFO or a device: one with no reader ends the
// program now, not after a whole run.
void open_picture_if_asked() {
  std::string problem;
  if (quillmere::open_requested_screen_picture(problem)) return;
  platform::write_stderr("quillmere: " + problem + "\n");
  platform::exit_process(1);
}

void write_and_flush(std::string_view text) {
  platform::write_stdout(text);
  platform::flush_stdout();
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
      write_and_flush(std::string(usage) + "\n" + std::string(about) + "\n" +
                      platform::options_help(options) + "\n" + std::string(comparing) +
                      std::string(platform::exit_statuses_help));
      return 0;
    case Options::version:
      write_and_flush(quillmere::version_text("quillmere") + quillmere::displays_text());
      return 0;
    case Options::mistake:
      return 2;
    case Options::no_window:
      platform::write_stderr("quillmere: built without window support\n");
      return 1;
  }
  open_record_if_asked();
  open_picture_if_asked();
  take_host();
  quillmere::install_error_handlers();
  quillmere::install_program_float_control();
  quillmere::run_benchmark();
}
