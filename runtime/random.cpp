/*
 * Defines the one state that all next_random callers share.
 */
#include "runtime/random.h"

namespace quillmere {

// Constant initialiser: set before any dynamic initialisation.
std::uint32_t random_state = random_start_state;

}  // namespace quillmere
