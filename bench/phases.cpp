#include "bench/phases.h"

#include "platform/x87.h"
#include "runtime/errors.h"
#include "runtime/math_inline.h"
#include "runtime/program_code.h"
#include "runtime/random.h"

namespace quillmere {

double value_a = 0;
double value_b = 0;
double value_c = 0;

namespace {

// Every expression below starts from the loop variable widened to long double, so each
// operation runs on the x87 unit in the extended format; a float or double sub-expression
// would be computed by the compiler in SSE registers and rounded to its own width.
//
// The math functions are the inline ones: a pass keeps its extended values in the unit's
// registers, with no call between the loop variable and the store.
using inline_math::atan;
using inline_math::cos;
using inline_math::exp;
using inline_math::log;
using inline_math::pow;
using inline_math::sin;
using inline_math::tan;

constexpr float phase_2_exp_limit = 709.0f;  // exp for x below it, x squared from it on
constexpr float square_exponent = 2.0f;
constexpr double phase_7_addend = 3.1415926;  // the double nearest 3.1415926, not pi
constexpr float phase_8_addend = 2.7f;        // exactly 2.7000000476837158203125

// The one rounding of a value to double, at its store. A value too large for a double
// traps at the next waiting x87 instruction; the wait right behind the store makes that the
// store itself, before anything prints the double that was never written.
[[gnu::always_inline]] inline void store(double& variable, long double value) {
  variable = static_cast<double>(value);
  platform::fwait();
}

// value + r: the argument (a function call included) is computed first, then the random
// term is drawn, then the two are added.
[[gnu::always_inline]] inline long double plus_random(long double value) {
  return value + next_random();
}

// The terms of phases 5 to 8, inline in each body like the functions: as calls, they would
// take the loop variable and their results through memory.
[[gnu::always_inline]] inline long double cos_term(long double e) {
  return plus_random(cos(e + e));
}
[[gnu::always_inline]] inline long double sin_term(long double e) {
  return plus_random(sin((e - e) + e));
}
[[gnu::always_inline]] inline long double log_term(long double e) {
  return plus_random(log((e / e) + e));
}

QUILLMERE_PROGRAM_CODE void phase_1(float x) {
  const long double e = x;
  store(value_a, sin(e));
  store(value_b, cos(e));
  store(value_c, tan(e));
}

QUILLMERE_PROGRAM_CODE void phase_2(float x) {
  const long double e = x;
  store(value_a, plus_random(atan(e)));
  store(value_b, plus_random(log(e)));
  // The strict test is in single, on the loop variable itself.
  if (x < phase_2_exp_limit) {
    store(value_c, exp(e));
  } else {
    store(value_c, pow(e, square_exponent));
  }
}

QUILLMERE_PROGRAM_CODE void phase_3(float x) {
  const long double e = x;
  store(value_a, plus_random(e + e));
  store(value_b, plus_random((e - e) + e));
  store(value_c, plus_random(e * e));  // up to 2.5e9: 32 bits, exact in extended
}

QUILLMERE_PROGRAM_CODE void phase_4(float x) {
  const long double e = x;
  store(value_a, plus_random(e + e));
  store(value_b, plus_random((e - e) + e));
  store(value_c, plus_random((e / e) + e));
}

// Phases 5 and 6 are the same expressions; the random sequence runs on between them.
QUILLMERE_PROGRAM_CODE void phase_5(float x) {
  const long double e = x;
  store(value_a, cos_term(e));
  store(value_b, sin_term(e));
  store(value_c, log_term(e));
}

// Phases 7 and 8: the terms of phase 5 with a constant added last, after the random term.
QUILLMERE_PROGRAM_CODE void terms_plus_constant(float x, long double addend) {
  const long double e = x;
  store(value_a, cos_term(e) + addend);
  store(value_b, sin_term(e) + addend);
  store(value_c, log_term(e) + addend);
}

QUILLMERE_PROGRAM_CODE void phase_7(float x) { terms_plus_constant(x, phase_7_addend); }
QUILLMERE_PROGRAM_CODE void phase_8(float x) { terms_plus_constant(x, phase_8_addend); }

struct PhaseShape {
  void (*body)(float x);
  std::string_view closing_text;
  float cycle_length;
};

constexpr PhaseShape phase_shapes[phase_count] = {
    {phase_1, "    ", 5.0f}, {phase_2, " ", 5.0f},  {phase_3, " ", 10.0f}, {phase_4, " ", 10.0f},
    {phase_5, " ", 10.0f},   {phase_5, " ", 10.0f}, {phase_7, " ", 10.0f}, {phase_8, " ", 10.0f},
};

const PhaseShape& shape_of(int phase) {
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
