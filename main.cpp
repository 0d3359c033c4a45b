#include "platform/process.h"

int main() {
  quillmere::platform::host_start();
  quillmere::platform::exit_process(0);
}
