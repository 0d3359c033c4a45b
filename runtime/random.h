// The random term of the workload phases: a linear congruential generator over 24 bits.
#pragma once

#include <cstdint>

namespace quillmere {

// The generator state, below 2^24 in a 32-bit cell. It starts at 327,680 as initialised
// data and is never seeded; only next_random changes it, and each new run of a series
// puts the start value back. Tests read and set it here.
extern std::uint32_t random_state;
inline constexpr std::uint32_t random_start_state = 327680;

inline constexpr std::uint32_t random_multiplier = 16598013;  // 1 more than a multiple of 4,
inline constexpr std::uint32_t random_increment = 12820163;   // and odd: the full period 2^24
inline constexpr std::uint32_t random_state_mask = 0xFFFFFF;
inline constexpr float random_scale = 16777216.0f;  // 2^24

// Steps the state (x * 16,598,013 + 12,820,163 mod 2^24) and returns it divided by 2^24:
// a single in [0, 1), exact, since the state has at most 24 significant bits. Inline: a
// call would make the caller put its extended values on the x87 stack into memory and back
// (every x87 register is the callee's to use), for a few integer instructions.
inline float next_random() {
  // Unsigned arithmetic wraps modulo 2^32; only the low 24 bits matter.
  random_state = (random_state * random_multiplier + random_increment) & random_state_mask;
  return static_cast<float>(random_state) / random_scale;
}

}  // namespace quillmere
