// The stack check as the program's code is entered after the set-up.
#pragma once

#include <cstddef>

namespace quillmere {

// The stack the program's code needs below its entry, with its services and a trap's
// signal frame; derived in stack_check.cpp.
inline constexpr std::size_t program_stack_bound = 64 * 1024;

// Raises the internal failure "Out of stack space" when the stack has less room than
// program_stack_bound below the caller; the place is the caller's call of this, in the
// program's code. Called first thing by the program's entry.
void check_stack_room();

}  // namespace quillmere
