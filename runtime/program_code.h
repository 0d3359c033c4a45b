// The program's own code, as the error report tells it apart from the services.
//
// A failure is reported at the place in the program's code from which the failing service
// was called. The functions of that code (the benchmark's, and a test fixture's standing in
// for it) carry QUILLMERE_PROGRAM_CODE:
//   - they go into one section, whose bounds the linker provides, so that an address can be
//     told to be theirs;
//   - they are never inlined, so their calls stay inside that section;
//   - they never leave by a tail call, which would take their frame off the call chain
//     before the service they call could fail.
#pragma once

#include <cstdint>
#include <string_view>

#if defined(__clang__)
#define QUILLMERE_PROGRAM_CODE \
  __attribute__((section("quillmere_program"), noinline, disable_tail_calls))
#else
#define QUILLMERE_PROGRAM_CODE \
  __attribute__((section("quillmere_program"), noinline, optimize("no-optimize-sibling-calls")))
#endif

namespace quillmere {

// Whether `address` lies in a function that carries QUILLMERE_PROGRAM_CODE.
bool in_program_code(std::uintptr_t address);

// The address inside the call instruction through which the program's code entered the
// failing service: the innermost frame of the call chain that lies in the program's code.
// The walk starts at the caller of this function. `innermost` stands in when no frame lies
// there (a failure before or outside the program's code).
std::uintptr_t program_call_place(std::uintptr_t innermost);

// The place as it is shown: the address less the executable's load bias, the address that
// the executable's line table knows, cut to 32 bits.
std::uint32_t place_offset(std::uintptr_t address);

// "SSSS:OOOO": the high and low 16 bits of the offset as upper-case hexadecimal.
struct PlaceText {
  static constexpr int length = 9;
  char text[length];
  constexpr std::string_view view() const { return {text, length}; }
};
PlaceText format_place(std::uint32_t offset);

}  // namespace quillmere
