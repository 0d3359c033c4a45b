// The clock reads of the run: the fine clock read at each phase boundary inside the timed
// stretch (nine a run), beside the time-of-day reading that the Result comes from.
#include <benchmark/benchmark.h>

#include "platform/system_facts.h"
#include "runtime/timer.h"

namespace {

void BM_MonotonicNs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quillmere::platform::monotonic_ns());
}
BENCHMARK(BM_MonotonicNs);

void BM_TimerSeconds(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quillmere::timer_seconds());
}
BENCHMARK(BM_TimerSeconds);

}  // namespace

BENCHMARK_MAIN();
