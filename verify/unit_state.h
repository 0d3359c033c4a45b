// What the checked unit is doing: the primitive it is executing and the control word it
// last loaded. The checked unit (verify/checked_unit.h) keeps them, and defines them in its
// .cpp; a trap (verify/unit_traps.h) names the primitive in flight, and the reset after it
// puts the word back.
#pragma once

#include <cstdint>

#include "runtime/extended_format.h"
#include "verify/tally.h"

namespace quillmere::verify {

// The primitive that the unit is executing, with its operands: what a trap names.
struct PrimitiveInFlight {
  Primitive primitive;
  int operand_count;
  ExtendedBits operands[2];
};
extern PrimitiveInFlight in_flight;

// The unit's control word as the checked run last loaded it, for the model's traps.
extern std::uint16_t checked_control_word;

}  // namespace quillmere::verify
