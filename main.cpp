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

// Reads the few options before anything of the host is taken. Returns false on a mistake.
bool parse_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--picture" && i + 1 < argc) {
      quillmere::request_screen_picture(argv[++i]);
    } else if (option.starts_with("--picture=") && option.size() > 10) {
      quillmere::request_screen_picture(std::string(option.substr(10)));
    } else if (option == "--help" || option == "-h") {
      quillmere::platform::write_stdout(usage);
      quillmere::platform::flush_stdout();
      return false;
    } else {
      quillmere::platform::write_stderr("quillmere: unknown option '" + std::string(option) +
                                        "'\n" + std::string(usage));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!parse_options(argc, argv)) {
    std::string_view first = argc > 1 ? argv[1] : "";
    return first == "--help" || first == "-h" ? 0 : 2;
  }
  quillmere::platform::host_start();
  quillmere::install_error_handlers();
  quillmere::install_program_float_control();
  quillmere::run_benchmark();
}
