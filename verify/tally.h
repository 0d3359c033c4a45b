// What the check counts: each primitive's results on the unit against the model's, and
// each phase's stored values on the unit against the model's run; and the report made of
// them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/extended_format.h"

namespace quillmere::verify {

// The unit's instructions that the methods and the phases use, as the check counts them.
enum class Primitive : std::uint8_t {
  add,           // FADD
  subtract,      // FSUB
  multiply,      // FMUL
  divide,        // FDIV
  negate,        // FCHS
  square_root,   // FSQRT
  remainder,     // FPREM
  round,         // FRNDINT
  scale,         // FSCALE
  two_to_x,      // F2XM1
  y_log2_x,      // FYL2X
  arctangent,    // FPATAN
  tangent,       // FPTAN
  ln_2,          // FLDLN2
  log2_e,        // FLDL2E
  load_single,   // FLD m32
  load_double,   // FLD m64
  store_double,  // FST m64
  compare,       // FCOMI, FUCOMI: the compiler's comparisons
  compare_pop,   // FCOMPP: compare_reals
  examine,       // FXAM: the class of a math function's operand
};
inline constexpr int primitive_count = 21;

// The name in the report, e.g. "FYL2X".
const char* primitive_name(Primitive p);

// The unit's transcendental instructions are specified to within one extended ulp; every
// other primitive here is exact or correctly rounded.
bool allowed_one_ulp(Primitive p);

enum class Agreement : std::uint8_t { correctly_rounded, within_one_ulp, beyond };

// One primitive's result on the unit against the model's, for the report.
struct PrimitiveCase {
  int phase = 0;
  float x = 0;
  int operand_count = 0;
  std::array<ExtendedBits, 2> operands{};
  std::string unit_result;   // as the report shows it
  std::string model_result;
};

struct PrimitiveTally {
  std::uint64_t calls = 0;
  std::uint64_t correctly_rounded = 0;
  std::uint64_t within_one_ulp = 0;
  std::uint64_t beyond = 0;
  bool has_first_beyond = false;
  PrimitiveCase first_beyond;
};

// A trap or run-time error on the unit in a pass where the model had none.
struct UnitTrap {
  int phase = 0;
  float x = 0;
  std::string what;  // e.g. "overflow trap at FST m64, operand ..."
};

// One phase's stored values against the model's run.
struct PhaseTally {
  std::uint64_t values = 0;
  std::uint64_t values_differ = 0;
  std::uint64_t lines_differ = 0;
  std::uint64_t largest_ulps = 0;  // in double ulps
  bool has_first_difference = false;
  float first_x = 0;
  int first_value = 0;  // 0, 1, 2: value_a, value_b, value_c
  std::string first_unit_text;
  std::string first_model_text;
};

struct Tally {
  std::array<PrimitiveTally, primitive_count> primitives{};
  std::array<PhaseTally, 8> phases{};
  std::vector<UnitTrap> traps;
  std::uint64_t trap_count = 0;
  // Values of the benchmark's own code that are not those of the checked run: the same
  // source on the same instructions, so a unit that computes the same twice has none.
  std::uint64_t benchmark_mismatches = 0;
  // Whether the unit checked is the software unit, which is checked value by value only.
  bool software_unit = false;
};

enum class Verdict : std::uint8_t { exact, within_accuracy, outside_accuracy };

// exact: no value, line or trap differs and no primitive strayed beyond what the unit is
// specified to; within: values differ, but every transcendental primitive was within one
// ulp and everything else correctly rounded; outside: anything else.
Verdict verdict_of(const Tally& tally);

// The full report, ending with the line
//   verify: D of 1200000 values differ from the model, P of 400000 lines print differently: V
std::string report_text(const Tally& tally);

// 0 for exact and within, 1 for outside.
int exit_status_of(Verdict verdict);

// The two sides' results of one primitive, sorted: the same bits, the unit's the neighbour
// of the model's on the side of the exact value, or anything else.
Agreement agreement_of(ExtendedBits unit, ExtendedBits model, std::int8_t model_rounded);
Agreement agreement_of_doubles(std::uint64_t unit, std::uint64_t model, std::int8_t model_rounded);

// "0:3FFE:C90FDAA22168C235 (7.85398163397448309628e-01)"
std::string describe(ExtendedBits x);
std::string describe_double(std::uint64_t bits);

}  // namespace quillmere::verify
