#include "verify/check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/phase_loop.h"
#include "bench/phases.h"
#include "display/number_text.h"
#include "platform/output.h"
#include "runtime/float_control.h"
#include "runtime/random.h"
#include "runtime/math_inline.h"
#include "bench/phase_bodies.h"
#include "verify/model_unit.h"
#include "verify/tally.h"
#include "platform/benchmark_unit.h"
#if QUILLMERE_UNIT_IS_PROCESSORS
#include "verify/checked_unit.h"
#include "verify/unit_traps.h"
#endif

namespace quillmere::verify {
namespace {

constexpr int passes_per_phase = 50000;
constexpr std::size_t traps_listed = 10;

using PassValues = std::array<double, 3>;

// One side's run of a phase: the values of each pass, whether the pass ended early, and
// the generator's state after it (what the next pass starts from on every side).
struct PhaseRun {
  std::vector<PassValues> values = std::vector<PassValues>(passes_per_phase);
  std::vector<std::uint8_t> stopped = std::vector<std::uint8_t>(passes_per_phase);
  std::vector<std::uint32_t> random_after = std::vector<std::uint32_t>(passes_per_phase);

  void clear_stops() { std::fill(stopped.begin(), stopped.end(), 0); }
};

// ---- Progress on standard error, for a person watching a terminal ----

class Progress {
 public:
  Progress() : shown_(platform::stderr_is_console()), start_(clock::now()) {}

  // `done` of the whole check, 0 to 1.
  void at(int phase, double done) {
    if (!shown_) return;
    const auto now = clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const std::string text = "\rverify: phase " + std::to_string(phase) + " of 8, " +
                             std::to_string(static_cast<int>(done * 100)) + "% ";
    platform::write_stderr(text);
    written_ = true;
  }

  void done() {
    if (written_) platform::write_stderr("\r                          \r");
  }

