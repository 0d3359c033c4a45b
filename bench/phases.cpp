/*
 * Binds the phase bodies to BenchmarkUnit and picks one by phase number from a table. A request
 * passes the range check in shape_of, then reads the row's body, closing text or cycle length. A
 * body returns nothing: it leaves its results in value_a, value_b and value_c, and the next pass
 * overwrites them.
 */
#include "bench/phases.h"

#include "bench/phase_bodies.h"
#include "runtime/errors.h"
#include "runtime/math_inline.h"
#include "runtime/program_code.h"
#include "runtime/random.h"

namespace quillmere {

double value_a = 0;
double value_b = 0;
double value_c = 0;

namespace {

// The benchmark's bodies: the unit's own instructions, each body one function of the
// program's code (the place an error report names).
QUILLMERE_PROGRAM_CODE void phase_1(float x) { phase_bodies::phase_1<BenchmarkUnit>(x); }
QUILLMERE_PROGRAM_CODE void phase_2(float x) { phase_bodies::phase_2<BenchmarkUnit>(x); }
QUILLMERE_PROGRAM_CODE void phase_3(float x) { phase_bodies::phase_3<BenchmarkUnit>(x); }
QUILLMERE_PROGRAM_CODE void phase_4(float x) { phase_bodies::phase_4<BenchmarkUnit>(x); }
QUILLMERE_PROGRAM_CODE void phase_5(float x) { phase_bodies::phase_5<BenchmarkUnit>(x); }
QUILLMERE_PROGRAM_CODE void terms_plus_constant(float x, BenchmarkUnit::Real addend) {
  phase_bodies::terms_plus_constant<BenchmarkUnit>(x, addend);
}
QUILLMERE_PROGRAM_CODE void phase_7(float x) { terms_plus_constant(x, phase_bodies::phase_7_addend); }
QUILLMERE_PROGRAM_CODE void phase_8(float x) { terms_plus_constant(x, phase_bodies::phase_8_addend); }

struct PhaseShape {
  void (*body)(float x);
  std::string_view closing_text;
  float cycle_length;
};

// The row's position is its phase number less one, so the order matters. Phase 6 repeats phase_5;
// its results differ only because the random sequence has moved on.
constexpr PhaseShape phase_shapes[phase_count] = {
    {phase_1, "    ", 5.0f}, {phase_2, " ", 5.0f},  {phase_3, " ", 10.0f}, {phase_4, " ", 10.0f},
    {phase_5, " ", 10.0f},   {phase_5, " ", 10.0f}, {phase_7, " ", 10.0f}, {phase_8, " ", 10.0f},
};

const PhaseShape& shape_of(int phase) {
  // Phases count from 1 and rows from 0: phase 8 reads row 7, and phase 0 would index row -1.
  if (phase < 1 || phase > phase_count) raise_error(error_illegal_function_call);
  return phase_shapes[phase - 1];
}

}  // namespace

QUILLMERE_PROGRAM_CODE void phase_body(int phase, float x) {
  shape_of(phase).body(x);
}

std::string_view phase_closing_text(int phase) {
  return shape_of(phase).closing_text;
}

float phase_cycle_length(int phase) {
  return shape_of(phase).cycle_length;
}

}  // namespace quillmere
