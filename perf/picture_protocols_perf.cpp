// A frame of pictures in each of the two protocols, in the same text area (80x25 cells of
// 10x20, the 640x200 pixels at 1x2): a frame of the run, in which the text rows of the
// work area changed (rows 5 to 24 of the screen: 20 of its 25 text rows, whose lines
// change many times between two frames), and the whole picture (after a clear). The
// bytes counter is what goes to the terminal; the kitty protocol's images are bands of
// one cell row (as sent) or the whole picture as one image, for the comparison.
//
//   ./build/perf/perf_picture_protocols_perf
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/terminal/kitty_image.h"
#include "perf/busy_pixels.h"
#include "platform/terminal/picture_layout.h"
#include "platform/terminal/sixel_image.h"

namespace {

using namespace quillmere::platform;

using quillmere::perf::busy_pixels;

// The next frame: text rows 5 to 24 (pixel rows 32 to 191) drawn again with other glyphs.
PixelSnapshot next_frame(const PixelSnapshot& shown) {
  PixelSnapshot next = shown;
  PixelSnapshot other = busy_pixels(777);
  for (int i = 32 * 80; i < 192 * 80; ++i) next.bytes[i] = other.bytes[i];
  return next;
}

PictureLayout layout(int overhang) {
  TextArea area{80, 25, 800, 500, 4000, 4000, overhang};
  return *picture_layout(area);
}

enum Protocol { sixel, kitty_rows, kitty_whole };

void frame(benchmark::State& state) {
  Protocol protocol = static_cast<Protocol>(state.range(0));
  bool whole = state.range(1) != 0;
  PictureLayout l = layout(protocol == sixel ? sixel_band_rows - 1 : 0);
  PixelSnapshot before = busy_pixels(12345);
  PixelSnapshot after = next_frame(before);
  std::string out;
  out.reserve(1 << 20);
  for (auto _ : state) {
    ShownPicture shown;
    shown.pixels = before;
    shown.known = !whole;
    out.clear();
    if (protocol == sixel) {
      append_picture_changes(out, after, shown, l);
    } else {
      append_kitty_changes(out, after, shown, l, protocol == kitty_rows ? 1 : l.rows);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(frame)
    ->ArgNames({"protocol", "whole"})
    ->Args({sixel, 0})
    ->Args({kitty_rows, 0})
    ->Args({kitty_whole, 0})
    ->Args({sixel, 1})
    ->Args({kitty_rows, 1})
    ->Args({kitty_whole, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
