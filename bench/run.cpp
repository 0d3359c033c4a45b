#include "bench/run.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/phase_loop.h"
#include "bench/phases.h"
#include "bench/record.h"
#include "bench/run_summary.h"
#include "display/lines.h"
#include "display/number_text.h"
#include "display/screen.h"
#include "display/screen_picture.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/output.h"
#include "platform/system_facts.h"
#include "runtime/math_inline.h"
#include "runtime/program_code.h"
#include "runtime/program_end.h"
#include "runtime/random.h"
#include "runtime/stack_check.h"
#include "runtime/timer.h"

namespace quillmere {

double start_time = 0;
double elapsed = 0;
float line_count = 0;
float x = 0;
std::int64_t phase_boundary_ns[phase_count + 1] = {};

namespace {

constexpr int first_phase_row = 5;
constexpr double seconds_per_day = 86400;
constexpr std::size_t row_width = 80;  // columns of a text row in the 640x200 mode

constexpr std::string_view banner[] = {
    "Quillmere",
    "A floating-point benchmark by the Quillmere developers",
    "Notice: the result is the seconds that eight phases of x87 arithmetic take",
};
// Each banner line takes one row: a longer one would wrap onto the next line's row.
constexpr bool banner_fits_its_rows() {
  for (std::string_view line : banner) {
    if (line.size() > row_width) return false;
  }
  return true;
}
static_assert(banner_fits_its_rows(), "a banner line is wider than a row");

QUILLMERE_PROGRAM_CODE void print_banner() {
  for (std::string_view line : banner) print_text(line, PrintSeparator::end);
}

// A box outline whose corners share one pixel row is that row: the rule under the banner.
QUILLMERE_PROGRAM_CODE void draw_rule() {
  set_line_start(0, 25);
  set_line_end(639, 25);
  draw_line(1, solid_style, static_cast<std::int16_t>(LineKind::box_outline));
}

QUILLMERE_PROGRAM_CODE void print_phase_line(int phase) {
  print_double(value_a, PrintSeparator::comma);
  print_double(value_b, PrintSeparator::comma);
  print_double(value_c, PrintSeparator::semicolon);
  print_text(phase_closing_text(phase), PrintSeparator::end);
}

QUILLMERE_PROGRAM_CODE void clear_and_frame_work_area() {
  set_line_start(0, 25);
  set_line_end(639, 199);
  draw_line(0, solid_style, static_cast<std::int16_t>(LineKind::filled_box));
  set_line_start(0, 25);
  set_line_end(639, 199);
  draw_line(1, solid_style, static_cast<std::int16_t>(LineKind::box_outline));
}

QUILLMERE_PROGRAM_CODE void take_elapsed_time() {
  elapsed = timer_seconds();
  elapsed = elapsed_between(start_time, elapsed);
}

// Inside the timed stretch: a clock read into a fixed place, nothing more.
QUILLMERE_PROGRAM_CODE void mark_phase_boundary(int boundary) {
  phase_boundary_ns[boundary] = platform::monotonic_ns();
}

// The start or end of the timed stretch: the moment the time of day was just read at.
QUILLMERE_PROGRAM_CODE void mark_stretch_boundary(int boundary) {
  phase_boundary_ns[boundary] = platform::last_time_of_day_reading_ns();
}

QUILLMERE_PROGRAM_CODE void print_result() {
  set_cursor(10, 15);
  print_text("Result: ", PrintSeparator::semicolon);
  print_double(elapsed, PrintSeparator::end);
}

// ---- The series around the runs: nothing here is inside a timed stretch -----------------

std::vector<double> measured_totals;  // the total seconds of the measured runs so far

void begin_series() {
  measured_totals.reserve(static_cast<std::size_t>(run_series.runs));
  if (run_series.summary) {
    platform::write_stderr_at_the_end(series_summary_line(measured_totals, run_series.runs));
  }
}

// With the hidden display the screen is seen by nobody: the Result as it shows it goes to
// standard output, a line of its own, at once.
void tell_result_on_stdout() {
  std::string line = "Result: ";
  line += format_number(elapsed);
  line += '\n';
  platform::write_stdout(line);
  platform::flush_stdout();
}

// The record and the summary first: a standard output that fails ends the program, and
// the run it ends keeps them.
void after_measured_run(int run) {
  append_run_record(elapsed, phase_boundary_ns, {run, run_series.runs});
  std::int64_t total_ns = phase_boundary_ns[phase_count] - phase_boundary_ns[0];
  measured_totals.push_back(static_cast<double>(total_ns) / 1e9);
  if (run_series.summary) {
    platform::write_stderr_at_the_end(series_summary_line(measured_totals, run_series.runs));
  }
  if (platform::display_hidden()) tell_result_on_stdout();
}

}  // namespace

RunSeries run_series;

QUILLMERE_PROGRAM_CODE void run_phase(int phase) {
  phase_loop<BenchmarkUnit>(
      phase, x, line_count,
      [phase] {
        phase_body(phase, x);
        print_phase_line(phase);
      },
      [] { set_cursor(first_phase_row, 1); });
}

QUILLMERE_PROGRAM_CODE double elapsed_between(double start, double end) {
  double difference = end - start;
  if (difference < 0) difference = difference + seconds_per_day;
  return difference;
}

void start_as_the_program_does() {
  random_state = random_start_state;
  start_time = 0;
  elapsed = 0;
  value_a = 0;
  value_b = 0;
  value_c = 0;
  line_count = 0;
  x = 0;
  std::fill(std::begin(phase_boundary_ns), std::end(phase_boundary_ns), 0);
  reset_screen();
}

QUILLMERE_PROGRAM_CODE void run_once() {
  set_screen_mode(2);
  clear_screen();
  print_banner();
  draw_rule();
  start_time = timer_seconds();
  mark_stretch_boundary(0);
  for (int phase = 1; phase <= phase_count; ++phase) {
    run_phase(phase);
    if (phase < phase_count) mark_phase_boundary(phase);
  }
  clear_and_frame_work_area();
  take_elapsed_time();
  mark_stretch_boundary(phase_count);
  print_result();
}

QUILLMERE_PROGRAM_CODE void run_benchmark() {
  check_stack_room();
  begin_series();
  int whole_runs = run_series.warmup + run_series.runs;
  for (int run = 1; run <= whole_runs; ++run) {
    start_as_the_program_does();
    run_once();
    if (run > run_series.warmup) after_measured_run(run - run_series.warmup);
  }
  write_requested_screen_picture();
  wait_for_key();
  end_program();
}

}  // namespace quillmere
