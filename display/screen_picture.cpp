#include "display/screen_picture.h"

#include "display/screen.h"
#include "platform/output.h"
#include "platform/png_file.h"
#include "runtime/program_end.h"

namespace quillmere {
namespace {

std::string requested_path;
int requested_descriptor = -1;  // a FIFO or device opened before the run

}  // namespace

void request_screen_picture(std::string path) { requested_path = std::move(path); }

bool open_requested_screen_picture(std::string& problem) {
  if (requested_path.empty()) return true;
  std::string reason;
  if (platform::open_picture_device(requested_path, requested_descriptor, reason)) return true;
  problem = "cannot open " + requested_path + ": " + reason;
  return false;
}

void write_requested_screen_picture() {
  if (requested_path.empty()) return;
  std::string error;
  int descriptor = requested_descriptor;
  requested_descriptor = -1;  // written to once: closed with the picture
  if (!platform::write_png(screen.video, requested_path, descriptor, error)) {
    platform::write_stderr("quillmere: picture not written: " + error + "\n");  // names the path
    end_status = 1;  // the file asked for is not there: not a success
  }
}

}  // namespace quillmere
