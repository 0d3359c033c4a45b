// The cost of the benchmark run's three drawings, and of lines of other shapes for scale.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "display/lines.h"
#include "display/screen.h"

namespace quillmere {
namespace {

void enter_graphics_mode() {
  reset_screen();
  set_screen_mode(2);
}

void draw(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t colour,
          LineKind kind, std::int16_t style = solid_style) {
  set_line_start(x1, y1);
  set_line_end(x2, y2);
  draw_line(colour, style, static_cast<std::int16_t>(kind));
}

void BM_RuleUnderTheBanner(benchmark::State& state) {
  enter_graphics_mode();
  for (auto _ : state) draw(0, 25, 639, 25, 1, LineKind::box_outline);
  benchmark::DoNotOptimize(screen.video.pixel_byte(25 * 80));
}
BENCHMARK(BM_RuleUnderTheBanner);

void BM_ClearTheWorkArea(benchmark::State& state) {
  enter_graphics_mode();
  for (auto _ : state) draw(0, 25, 639, 199, 0, LineKind::filled_box);
  benchmark::DoNotOptimize(screen.video.pixel_byte(100 * 80));
}
BENCHMARK(BM_ClearTheWorkArea);

void BM_FrameTheWorkArea(benchmark::State& state) {
  enter_graphics_mode();
  for (auto _ : state) draw(0, 25, 639, 199, 1, LineKind::box_outline);
  benchmark::DoNotOptimize(screen.video.pixel_byte(199 * 80));
}
BENCHMARK(BM_FrameTheWorkArea);

struct Segment {
  std::int16_t x1, y1, x2, y2;
};

// Lines between random points of the surface; most of them are mostly horizontal, since
// the surface is more than three times as wide as it is high.
std::vector<Segment> random_segments(bool with_far_points) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> x(with_far_points ? -2000 : 0, with_far_points ? 2639 : 639);
  std::uniform_int_distribution<int> y(with_far_points ? -2000 : 0, with_far_points ? 2199 : 199);
  std::vector<Segment> segments(256);
  for (Segment& s : segments) {
    s = {static_cast<std::int16_t>(x(random)), static_cast<std::int16_t>(y(random)),
         static_cast<std::int16_t>(x(random)), static_cast<std::int16_t>(y(random))};
  }
  return segments;
}

// Arguments: 0 solid inside the surface, 1 dashed inside, 2 solid with points far outside.
void BM_RandomLines(benchmark::State& state) {
  enter_graphics_mode();
  const std::vector<Segment> segments = random_segments(state.range(0) == 2);
  const std::int16_t style = state.range(0) == 1 ? static_cast<std::int16_t>(0xF0F0) : solid_style;
  std::size_t next = 0;
  for (auto _ : state) {
    const Segment& s = segments[next++ % segments.size()];
    draw(s.x1, s.y1, s.x2, s.y2, 1, LineKind::line, style);
  }
  benchmark::DoNotOptimize(screen.video.pixel_byte(0));
}
BENCHMARK(BM_RandomLines)->Arg(0)->Arg(1)->Arg(2);

// One row, solid (a span) and dashed (stepped, a byte at a time).
void BM_FullRow(benchmark::State& state) {
  enter_graphics_mode();
  const std::int16_t style = state.range(0) == 0 ? solid_style : static_cast<std::int16_t>(0xAAAA);
  for (auto _ : state) draw(0, 100, 639, 100, 1, LineKind::line, style);
  benchmark::DoNotOptimize(screen.video.pixel_byte(100 * 80));
}
BENCHMARK(BM_FullRow)->Arg(0)->Arg(1);

void BM_FullColumn(benchmark::State& state) {
  enter_graphics_mode();
  for (auto _ : state) draw(320, 0, 320, 199, 1, LineKind::line);
  benchmark::DoNotOptimize(screen.video.pixel_byte(40));
}
BENCHMARK(BM_FullColumn);

}  // namespace
}  // namespace quillmere

BENCHMARK_MAIN();
