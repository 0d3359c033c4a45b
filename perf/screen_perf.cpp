// The cost of printing: a phase line's print items drawn as glyphs into the video memory
// (their number texts already made), the glyph runs alone, and the whole run in memory.
//
// The lines are the run's own: the values of every phase computed as the run computes them,
// a sample of them turned into their items once before the timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/phases.h"
#include "bench/run.h"
#include "display/number_text.h"
#include "display/screen.h"
#include "platform/font.h"
#include "platform/output.h"
#include "platform/x86/glyph_kernels.h"
#include "platform/x86/x87.h"
#include "runtime/float_control.h"
#include "runtime/random.h"
#include "tests/support/drawn_screen.h"

namespace quillmere {
namespace {

using platform::glyph_path;
using platform::glyph_path_available;
using platform::GlyphPath;

constexpr std::uint32_t initial_random_state = 327680;
constexpr int passes = 50000;
constexpr int sampled_lines_per_phase = 128;  // every 390th pass: some 80 KB of items
constexpr int sample_step = passes / sampled_lines_per_phase;

// The items kept in the line itself, as the run keeps a number text in the formatter's
// buffer: no pointer to follow.
struct NumberItem {
  char bytes[number_text_capacity];
  std::uint8_t size;
  std::string_view text() const { return {bytes, size}; }
};

struct PhaseLine {
  NumberItem items[3];  // the number texts with their blank
  std::string_view closing;
  int cycle_length;
  bool starts_phase;
  int phase;
};

NumberItem number_item(double value) {
  NumberItem item{};
  std::string_view text = format_number(value);
  text.copy(item.bytes, text.size());
  item.bytes[text.size()] = ' ';
  item.size = static_cast<std::uint8_t>(text.size() + 1);
  return item;
}

// A sample of the run's lines, phase by phase, with the random generator where the run has it.
std::vector<PhaseLine> sample_run_lines() {
  std::uint16_t saved = platform::fnstcw();
  install_program_float_control();
  random_state = initial_random_state;
  std::vector<PhaseLine> lines;
  for (int phase = 1; phase <= phase_count; ++phase) {
    for (int x = 1; x <= passes; ++x) {
      phase_body(phase, static_cast<float>(x));
      if (x % sample_step != 0) continue;
      lines.push_back({{number_item(value_a), number_item(value_b), number_item(value_c)},
                       phase_closing_text(phase),
                       static_cast<int>(phase_cycle_length(phase)),
                       x == sample_step,
                       phase});
    }
  }
  platform::fnclex();
  platform::fldcw(saved);
  return lines;
}

const std::vector<PhaseLine>& run_lines() {
  static const std::vector<PhaseLine> lines = sample_run_lines();
  return lines;
}

// One line as print_phase_line prints it, its number texts made: the items, their zones and
// the line end, and the cursor back to row 5 at the start of a phase and after each cycle,
// as the phase loop does.
//
// The loop walks the lines by pointer, the end fixed before it starts (an index compared
// with the vector's size each time costs the size's division, about 8 instructions of a
// line's 500); the lines, their order and the cursor's moves are the same.
void print_phase_lines(benchmark::State& state, const std::vector<PhaseLine>& lines) {
  const PhaseLine* const first = lines.data();
  const PhaseLine* const end = first + lines.size();
  testing_support::enter_drawn_screen();
  set_cursor(5, 1);
  const PhaseLine* line = first;
  int in_cycle = 0;
  for (auto _ : state) {
    if (line->starts_phase) {
      in_cycle = 0;
      set_cursor(5, 1);
    }
    print_number_item(line->items[0].text(), PrintSeparator::comma);
    print_number_item(line->items[1].text(), PrintSeparator::comma);
    print_number_item(line->items[2].text(), PrintSeparator::semicolon);
    print_text(line->closing, PrintSeparator::end);
    if (++in_cycle == line->cycle_length) {
      in_cycle = 0;
      set_cursor(5, 1);
    }
    if (++line == end) line = first;
  }
  benchmark::DoNotOptimize(screen.video.pixel_byte(5 * 640));
  state.SetItemsProcessed(state.iterations());
}

void BM_PhaseLineItems(benchmark::State& state) {
  const GlyphPath chosen = glyph_path;
  glyph_path = static_cast<GlyphPath>(state.range(0));
  print_phase_lines(state, run_lines());
  glyph_path = chosen;
}
BENCHMARK(BM_PhaseLineItems)
    ->ArgName("path")
    ->Arg(static_cast<int>(GlyphPath::avx2))
    ->Arg(static_cast<int>(GlyphPath::sse2))
    ->Arg(static_cast<int>(GlyphPath::portable))
    ->Arg(static_cast<int>(GlyphPath::one_by_one));

// The lines of one phase alone, on the chosen path: the first phase's closing text is four
// blanks, the others' one; the second phase's third items are mostly whole numbers of 7 to 11
// digits, the other items numbers of 16 to 23 characters.
void BM_PhaseLinesOfPhase(benchmark::State& state) {
  std::vector<PhaseLine> lines;
  for (const PhaseLine& line : run_lines()) {
    if (line.phase == state.range(0)) lines.push_back(line);
  }
  print_phase_lines(state, lines);
}
BENCHMARK(BM_PhaseLinesOfPhase)->ArgName("phase")->Arg(1)->Arg(2)->Arg(5);

// Where a text row's pixels and cell bytes start.
constexpr int bytes_per_row = platform::VideoFrame::bytes_per_row;
constexpr int text_row_bytes = platform::VideoFrame::cell_size * bytes_per_row;
constexpr int text_columns = platform::VideoFrame::text_columns;

std::uint8_t* pixels_of_row(int row) {
  return screen.video.drawn().pixels + (row - 1) * text_row_bytes;
}
std::uint8_t* cells_of_row(int row) {
  return screen.video.drawn().cell_bytes + (row - 1) * text_columns;
}

// The stores alone that a phase line's printing makes on the avx2 path, with nothing to
// compute them: per item two 16-byte stores a pixel row and two of cell bytes, at the first
// and the last 16 cells of its run (runs of 28 cells from columns 1 and 29 and of 24 from
// column 49, as the three items with their blanks have them), the closing glyph's eight
// pixel bytes and its cell byte, and the cursor's updates; rows 5 to 14 in turn. The rest of
// a line's time is what its other work does not overlap with these.
#if defined(__x86_64__)
void store_halves(std::uint8_t* at, int run_cells, __m128i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + run_cells - 16), bytes);
}

