// The chain of active calls, and where the executable was loaded.
#pragma once

#include <cstdint>

namespace quillmere::platform {

// Called for each active frame, innermost first, with an address inside the instruction the
// frame is at: for a frame suspended in a call, the last byte of the call instruction (its
// return address - 1, so that the address names the call and not what follows it); for a
// frame stopped by a signal, the stopped instruction itself. Return false to stop the walk.
using CallChainVisitor = bool (*)(std::uintptr_t address, void* context);

// Walks the chain from the caller of walk_call_chain outward, through signal frames.
void walk_call_chain(CallChainVisitor visit, void* context);

// The executable's load bias: a run-time address minus this is the address the link gave
// it, the one that the executable's line table knows. 0 for an executable not built
// position-independent.
std::uintptr_t executable_load_bias();

}  // namespace quillmere::platform
