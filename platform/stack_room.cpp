#include "platform/stack_room.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace quillmere::platform {

__attribute__((noinline)) std::size_t stack_room() {
  // For the main thread the C library reads the stack's mapping (/proc/self/maps) and the
  // limit, and gives the lowest address the stack may reach: its top less the limit, or
  // the end of the mapping below when that is higher (an unlimited stack). The kernel also
  // keeps a guard gap above that mapping, so the room it gives can be less in that case;
  // such a stack has room far beyond any bound the check needs.
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
    return std::numeric_limits<std::size_t>::max();
  }
  void* lowest = nullptr;
  std::size_t size = 0;
  int status = pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  if (status != 0) return std::numeric_limits<std::size_t>::max();
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  auto low = reinterpret_cast<std::uintptr_t>(lowest);
  return here > low ? here - low : 0;
}

}  // namespace quillmere::platform
