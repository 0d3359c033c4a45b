// Standard output into a temporary file for a scope, and what arrived there.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/output.h"

namespace quillmere::testing_support {

class RedirectedStdout {
 public:
  RedirectedStdout() {
    std::snprintf(path_, sizeof path_, "/tmp/quillmere-stdout-XXXXXX");
    int fd = mkstemp(path_);
    saved_ = dup(1);
    dup2(fd, 1);
    close(fd);
  }
  ~RedirectedStdout() {
    restore();
    unlink(path_);
  }
  RedirectedStdout(const RedirectedStdout&) = delete;
  RedirectedStdout& operator=(const RedirectedStdout&) = delete;

  // Everything written since the start, the output's buffer flushed; standard output is
  // the old one again from here on.
  std::string contents() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    platform::flush_stdout();
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
  }
  char path_[64];
  int saved_ = -1;
};

}  // namespace quillmere::testing_support
