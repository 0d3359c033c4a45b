/*
 * Defines the one state cell that the inline next_random updates.
 */
#include "runtime/random.h"

namespace quillmere {

std::uint32_t random_state = 327680;

}  // namespace quillmere