[[gnu::target("avx2")]] void make_phase_line_stores(benchmark::State& state) {
  struct Run {
    int column_offset;
    int cells;
  };
  constexpr Run runs[] = {{0, 28}, {28, 28}, {48, 24}};
  constexpr int closing_column = 75;
  const __m128i bytes = _mm_set1_epi8(0x18);
  int row = 5;
  std::uint8_t value = 0;
  for (auto _ : state) {
    std::uint8_t* pixels = pixels_of_row(row);
    std::uint8_t* cells = cells_of_row(row);
    benchmark::DoNotOptimize(pixels);
    benchmark::DoNotOptimize(cells);
    for (const Run& run : runs) {
      for (int y = 0; y < 8; ++y) {
        store_halves(pixels + y * bytes_per_row + run.column_offset, run.cells, bytes);
      }
      store_halves(cells + run.column_offset, run.cells, bytes);
      screen.cursor_column += run.cells;
      benchmark::ClobberMemory();
    }
    for (int y = 0; y < 8; ++y) pixels[y * bytes_per_row + closing_column] = value;
    cells[closing_column] = value;
    screen.cursor_column = 1;
    screen.cursor_row = row;
    benchmark::ClobberMemory();
    ++value;
    if (++row == 15) row = 5;
  }
}

void BM_PhaseLineStoresOnly(benchmark::State& state) {
  if (!glyph_path_available(GlyphPath::avx2)) {
    state.SkipWithError("no avx2 on this processor");
    return;
  }
  testing_support::enter_drawn_screen();
  make_phase_line_stores(state);
}
BENCHMARK(BM_PhaseLineStoresOnly);
#endif

