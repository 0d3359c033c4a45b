// The sixel encoding of the picture: this program's own encoder against libsixel's, per
// band of one text row and for the whole picture, in xterm's 10x20 cells (the 640x200
// pixels at 1x2). libsixel is given the band already scaled, as 8-bit palette indices with
// a fixed two-colour palette, so that it does no colour work beyond its own encoding.
//
//   ./build/perf/perf_sixel_perf
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "perf/busy_pixels.h"
#include "platform/terminal/picture_layout.h"
#include "platform/terminal/sixel_image.h"

extern "C" {
#include <sixel.h>
}

namespace {

using quillmere::platform::PictureLayout;
using quillmere::platform::PixelSnapshot;

using quillmere::perf::busy_pixels;

PictureLayout xterm_layout() {
  return *quillmere::platform::picture_layout({80, 25, 804, 504, 800, 500});
}

void own_encoder(benchmark::State& state) {
  PixelSnapshot pixels = busy_pixels();
  PictureLayout layout = xterm_layout();
  int rows = static_cast<int>(state.range(0));
  std::string out;
  for (auto _ : state) {
    out.clear();
    quillmere::platform::append_sixel_rows(out, pixels, layout, layout.first_row, rows);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(own_encoder)->Arg(1)->Arg(21);

int collect(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return size;
}

// The band as libsixel takes it: one palette index a pixel, already scaled.
std::vector<unsigned char> scaled_indices(const PixelSnapshot& pixels, const PictureLayout& l,
                                          int rows) {
  int width = l.columns * l.cell_width;
  int height = rows * l.cell_height;
  std::vector<unsigned char> indices(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int px = l.first_column * l.cell_width + x - l.left;
      int py = l.first_row * l.cell_height + y - l.top;
      bool inside = px >= 0 && px < l.width() && py >= 0 && py < l.height();
      indices[static_cast<std::size_t>(y * width + x)] =
          inside && pixels.pixel(px / l.scale_x, py / l.scale_y);
    }
  }
  return indices;
}

void libsixel_encoder(benchmark::State& state) {
  PixelSnapshot pixels = busy_pixels();
  PictureLayout layout = xterm_layout();
  int rows = static_cast<int>(state.range(0));
  std::string out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  sixel_output_new(&output, collect, &out, nullptr);
  sixel_dither_new(&dither, 2, nullptr);
  unsigned char palette[6] = {0, 0, 0, 255, 255, 255};
  sixel_dither_set_palette(dither, palette);
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  int width = layout.columns * layout.cell_width;
  int height = rows * layout.cell_height;
  for (auto _ : state) {
    out.clear();
    // The scaling is part of the work: the band has to be made from the video memory.
    std::vector<unsigned char> indices = scaled_indices(pixels, layout, rows);
    sixel_encode(indices.data(), width, height, 8, dither, output);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  sixel_dither_unref(dither);
  sixel_output_unref(output);
}
BENCHMARK(libsixel_encoder)->Arg(1)->Arg(21);

}  // namespace

BENCHMARK_MAIN();