 private:
  using clock = std::chrono::steady_clock;
  bool shown_;
  bool written_ = false;
  clock::time_point start_;
  clock::time_point last_{};
};

Progress* progress = nullptr;

// How far a side has come through the whole check: each phase is the model's run (about
// half of its time), the checked run (the other half) and the benchmark's.
void report_progress(int phase, int side, int pass) {
  if ((pass & 1023) != 0) return;
  const double in_phase = (side + static_cast<double>(pass) / passes_per_phase) / 2;
  progress->at(phase, (phase - 1 + (in_phase > 1 ? 1 : in_phase)) / 8);
}

// ---- The three runs of a phase ----

void run_on_model(int phase, std::uint32_t random_start, PhaseRun& run) {
  run.clear_stops();
  random_state = random_start;
  model_state = {program_control_word, 0};
  float x = 0;
  float line_count = 0;
  int pass = 0;
  phase_loop<ModelUnit>(phase, x, line_count, [&] {
    PassValues& v = run.values[pass];
    try {
      phase_bodies::phase_pass<ModelUnit>(phase, x);
      v = {value_a, value_b, value_c};
    } catch (const ModelStop&) {
      run.stopped[pass] = 1;
    }
    run.random_after[pass] = random_state;
    report_progress(phase, 0, ++pass);
  }, [] {});
}

#if !QUILLMERE_UNIT_IS_PROCESSORS
// The unit checked is the benchmark's own, the software unit. A trap of it, or a pass that
// would leave the common path of a math function (which the model's never does with the
// benchmark's arguments), ends only that pass.
struct SoftStop {
  std::string what;
};

void throw_soft_trap(std::uint16_t exceptions, std::uintptr_t) {
  throw SoftStop{"trap of exceptions " + std::to_string(exceptions)};
}

struct CheckedUnit : SoftUnit {
  [[noreturn]] static Real whole_frame(const MathFunctionEntry&, Real) {
    throw SoftStop{"the whole frame"};
  }
  [[noreturn]] static Real whole_frame(const MathFunctionEntry&, Real, Real) {
    throw SoftStop{"the whole frame"};
  }
  [[noreturn]] static void unordered_comparison() { throw SoftStop{"an unordered comparison"}; }
};

std::string last_stop;

template <class Body>
bool run_catching(Body& body) {
  try {
    body();
    return true;
  } catch (const SoftStop& stop) {
    last_stop = stop.what;
    install_program_float_control();
    return false;
  }
}

const std::string& last_unit_trap() { return last_stop; }

void catch_unit_traps() { platform::soft::set_trap_handler(throw_soft_trap); }

// The checked run's position, which the x87 check keeps for its per-primitive tally; the
// software unit has none to keep.
struct {
  int phase;
  float x;
} check_position;
#endif

void note_trap(Tally& tally, int phase, float x) {
  ++tally.trap_count;
  if (tally.traps.size() < traps_listed) tally.traps.push_back({phase, x, last_unit_trap()});
}

void run_checked(int phase, std::uint32_t random_start, const PhaseRun& model, PhaseRun& run,
                 Tally& tally) {
  run.clear_stops();
  random_state = random_start;
  float x = 0;
  float line_count = 0;
  int pass = 0;
  phase_loop<CheckedUnit>(phase, x, line_count, [&] {
    check_position = {phase, x};
    PassValues& v = run.values[pass];
    auto body = [&] {
      phase_bodies::phase_pass<CheckedUnit>(phase, x);
      v = {value_a, value_b, value_c};
    };
    if (!run_catching(body)) {
      run.stopped[pass] = 1;
      if (!model.stopped[pass]) note_trap(tally, phase, x);
      random_state = model.random_after[pass];  // as if the pass had drawn all its terms
    }
    run.random_after[pass] = random_state;
    report_progress(phase, 1, ++pass);
  }, [] {});
}

// The benchmark's own phase body, compiled as the benchmark has it, over the passes the
// checked run finished: the same source on the same instructions, so its values must be
// the checked run's, bit for bit (the checked run's are the ones compared with the model).
void run_benchmark_code(int phase, std::uint32_t random_start, PhaseRun& checked, Tally& tally) {
  random_state = random_start;
  float x = 0;
  float line_count = 0;
  int pass = 0;
  phase_loop<BenchmarkUnit>(phase, x, line_count, [&] {
    if (!checked.stopped[pass]) {
      phase_body(phase, x);
      const PassValues own{value_a, value_b, value_c};
      for (int k = 0; k < 3; ++k) {
        if (std::bit_cast<std::uint64_t>(own[k]) !=
            std::bit_cast<std::uint64_t>(checked.values[pass][k])) {
          ++tally.benchmark_mismatches;
        }
      }
    }
    random_state = checked.random_after[pass];
    ++pass;
  }, [] {});
}

// ---- The comparison of the stored values ----

std::uint64_t ulps_between(double a, double b) {
  const std::int64_t d = model::double_ordinal(std::bit_cast<std::uint64_t>(a)) -
                         model::double_ordinal(std::bit_cast<std::uint64_t>(b));
  return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

std::string text_of(double value) { return std::string(format_number(value)); }

// Every value against the model's: the first that differs is shown with both texts, which
// may still be the same (16 digits do not show every bit of a double).
void compare_values(const PhaseRun& unit, const PhaseRun& model, PhaseTally& t) {
  float x = 1;
  for (int pass = 0; pass < passes_per_phase; ++pass, x = x + 1) {
    bool line_differs = false;
    for (int k = 0; k < 3; ++k) {
      ++t.values;
      const double u = unit.values[pass][k];
      const double m = model.values[pass][k];
      const bool stopped = unit.stopped[pass] || model.stopped[pass];
      const bool same = !stopped && std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(m);
      if (same) continue;
      ++t.values_differ;
      const std::string unit_text = unit.stopped[pass] ? "(trapped)" : text_of(u);
      const std::string model_text = model.stopped[pass] ? "(trapped)" : text_of(m);
      if (!stopped && ulps_between(u, m) > t.largest_ulps) t.largest_ulps = ulps_between(u, m);
      if (!t.has_first_difference) {
        t.has_first_difference = true;
        t.first_x = x;
        t.first_value = k;
        t.first_unit_text = unit_text;
        t.first_model_text = model_text;
      }
      if (unit_text != model_text) line_differs = true;
    }
    if (line_differs) ++t.lines_differ;
  }
}

}  // namespace

int run_verify() {
  platform::ignore_broken_pipe();
  install_program_float_control();
#if QUILLMERE_UNIT_IS_PROCESSORS
  checked_control_word = program_control_word;
#endif
  catch_unit_traps();
  Progress shown;
  progress = &shown;
  Tally tally;
#if QUILLMERE_UNIT_IS_PROCESSORS
  check_tally = &tally;
#else
  tally.software_unit = true;
#endif
  PhaseRun model, checked;
  for (int phase = 1; phase <= phase_count; ++phase) {
    const std::uint32_t random_start = random_state;
    run_on_model(phase, random_start, model);
    run_checked(phase, random_start, model, checked, tally);
    run_benchmark_code(phase, random_start, checked, tally);
    compare_values(checked, model, tally.phases[phase - 1]);
    random_state = model.random_after.back();
  }
  shown.done();
  platform::write_stdout(report_text(tally));
  platform::flush_stdout();
  return exit_status_of(verdict_of(tally));
}

}  // namespace quillmere::verify
