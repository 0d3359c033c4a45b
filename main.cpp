// quillmere: the floating-point benchmark.
//
//   quillmere                  run the benchmark
//   quillmere --picture FILE   and write the final screen to FILE as a PNG picture
//   quillmere --window         show the screen in a window instead of the terminal
#include <string>
#include <string_view>

#include "bench/run.h"
#include "display/screen_picture.h"
#include "platform/display.h"
#include "platform/output.h"
#include "platform/process.h"
#include "runtime/errors.h"
#include "runtime/float_control.h"

namespace {

constexpr std::string_view usage =
    "usage: quillmere [--picture FILE] [--window]\n"
    "Runs the floating-point benchmark; --picture writes the final screen as a PNG file,\n"
    "--window shows the screen in a window instead of the terminal.\n";

enum class Options { run, help, mistake, no_window };

// Reads the few options before anything of the host is taken.
Options parse_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--picture" && i + 1 < argc) {
      quillmere::request_screen_picture(argv[++i]);
    } else if (option.starts_with("--picture=") && option.size() > 10) {
      quillmere::request_screen_picture(std::string(option.substr(10)));
    } else if (option == "--window") {
      if (!quillmere::platform::display_window_supported()) return Options::no_window;
      quillmere::platform::display_choose_window();
    } else if (option == "--help" || option == "-h") {
      return Options::help;
    } else {
      std::string problem = option == "--picture" || option == "--picture="
                                ? "--picture needs a FILE"
                                : "unknown option '" + std::string(option) + "'";
      quillmere::platform::write_stderr("quillmere: " + problem + "\n" + std::string(usage));
      return Options::mistake;
    }
  }
  return Options::run;
}

// A window that cannot be opened ends the program before the run, with the window
// system's reason: the run would otherwise end in a run-time error that says nothing
// about the window.
void open_window_if_chosen() {
  namespace platform = quillmere::platform;
  if (platform::display_kind() != platform::DisplayKind::window) return;
  std::string problem;
  if (platform::display_open_window(problem)) return;
  platform::write_stderr("quillmere: cannot open a window: " + problem + "\n");
  platform::exit_process(1);
}

}  // namespace

int main(int argc, char** argv) {
  switch (parse_options(argc, argv)) {
    case Options::run:
      break;
    case Options::help:
      quillmere::platform::write_stdout(usage);
      quillmere::platform::flush_stdout();
      return 0;
    case Options::mistake:
      return 2;
    case Options::no_window:
      quillmere::platform::write_stderr("quillmere: built without window support\n");
      return 1;
  }
  quillmere::platform::host_start();
  open_window_if_chosen();
  quillmere::install_error_handlers();
  quillmere::install_program_float_control();
  quillmere::run_benchmark();
}
