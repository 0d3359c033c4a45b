// The floating-point traps where the processor has no x87 unit: the software unit takes its
// own (platform/soft/soft_unit.h), and nothing else arrives as a trap here, integer
// division included, which gives a value rather than a fault on such processors.
#include "platform/fpu_trap.h"

namespace quillmere::platform {

void fpu_trap_install(FpuTrapHandler) {}

void fpu_trap_restore() {}

bool fpu_usable() { return true; }

}  // namespace quillmere::platform
