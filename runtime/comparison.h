// The outcome of compare_reals, shared by its out-of-line form (runtime/math.h) and its
// inline one (runtime/math_inline.h).
#pragma once

#include <cstdint>

namespace quillmere {

enum class Comparison : std::uint8_t { below, equal, above };

}  // namespace quillmere
