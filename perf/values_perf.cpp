// The values of a whole run without printing: the eight phases of 50,000 passes, with the
// loop's comparisons, the random terms and every value stored, as the run computes them
// (BM_values_only_run), and the floor under it (BM_values_floor).
//
// The floor computes the same values with the same x87 instruction sequences: the methods
// of runtime/math_inline.h on the program's (positive) arguments, the same phase
// arithmetic, random terms and stores, and the loop's FCOMPP with its status word. Of the
// frame it keeps only the one flag clearing (FNCLEX) per function call that every call must
// have; it reads no settings, examines no operand, waits for no exception. Both are
// checked to compute the same values before they are timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/phases.h"
#include "platform/x86/x87.h"
#include "runtime/float_control.h"
#include "runtime/math_inline.h"
#include "runtime/random.h"

namespace quillmere {
namespace {

constexpr float last_x = 50000;
constexpr std::uint32_t initial_random_state = 327680;

// ---- The floor ----

// The run's comparison, without the wait that makes a NaN trap inside it.
[[gnu::always_inline]] inline Comparison floor_compare(long double a, long double b) {
  const std::uint16_t status = platform::fcompp(a, b);
  if (status & platform::status_c0) return Comparison::below;
  if (status & platform::status_c3) return Comparison::equal;
  return Comparison::above;
}

// A method and the flag clearing.
[[gnu::always_inline]] inline long double cleared(long double result) {
  platform::fnclex();
  return result;
}

[[gnu::always_inline]] inline long double floor_sin(long double x) {
  MathError error = MathError::none;
  return cleared(sin_method(x, false, error));
}
[[gnu::always_inline]] inline long double floor_cos(long double x) {
  MathError error = MathError::none;
  return cleared(cos_method(x, false, error));
}
[[gnu::always_inline]] inline long double floor_tan(long double x) {
  MathError error = MathError::none;
  return cleared(tan_method(x, false, error));
}
[[gnu::always_inline]] inline long double floor_atan(long double x) {
  return cleared(atan_method(x, false));
}
[[gnu::always_inline]] inline long double floor_log(long double x) {
  MathError error = MathError::none;
  return cleared(log_method(x, false, error));
}
[[gnu::always_inline]] inline long double floor_exp(long double x) {
  MathError error = MathError::none;
  return cleared(exp_method(x, error));
}
[[gnu::always_inline]] inline long double floor_pow(long double base, long double exponent) {
  MathError error = MathError::none;
  return cleared(pow_method(base, false, exponent, error));
}

// The phase bodies' store: rounded to double, and the wait behind it that makes an
// overflowing store trap at the store.
[[gnu::always_inline]] inline void store(double& variable, long double value) {
  variable = static_cast<double>(value);
  platform::fwait();
}

[[gnu::always_inline]] inline long double plus_random(long double value) {
  return value + next_random();
}

__attribute__((noinline)) void floor_phase_1(float x) {
  const long double e = x;
  store(value_a, floor_sin(e));
  store(value_b, floor_cos(e));
  store(value_c, floor_tan(e));
}

__attribute__((noinline)) void floor_phase_2(float x) {
  const long double e = x;
  store(value_a, plus_random(floor_atan(e)));
  store(value_b, plus_random(floor_log(e)));
  if (x < 709.0f) {
    store(value_c, floor_exp(e));
  } else {
    store(value_c, floor_pow(e, 2.0f));
  }
}

__attribute__((noinline)) void floor_phase_3(float x) {
  const long double e = x;
  store(value_a, plus_random(e + e));
  store(value_b, plus_random((e - e) + e));
  store(value_c, plus_random(e * e));
}

__attribute__((noinline)) void floor_phase_4(float x) {
  const long double e = x;
  store(value_a, plus_random(e + e));
  store(value_b, plus_random((e - e) + e));
  store(value_c, plus_random((e / e) + e));
}

[[gnu::always_inline]] inline long double floor_cos_term(long double e) {
  return plus_random(floor_cos(e + e));
}
[[gnu::always_inline]] inline long double floor_sin_term(long double e) {
  return plus_random(floor_sin((e - e) + e));
}
[[gnu::always_inline]] inline long double floor_log_term(long double e) {
  return plus_random(floor_log((e / e) + e));
}

__attribute__((noinline)) void floor_phase_5(float x) {
  const long double e = x;
  store(value_a, floor_cos_term(e));
  store(value_b, floor_sin_term(e));
  store(value_c, floor_log_term(e));
}

__attribute__((noinline)) void floor_terms_plus_constant(float x, long double addend) {
  const long double e = x;
  store(value_a, floor_cos_term(e) + addend);
  store(value_b, floor_sin_term(e) + addend);
  store(value_c, floor_log_term(e) + addend);
}

__attribute__((noinline)) void floor_phase_7(float x) {
  floor_terms_plus_constant(x, 3.1415926);
}
__attribute__((noinline)) void floor_phase_8(float x) {
  floor_terms_plus_constant(x, 2.7f);
}

constexpr void (*floor_bodies[phase_count])(float) = {
    floor_phase_1, floor_phase_2, floor_phase_3, floor_phase_4,
    floor_phase_5, floor_phase_5, floor_phase_7, floor_phase_8,
};

void floor_phase_body(int phase, float x) {
  floor_bodies[phase - 1](x);
}

// ---- The run's loop, without printing ----

// Folds the three stored values of a pass into a check of the whole run.
struct RunCheck {
  std::uint64_t sum = 0;
  void add_pass() {
    for (const double value : {value_a, value_b, value_c}) {
      std::uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      sum = sum * 0x100000001B3u + bits;
    }
  }
};

// The phase loop of the run: x from 1 while compare(x, 50000) is not above, the line count
// and its cycle, with `body` for the pass. `check`, when given, sees every pass.
template <Comparison (*compare)(long double, long double), void (*body)(int, float)>
void run_values(RunCheck* check) {
  random_state = initial_random_state;
  for (int phase = 1; phase <= phase_count; ++phase) {
    const float cycle_length = phase_cycle_length(phase);
    float line_count = 0;
    for (float x = 1; compare(x, last_x) != Comparison::above; x = x + 1) {
      line_count = line_count + 1;
      body(phase, x);
      if (check != nullptr) check->add_pass();
      if (compare(line_count, cycle_length) == Comparison::equal) line_count = 0;
    }
  }
}

constexpr auto values_only_run = run_values<inline_math::compare_reals, phase_body>;
constexpr auto floor_run = run_values<floor_compare, floor_phase_body>;

bool floor_computes_the_runs_values() {
  RunCheck run_check, floor_check;
  values_only_run(&run_check);
  floor_run(&floor_check);
  return run_check.sum == floor_check.sum;
}

template <void (*run)(RunCheck*)>
void time_run(benchmark::State& state) {
  install_program_float_control();
  if (!floor_computes_the_runs_values()) {
    state.SkipWithError("the floor computes other values than the run");
    return;
  }
  for (auto _ : state) run(nullptr);
  state.SetItemsProcessed(state.iterations() * phase_count * 50000);
}

void BM_values_only_run(benchmark::State& state) {
  time_run<values_only_run>(state);
}
void BM_values_floor(benchmark::State& state) {
  time_run<floor_run>(state);
}

// The two runs back to back, pair after pair, so that a busy machine slows both alike: the
// medians of the pairs' times and of their ratio (the run over its floor).
double milliseconds_of(void (*run)(RunCheck*)) {
  const auto start = std::chrono::steady_clock::now();
  run(nullptr);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median_of(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

void BM_values_run_over_floor(benchmark::State& state) {
  install_program_float_control();
  if (!floor_computes_the_runs_values()) {
    state.SkipWithError("the floor computes other values than the run");
    return;
  }
  std::vector<double> floor_times, run_times, ratios;
  for (auto _ : state) {
    const double floor_time = milliseconds_of(floor_run);
    const double run_time = milliseconds_of(values_only_run);
    floor_times.push_back(floor_time);
    run_times.push_back(run_time);
    ratios.push_back(run_time / floor_time);
  }
  state.counters["floor_ms"] = median_of(floor_times);
  state.counters["run_ms"] = median_of(run_times);
  state.counters["run_over_floor"] = median_of(ratios);
}

BENCHMARK(BM_values_floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_values_only_run)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_values_run_over_floor)->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
}  // namespace quillmere

BENCHMARK_MAIN();
