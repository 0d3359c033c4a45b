// The cost of one math-function call (the out-of-line ones of runtime/math.h) on the
// arguments the workload phases pass, of the whole frame alone, of the bare x87 primitives
// beneath it, and of one pass of each phase body. Arguments walk the phases' own ranges,
// so the octants, branches and operand sizes mix as they do in a run. Every benchmark runs
// under the program's settings.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/phases.h"
#include "platform/x86/x87.h"
#include "runtime/float_control.h"
#include "runtime/math.h"
#include "runtime/math_internal.h"
#include "runtime/random.h"

namespace quillmere {
namespace {

volatile long double sink;

// x walks first..last and starts again, as a phase loop does.
class Walk {
 public:
  Walk(int first, int last) : first_(first), last_(last), x_(first) {}
  long double next() {
    const long double x = x_;
    x_ = x_ == last_ ? first_ : x_ + 1;
    return x;
  }

 private:
  int first_, last_, x_;
};

template <long double (*function)(long double)>
void run_function(benchmark::State& state, int first, int last) {
  install_program_float_control();
  Walk walk(first, last);
  for (auto _ : state) sink = function(walk.next());
  state.SetItemsProcessed(state.iterations());
}

void BM_sin(benchmark::State& state) {
  run_function<sin>(state, 1, 50000);
}
void BM_cos(benchmark::State& state) {
  run_function<cos>(state, 2, 100000);
}
void BM_tan(benchmark::State& state) {
  run_function<tan>(state, 1, 50000);
}
void BM_atan(benchmark::State& state) {
  run_function<atan>(state, 1, 50000);
}
void BM_log(benchmark::State& state) {
  run_function<log>(state, 1, 50001);
}
void BM_exp(benchmark::State& state) {
  run_function<exp>(state, 1, 708);
}

void BM_pow(benchmark::State& state) {
  install_program_float_control();
  Walk walk(709, 50000);
  for (auto _ : state) sink = pow(walk.next(), 2.0f);
  state.SetItemsProcessed(state.iterations());
}

// The whole frame with the cheapest handler (cos of zero answers 1), behind the common
// path's tests that send it there: save and install the settings, classify, look up, clear
// the flags, restore.
void BM_frame_only(benchmark::State& state) {
  install_program_float_control();
  volatile long double zero = 0;
  for (auto _ : state) sink = cos(zero);
  state.SetItemsProcessed(state.iterations());
}

void BM_compare_reals(benchmark::State& state) {
  install_program_float_control();
  Walk walk(1, 50001);
  int above = 0;
  for (auto _ : state) above += compare_reals(walk.next(), 50000) == Comparison::above;
  benchmark::DoNotOptimize(above);
  state.SetItemsProcessed(state.iterations());
}

void BM_next_random(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(next_random());
  state.SetItemsProcessed(state.iterations());
}

// ---- The bare primitives that dominate the normal paths ----

void BM_x87_fprem_fptan(benchmark::State& state) {
  install_program_float_control();
  Walk walk(1, 50000);
  for (auto _ : state) {
    const platform::PartialRemainder r = platform::fprem(walk.next(), quarter_pi);
    sink = platform::fptan(r.remainder).y;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_x87_fyl2x(benchmark::State& state) {
  install_program_float_control();
  Walk walk(1, 50001);
  for (auto _ : state) sink = platform::fyl2x(platform::fldln2(), walk.next());
  state.SetItemsProcessed(state.iterations());
}

void BM_x87_settings_round_trip(benchmark::State& state) {
  install_program_float_control();
  for (auto _ : state) {
    const std::uint16_t caller = platform::fnstcw();
    platform::fldcw(function_control_word(caller));
    platform::fnclex();
    platform::fldcw(caller);
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- One pass of each phase body, x walking 1..50000 ----

void BM_phase_body(benchmark::State& state) {
  const int phase = static_cast<int>(state.range(0));
  install_program_float_control();
  float x = 1;
  for (auto _ : state) {
    phase_body(phase, x);
    x = x == 50000.0f ? 1.0f : x + 1.0f;
  }
  benchmark::DoNotOptimize(value_a + value_b + value_c);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_sin);
BENCHMARK(BM_cos);
BENCHMARK(BM_tan);
BENCHMARK(BM_atan);
BENCHMARK(BM_log);
BENCHMARK(BM_exp);
BENCHMARK(BM_pow);
BENCHMARK(BM_frame_only);
BENCHMARK(BM_compare_reals);
BENCHMARK(BM_next_random);
BENCHMARK(BM_x87_fprem_fptan);
BENCHMARK(BM_x87_fyl2x);
BENCHMARK(BM_x87_settings_round_trip);
BENCHMARK(BM_phase_body)->DenseRange(1, 8)->ArgName("phase");

}  // namespace
}  // namespace quillmere

BENCHMARK_MAIN();
