// The random term of the workload phases: a linear congruential generator over 24 bits.
#pragma once

#include <cstdint>

namespace quillmere {

// The generator state, below 2^24 in a 32-bit cell. It starts at 327,680 as initialised
// data and is never seeded; only next_random changes it. Tests read and set it here.
extern std::uint32_t random_state;

// Steps the state (x * 16,598,013 + 12,820,163 mod 2^24) and returns it divided by 2^24:
// a single in [0, 1), exact, since the state has at most 24 significant bits.
float next_random();

}  // namespace quillmere