// A line's drawing alone, with none of the print items' work: each item's glyphs and its
// comma's blanks drawn by the chosen cell kernel, and the closing text, at the places and
// with the blanks that printing the line gave them (found once, before the timing, by
// printing it). No fit test, zone, cursor or frame offer: what the line's time would be if
// the print-item rules cost nothing. Only the lines that take one row.
struct DrawnItem {
  const std::uint8_t* text;
  int count;
  int blanks;         // the comma's blanks drawn with it
  int column_offset;  // its first cell, from 0
};

struct DrawnLine {
  DrawnItem items[3];
  std::string_view closing;  // one byte, or blanks
  int closing_offset;
};

// Prints `line` on text row `row` and reads off where its items went; false when the line
// does not take that one row.
bool find_line_places(const PhaseLine& line, int row, DrawnLine& drawn) {
  set_cursor(row, 1);
  constexpr PrintSeparator separators[] = {PrintSeparator::comma, PrintSeparator::comma,
                                           PrintSeparator::semicolon};
  for (int i = 0; i < 3; ++i) {
    const NumberItem& item = line.items[i];
    const int column = screen.cursor_column;
    print_number_item(item.text(), separators[i]);
    if (screen.cursor_row != row) return false;
    drawn.items[i] = {reinterpret_cast<const std::uint8_t*>(item.bytes), item.size,
                      screen.cursor_column - column - item.size, column - 1};
  }
  drawn.closing = line.closing;
  drawn.closing_offset = screen.cursor_column - 1;
  print_text(line.closing, PrintSeparator::end);
  return screen.cursor_row == row + 1;
}

// The first `items` items of `line` (all three: the whole line) and its closing text.
void draw_line_alone(const DrawnLine& line, int row, int items = 3) {
  const platform::CellRow cells = platform::cell_row(screen.video.drawn(), row);
  for (int i = 0; i < items; ++i) {
    const DrawnItem& item = line.items[i];
    platform::draw_cells(
        cells, item.column_offset,
        {reinterpret_cast<const char*>(item.text), static_cast<std::size_t>(item.count)},
        item.blanks);
  }
  platform::draw_cells(cells, line.closing_offset, line.closing, 0);
}

// A text row's pixels and cell bytes, kept aside.
struct TextRow {
  std::uint8_t pixels[text_row_bytes];
  std::uint8_t cells[text_columns];

  static TextRow of(int row) {
    TextRow kept;
    std::memcpy(kept.pixels, pixels_of_row(row), text_row_bytes);
    std::memcpy(kept.cells, cells_of_row(row), text_columns);
    return kept;
  }
  void put_back(int row) const {
    std::memcpy(pixels_of_row(row), pixels, text_row_bytes);
    std::memcpy(cells_of_row(row), cells, text_columns);
  }
  bool operator==(const TextRow& other) const {
    return std::memcmp(this, &other, sizeof *this) == 0;
  }
};

// The lines' places, each checked: drawn alone, its row holds what printing it left there.
bool find_drawn_lines(std::vector<DrawnLine>& drawn_lines) {
  int row = 5;
  for (const PhaseLine& line : run_lines()) {
    const TextRow before = TextRow::of(row);
    DrawnLine drawn{};
    if (!find_line_places(line, row, drawn)) continue;
    const TextRow printed = TextRow::of(row);
    before.put_back(row);
    draw_line_alone(drawn, row);
    if (!(TextRow::of(row) == printed)) return false;
    drawn_lines.push_back(drawn);
    if (++row == 15) row = 5;
  }
  return true;
}

void draw_lines_alone(benchmark::State& state,
                                              const std::vector<DrawnLine>& lines, int items) {
  const DrawnLine* const first = lines.data();
  const DrawnLine* const end = first + lines.size();
  const DrawnLine* line = first;
  int row = 5;
  for (auto _ : state) {
    draw_line_alone(*line, row, items);
    if (++row == 15) row = 5;
    if (++line == end) line = first;
  }
}

void BM_PhaseLineDrawingAlone(benchmark::State& state) {
  testing_support::enter_drawn_screen();
  std::vector<DrawnLine> lines;
  if (!find_drawn_lines(lines)) {
    state.SkipWithError("a line drawn alone differs from the line printed");
    return;
  }
  draw_lines_alone(state, lines, static_cast<int>(state.range(0)));
  benchmark::DoNotOptimize(screen.video.pixel_byte(5 * 640));
  state.SetItemsProcessed(state.iterations());
}
// Arg: the items drawn with the closing glyph, 3 the whole line's drawing; fewer show what
// each item adds.
BENCHMARK(BM_PhaseLineDrawingAlone)->ArgName("items")->DenseRange(0, 3);

