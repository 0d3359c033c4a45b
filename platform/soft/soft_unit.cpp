#include "platform/soft/soft_unit.h"

#include <cstdlib>

namespace quillmere::platform::soft {
namespace {

TrapHandler trap_handler = nullptr;

}  // namespace

UnitState unit_state;

void set_trap_handler(TrapHandler handler) { trap_handler = handler; }

void trap(std::uint16_t unmasked) {
  // The instruction is inline at its caller: the address it returns to is in the caller's
  // code, one byte back inside the call.
  const auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) - 1;
  if (trap_handler != nullptr) trap_handler(unmasked, address);
  std::abort();  // no handler, or one that returned: nothing may run on after the trap
}

}  // namespace quillmere::platform::soft
