#include "runtime/program_code.h"

#include "platform/call_chain.h"

// The bounds of the program's code section, which the linker defines for a section named
// like an identifier. Weak, so that a program with no program code at all still links; the
// two are then null and no address lies between them.
extern "C" const char __start_quillmere_program[] __attribute__((weak));
extern "C" const char __stop_quillmere_program[] __attribute__((weak));

namespace quillmere {
namespace {

struct Search {
  std::uintptr_t found;
};

bool note_if_program_code(std::uintptr_t address, void* search) {
  if (!in_program_code(address)) return true;
  static_cast<Search*>(search)->found = address;
  return false;
}

}  // namespace

bool in_program_code(std::uintptr_t address) {
  auto start = reinterpret_cast<std::uintptr_t>(__start_quillmere_program);
  auto stop = reinterpret_cast<std::uintptr_t>(__stop_quillmere_program);
  return address >= start && address < stop;
}

__attribute__((noinline)) std::uintptr_t program_call_place(std::uintptr_t innermost) {
  Search search{innermost};
  platform::walk_call_chain(note_if_program_code, &search);
  return search.found;
}

std::uint32_t place_offset(std::uintptr_t address) {
  return static_cast<std::uint32_t>(address - platform::executable_load_bias());
}

PlaceText format_place(std::uint32_t offset) {
  constexpr char digits[] = "0123456789ABCDEF";
  PlaceText place{};
  int shift = 28;
  for (int i = 0; i < PlaceText::length; ++i) {
    if (i == 4) {
      place.text[i] = ':';
      continue;
    }
    place.text[i] = digits[(offset >> shift) & 0xF];
    shift -= 4;
  }
  return place;
}

}  // namespace quillmere
