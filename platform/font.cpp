// Placeholder until the font is drawn.
#include "platform/font.h"

namespace quillmere::platform {

const std::uint8_t font_glyphs[256][8] = {};
const char32_t font_codepoints[256] = {};

}  // namespace quillmere::platform
