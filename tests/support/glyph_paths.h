// The glyph paths by name, and one of them in force for a scope.
#pragma once

#include "platform/x86/glyph_kernels.h"

namespace quillmere::testing_support {

inline const char* path_name(platform::GlyphPath path) {
  switch (path) {
    case platform::GlyphPath::avx2: return "avx2";
    case platform::GlyphPath::sse2: return "sse2";
    case platform::GlyphPath::portable: return "portable";
    case platform::GlyphPath::one_by_one: return "one_by_one";
  }
  return "?";
}

// Sets the glyph path for a scope and puts the chosen one back.
class PathSwitch {
 public:
  explicit PathSwitch(platform::GlyphPath path) : saved_(platform::glyph_path) {
    platform::glyph_path = path;
  }
  ~PathSwitch() { platform::glyph_path = saved_; }
  PathSwitch(const PathSwitch&) = delete;
  PathSwitch& operator=(const PathSwitch&) = delete;

 private:
  platform::GlyphPath saved_;
};

}  // namespace quillmere::testing_support
