// The software extended unit: the whole workload's values on it (BM_whole_run, and the model
// of the unit that --verify checks against, for comparison), each phase alone, and the cost
// of each primitive on the operands the methods give it. The values are checked to be the
// model's before anything is timed.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/pass_values.h"
#include "bench/phase_bodies.h"
#include "bench/phases.h"
#include "platform/soft/soft_kernels.h"
#include "runtime/float_control.h"
#include "runtime/math_inline.h"
#include "runtime/random.h"
#include "verify/model.h"
#include "verify/model_unit.h"

namespace quillmere {
namespace {

constexpr int passes_per_phase = 50000;
constexpr std::uint32_t initial_random_state = 327680;

void set_program_settings() {
  platform::soft::unit_state = {program_control_word, 0};
  verify::model_state = {program_control_word, 0};
}

// One phase's passes on Unit, folding the values into a check.
template <class Unit>
std::uint64_t run_phase(int phase) {
  std::uint64_t check = 0;
  for (float x = 1; x <= passes_per_phase; x = x + 1) {
    phase_bodies::phase_pass<Unit>(phase, x);
    for (double v : {value_a, value_b, value_c}) {
      check = check * 0x100000001B3u + std::bit_cast<std::uint64_t>(v);
    }
  }
  return check;
}

template <class Unit>
std::uint64_t run_whole() {
  random_state = initial_random_state;
  std::uint64_t check = 0;
  for (int phase = 1; phase <= phase_count; ++phase) check = check * 31 + run_phase<Unit>(phase);
  return check;
}

bool soft_unit_computes_the_models_values() {
  set_program_settings();
  return run_whole<SoftUnit>() == run_whole<verify::ModelUnit>();
}

template <class Unit>
void BM_whole_run(benchmark::State& state) {
  set_program_settings();
  if (!soft_unit_computes_the_models_values()) {
    state.SkipWithError("the software unit's values are not the model's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run_whole<Unit>());
}
BENCHMARK(BM_whole_run<SoftUnit>)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_whole_run<verify::ModelUnit>)->Unit(benchmark::kMillisecond)->Iterations(2);

// Phase p alone, from the random state it starts from in a run.
void BM_soft_phase(benchmark::State& state) {
  const int phase = static_cast<int>(state.range(0));
  set_program_settings();
  random_state = initial_random_state;
  for (int p = 1; p < phase; ++p) run_phase<SoftUnit>(p);
  const std::uint32_t start = random_state;
  for (auto _ : state) {
    random_state = start;
    benchmark::DoNotOptimize(run_phase<SoftUnit>(phase));
  }
}
BENCHMARK(BM_soft_phase)->DenseRange(1, 8)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The primitives, on operands like the methods' ----

using platform::soft::Result;

ExtendedBits bits_of_double(double value) {
  return platform::soft::load_double(std::bit_cast<std::uint64_t>(value)).value;
}

// Operands as the run has them: whole numbers up to 50000, their remainders by pi/4 (and
// half of those), ln 2.
struct Operands {
  std::vector<ExtendedBits> whole;
  std::vector<ExtendedBits> reduced;
  std::vector<ExtendedBits> halves;  // below 0.4, as 2^x - 1 is given them
  ExtendedBits quarter_pi{0xC90FDAA22168C235, 0x3FFE};
  ExtendedBits ln_2 = platform::soft::ln_2.value;

  Operands() {
    for (int i = 0; i < 1024; ++i) {
      whole.push_back(bits_of_double(1 + i * 48.8));
      reduced.push_back(platform::soft::partial_remainder(whole.back(), quarter_pi).remainder.value);
      halves.push_back(platform::soft::multiply(reduced.back(), bits_of_double(0.5)).value);
    }
  }
};
const Operands& operands() {
  static const Operands the_operands;
  return the_operands;
}

template <class Kernel>
void time_kernel(benchmark::State& state, Kernel kernel) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kernel(i & 1023));
    ++i;
  }
}

void BM_kernel_add(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) { return platform::soft::add(o.whole[i], o.reduced[i]); });
}
void BM_kernel_multiply(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) { return platform::soft::multiply(o.reduced[i], o.reduced[i]); });
}
void BM_kernel_divide(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) { return platform::soft::divide(o.reduced[i], o.whole[i]); });
}
void BM_kernel_square_root(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) { return platform::soft::square_root(o.whole[i]); });
}
void BM_kernel_partial_remainder(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) {
    return platform::soft::partial_remainder(o.whole[i], o.quarter_pi).remainder;
  });
}
void BM_kernel_store_double(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) { return platform::soft::store_double(o.reduced[i]).bits; });
}
void BM_kernel_partial_tangent(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) { return platform::soft::partial_tangent(o.reduced[i]).tangent; });
}
void BM_kernel_partial_arctangent(benchmark::State& state) {
  const Operands& o = operands();
  const ExtendedBits one = platform::soft::one;
  time_kernel(state, [&](std::size_t i) { return platform::soft::partial_arctangent(one, o.whole[i]); });
}
void BM_kernel_y_log2_x(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) { return platform::soft::y_log2_x(o.ln_2, o.whole[i]); });
}
void BM_kernel_two_to_x_minus_one(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) { return platform::soft::two_to_x_minus_one(o.halves[i]); });
}
// The model's add, for the cost of its conversions beside the integer kernel.
void BM_model_add(benchmark::State& state) {
  const Operands& o = operands();
  time_kernel(state, [&](std::size_t i) { return model::add(o.whole[i], o.reduced[i]); });
}
BENCHMARK(BM_kernel_add);
BENCHMARK(BM_kernel_multiply);
BENCHMARK(BM_kernel_divide);
BENCHMARK(BM_kernel_square_root);
BENCHMARK(BM_kernel_partial_remainder);
BENCHMARK(BM_kernel_store_double);
BENCHMARK(BM_kernel_partial_tangent);
BENCHMARK(BM_kernel_partial_arctangent);
BENCHMARK(BM_kernel_y_log2_x);
BENCHMARK(BM_kernel_two_to_x_minus_one);
BENCHMARK(BM_model_add);

}  // namespace
}  // namespace quillmere

BENCHMARK_MAIN();
