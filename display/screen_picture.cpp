#include "display/screen_picture.h"

#include "display/screen.h"
#include "platform/output.h"
#include "platform/png_file.h"
#include "runtime/program_end.h"

namespace quillmere {
namespace {

std::string requested_path;

}  // namespace

void request_screen_picture(std::string path) { requested_path = std::move(path); }

void write_requested_screen_picture() {
  if (requested_path.empty()) return;
  std::string error;
  if (!platform::write_png(screen.video, requested_path, error)) {
    platform::write_stderr("quillmere: picture not written: " + error + "\n");  // names the path
    end_status = 1;  // the file asked for is not there: not a success
  }
}

}  // namespace quillmere
