// The room left on the main thread's stack, for the check as the program's code is entered.
#pragma once

#include <cstddef>

namespace quillmere::platform {

// The bytes between the caller's frame and the lowest address the main thread's stack may
// grow to: the stack limit (RLIMIT_STACK) counted from the top of the stack's mapping, or
// the end of the mapping below it when that comes first. The largest size_t when it cannot
// be told. For the main thread only.
std::size_t stack_room();

}  // namespace quillmere::platform
