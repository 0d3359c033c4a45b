#include "runtime/random.h"

namespace quillmere {

std::uint32_t random_state = 327680;

namespace {

constexpr std::uint32_t random_multiplier = 16598013;  // 1 more than a multiple of 4, and
constexpr std::uint32_t random_increment = 12820163;   // odd: the period is the full 2^24
constexpr std::uint32_t random_state_mask = 0xFFFFFF;
constexpr float random_scale = 16777216.0f;  // 2^24

}  // namespace

float next_random() {
  // Unsigned arithmetic wraps modulo 2^32; only the low 24 bits matter.
  random_state = (random_state * random_multiplier + random_increment) & random_state_mask;
  return static_cast<float>(random_state) / random_scale;
}

}  // namespace quillmere
