// quillmere: the floating-point benchmark.
//
//   quillmere                  run the benchmark
//   quillmere --picture FILE   and write the final screen to FILE as a PNG picture
#include <string>
#include <string_view>

#include "bench/run.h"
#include "display/screen_picture.h"
#include "platform/output.h"
#include "platform/process.h"
#include "runtime/errors.h"
#include "runtime/float_control.h"

namespace {

constexpr std::string_view usage =
    "usage: quillmere [--picture FILE]\n"
    "Runs the floating-point benchmark; --picture writes the final screen as a PNG file.\n";

enum class Options { run, help, mistake };

// Reads the few options before anything of the host is taken.
Options parse_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--picture" && i + 1 < argc) {
      quillmere::request_screen_picture(argv[++i]);
    } else if (option.starts_with("--picture=") && option.size() > 10) {
      quillmere::request_screen_picture(std::string(option.substr(10)));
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
  }
  quillmere::platform::host_start();
  quillmere::install_error_handlers();
  quillmere::install_program_float_control();
  quillmere::run_benchmark();
}
