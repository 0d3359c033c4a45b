// The phase bodies, written once over a unit (runtime/math_inline.h): the benchmark runs
// them on BenchmarkUnit (bench/phases.cpp), the check (quillmere --verify) on the software model
// and on the unit checked against it. Each pass stores value_a, value_b and value_c.
//
// Every expression starts from the loop variable widened to the unit's extended Real, so
// each operation runs in the extended format; a float or double sub-expression would be
// computed by the compiler in SSE registers and rounded to its own width. Everything is
// inline down to the unit's instructions: as calls, the terms and functions would take the
// loop variable and their results through memory.
#pragma once

#include "bench/pass_values.h"
#include "runtime/math_inline.h"
#include "runtime/random.h"

namespace quillmere::phase_bodies {

inline constexpr float phase_2_exp_limit = 709.0f;  // exp for x below it, x squared from it on
inline constexpr float square_exponent = 2.0f;
inline constexpr double phase_7_addend = 3.1415926;  // the double nearest 3.1415926, not pi
inline constexpr float phase_8_addend = 2.7f;        // exactly 2.7000000476837158203125

// value + r: the argument (a function call included) is computed first, then the random
// term is drawn, then the two are added.
template <class Unit>
[[gnu::always_inline]] inline typename Unit::Real plus_random(typename Unit::Real value) {
  return value + typename Unit::Real(next_random());
}

template <class Unit>
[[gnu::always_inline]] inline typename Unit::Real cos_term(typename Unit::Real e) {
  return plus_random<Unit>(inline_math::cos<Unit>(e + e));
}
template <class Unit>
[[gnu::always_inline]] inline typename Unit::Real sin_term(typename Unit::Real e) {
  return plus_random<Unit>(inline_math::sin<Unit>((e - e) + e));
}
template <class Unit>
[[gnu::always_inline]] inline typename Unit::Real log_term(typename Unit::Real e) {
  return plus_random<Unit>(inline_math::log<Unit>((e / e) + e));
}

template <class Unit>
[[gnu::always_inline]] inline void phase_1(float x) {
  const typename Unit::Real e = x;
  Unit::store(value_a, inline_math::sin<Unit>(e));
  Unit::store(value_b, inline_math::cos<Unit>(e));
  Unit::store(value_c, inline_math::tan<Unit>(e));
}

template <class Unit>
[[gnu::always_inline]] inline void phase_2(float x) {
  const typename Unit::Real e = x;
  Unit::store(value_a, plus_random<Unit>(inline_math::atan<Unit>(e)));
  Unit::store(value_b, plus_random<Unit>(inline_math::log<Unit>(e)));
  // The strict test is in single, on the loop variable itself.
  if (x < phase_2_exp_limit) {
    Unit::store(value_c, inline_math::exp<Unit>(e));
  } else {
    Unit::store(value_c, inline_math::pow<Unit>(e, square_exponent));
  }
}

template <class Unit>
[[gnu::always_inline]] inline void phase_3(float x) {
  const typename Unit::Real e = x;
  Unit::store(value_a, plus_random<Unit>(e + e));
  Unit::store(value_b, plus_random<Unit>((e - e) + e));
  Unit::store(value_c, plus_random<Unit>(e * e));  // up to 2.5e9: 32 bits, exact in extended
}

template <class Unit>
[[gnu::always_inline]] inline void phase_4(float x) {
  const typename Unit::Real e = x;
  Unit::store(value_a, plus_random<Unit>(e + e));
  Unit::store(value_b, plus_random<Unit>((e - e) + e));
  Unit::store(value_c, plus_random<Unit>((e / e) + e));
}

// Phases 5 and 6 are the same expressions; the random sequence runs on between them.
template <class Unit>
[[gnu::always_inline]] inline void phase_5(float x) {
  const typename Unit::Real e = x;
  Unit::store(value_a, cos_term<Unit>(e));
  Unit::store(value_b, sin_term<Unit>(e));
  Unit::store(value_c, log_term<Unit>(e));
}

// Phases 7 and 8: the terms of phase 5 with a constant added last, after the random term.
template <class Unit>
[[gnu::always_inline]] inline void terms_plus_constant(float x, typename Unit::Real addend) {
  const typename Unit::Real e = x;
  Unit::store(value_a, cos_term<Unit>(e) + addend);
  Unit::store(value_b, sin_term<Unit>(e) + addend);
  Unit::store(value_c, log_term<Unit>(e) + addend);
}

// The body of phase 1-8 on Unit, for the check (the benchmark has its own table of the
// BenchmarkUnit bodies, bench/phases.cpp).
template <class Unit>
void phase_pass(int phase, float x) {
  using Real = typename Unit::Real;
  switch (phase) {
    case 1: phase_1<Unit>(x); return;
    case 2: phase_2<Unit>(x); return;
    case 3: phase_3<Unit>(x); return;
    case 4: phase_4<Unit>(x); return;
    case 5:
    case 6: phase_5<Unit>(x); return;
    case 7: terms_plus_constant<Unit>(x, Real(phase_7_addend)); return;
    case 8: terms_plus_constant<Unit>(x, Real(phase_8_addend)); return;
  }
}

}  // namespace quillmere::phase_bodies