// The same line with standard output not the console: its text into the output's buffer,
// which is written to /dev/null whenever it is full, as a redirected run writes it to its
// file. Standard output is /dev/null only while the loop runs.
void BM_PhaseLineToOutput(benchmark::State& state) {
  const std::vector<PhaseLine>& lines = run_lines();
  testing_support::enter_drawn_screen();
  std::fflush(stdout);
  int saved_stdout = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  screen.text_to_stdout = true;
  // The lines' place and count in locals: the calls could change the vector for all the
  // compiler knows, which would make it read both again and divide for the count each line.
  const PhaseLine* const first = lines.data();
  const std::size_t count = lines.size();
  std::size_t next = 0;
  for (auto _ : state) {
    const PhaseLine& line = first[next];
    print_number_item(line.items[0].text(), PrintSeparator::comma);
    print_number_item(line.items[1].text(), PrintSeparator::comma);
    print_number_item(line.items[2].text(), PrintSeparator::semicolon);
    print_text(line.closing, PrintSeparator::end);
    if (++next == count) next = 0;
  }
  platform::flush_stdout();
  screen.text_to_stdout = false;
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  close(null);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhaseLineToOutput);

// A glyph run alone, of a number item's usual length, at a zone start.
void BM_GlyphRun(benchmark::State& state) {
  const GlyphPath chosen = glyph_path;
  glyph_path = static_cast<GlyphPath>(state.range(0));
  testing_support::enter_drawn_screen();
  const std::string text = " .8414709848078965 ";
  for (auto _ : state) {
    platform::draw_cells(platform::cell_row(screen.video.drawn(), 5), 28, text, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  glyph_path = chosen;
}
BENCHMARK(BM_GlyphRun)
    ->ArgName("path")
    ->Arg(static_cast<int>(GlyphPath::avx2))
    ->Arg(static_cast<int>(GlyphPath::sse2))
    ->Arg(static_cast<int>(GlyphPath::portable))
    ->Arg(static_cast<int>(GlyphPath::one_by_one));

// The eight phases as the run has them, every item printed as glyphs into the video memory:
// no display and no output. One iteration is the timed stretch of the run.
void BM_InMemoryRun(benchmark::State& state) {
  std::uint16_t saved = platform::fnstcw();
  testing_support::enter_drawn_screen();
  for (auto _ : state) {
    install_program_float_control();
    random_state = initial_random_state;
    for (int phase = 1; phase <= phase_count; ++phase) run_phase(phase);
    platform::fnclex();
    platform::fldcw(saved);
  }
  benchmark::DoNotOptimize(screen.video.pixel_byte(5 * 640));
}
BENCHMARK(BM_InMemoryRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pieces of a line on their own, to see what the print-item machinery around them adds:
// `count` blanks as one repeated glyph (a comma's blanks), a run of `count` blanks through
// the general glyph run (a closing text), and a number item printed by print_text.
void BM_Blanks(benchmark::State& state) {
  testing_support::enter_drawn_screen();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    platform::draw_cells(platform::cell_row(screen.video.drawn(), 5), 19, {}, count);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Blanks)->Arg(4)->Arg(9)->Arg(13);

void BM_ShortRun(benchmark::State& state) {
  testing_support::enter_drawn_screen();
  const std::string text(static_cast<std::size_t>(state.range(0)), ' ');
  for (auto _ : state) {
    platform::draw_cells(platform::cell_row(screen.video.drawn(), 5), 19, text, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShortRun)->Arg(1)->Arg(4)->Arg(12);

void BM_PrintItem(benchmark::State& state) {
  testing_support::enter_drawn_screen();
  const std::string text = " .8414709848078965 ";
  for (auto _ : state) {
    set_cursor(5, 29);
    print_text(text, PrintSeparator::semicolon);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrintItem);

}  // namespace
}  // namespace quillmere

BENCHMARK_MAIN();
