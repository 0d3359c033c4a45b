#include "runtime/float_control.h"

#include "platform/benchmark_unit.h"

namespace quillmere {

FloatControl current_float_control() {
  return from_control_word(platform::BenchmarkInstructions::fnstcw());
}

void install_program_float_control() {
  // FNINIT first: a failing math function may leave its own settings in force and values
  // on the register stack, and the flags of a trapped exception are still set.
  platform::BenchmarkInstructions::fninit();
  platform::BenchmarkInstructions::fldcw(program_control_word);
}

}  // namespace quillmere
