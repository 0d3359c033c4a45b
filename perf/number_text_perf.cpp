// The cost of one format_number call: on the 1,200,000 values of a whole run, in the order
// the run prints them, and on the kinds of values the workload phases print (sines,
// cosines and tangents of integers, arctangents and logarithms plus a random term,
// exponentials, squares plus a random term, and sums with a constant), each kind a table of
// 4096 values walked in turn so that no single value's path is measured alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "display/number_text.h"
#include "runtime/float_control.h"
#include "tests/support/run_values.h"

namespace quillmere {
namespace {

constexpr int value_count = 4096;  // a power of two: the walk wraps with a mask

template <typename Make>
std::vector<double> make_values(Make make) {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<double> values;
  for (int x = 1; x <= value_count; ++x)
    values.push_back(make(static_cast<double>(x), unit(random)));
  return values;
}

void run(benchmark::State& state, const std::vector<double>& values) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_number(values[i]).size());
    i = (i + 1) & (value_count - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// The figure that counts: the run's own values, computed by the phase bodies.
void BM_RunValues(benchmark::State& state) {
  install_program_float_control();
  static const std::vector<double> values = testing_support::run_values();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_number(values[i]).size());
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunValues);

void BM_TrigonometryOfIntegers(benchmark::State& state) {
  const auto values = make_values([](double x, float) {
    const int kind = static_cast<int>(x) % 3;
    return kind == 0 ? std::sin(x) : kind == 1 ? std::cos(x) : std::tan(x);
  });
  run(state, values);
}
BENCHMARK(BM_TrigonometryOfIntegers);

void BM_ArctangentAndLogarithmPlusRandom(benchmark::State& state) {
  const auto values = make_values([](double x, float r) {
    return (static_cast<int>(x) % 2 == 0 ? std::atan(x) : std::log(x)) + r;
  });
  run(state, values);
}
BENCHMARK(BM_ArctangentAndLogarithmPlusRandom);

void BM_Exponentials(benchmark::State& state) {
  const auto values = make_values([](double x, float) { return std::exp(std::fmod(x, 709.0)); });
  run(state, values);
}
BENCHMARK(BM_Exponentials);

void BM_SquarePlusRandom(benchmark::State& state) {
  const auto values = make_values([](double x, float r) { return x * 12.0 * x * 12.0 + r; });
  run(state, values);
}
BENCHMARK(BM_SquarePlusRandom);

void BM_SumsPlusRandom(benchmark::State& state) {
  const auto values = make_values([](double x, float r) { return (x + x) + r; });
  run(state, values);
}
BENCHMARK(BM_SumsPlusRandom);

void BM_CosinePlusRandomPlusConstant(benchmark::State& state) {
  const auto values =
      make_values([](double x, float r) { return (std::cos(x + x) + r) + 3.1415926; });
  run(state, values);
}
BENCHMARK(BM_CosinePlusRandomPlusConstant);

// The phases' mix: one of each kind in turn, as the lines of a run print them.
void BM_WorkloadMix(benchmark::State& state) {
  const auto values = make_values([](double x, float r) {
    switch (static_cast<int>(x) % 6) {
      case 0:
        return std::sin(x);
      case 1:
        return std::log(x) + r;
      case 2:
        return std::exp(std::fmod(x, 709.0));
      case 3:
        return x * x + r;
      case 4:
        return std::sin(x) + r + 2.7000000476837158;
      default:
        return (x + x) + r;
    }
  });
  run(state, values);
}
BENCHMARK(BM_WorkloadMix);

void BM_Single(benchmark::State& state) {
  std::vector<float> values;
  for (int x = 1; x <= value_count; ++x) values.push_back(static_cast<float>(x) * 0.01171875f);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_number(values[i]).size());
    i = (i + 1) & (value_count - 1);
  }
}
BENCHMARK(BM_Single);

}  // namespace
}  // namespace quillmere

BENCHMARK_MAIN();
