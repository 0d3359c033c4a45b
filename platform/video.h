// The video memory of the 640x200 two-colour mode, and the pictures of it that a display
// back-end scans out.
//
// The program's thread alone draws into the video memory, with plain loads and stores of
// any width. A back-end shows it from a thread of its own, at its display rate, the way a
// monitor scans out the memory of a display adapter; but it never reads the memory being
// drawn. Instead, at the back-end's display rate, the program's thread hands it a copy
// between two drawing operations (three buffers that change hands through one atomic
// exchange, so no byte is ever shared while it is written). The copy costs about a
// microsecond, fifty or sixty times a second.
//
// Rejected: every pixel byte (or 64-bit word) a relaxed atomic, read by the back-end as it
// is drawn. That is no data race, but it confines the drawing to aligned stores the width
// of the atomics, with a load and a merge at every edge of a glyph run that falls inside a
// word, and no vector store. A copy also never shows a glyph half drawn.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>

namespace quillmere::platform {

// One picture of the screen: its pixels and the byte last drawn into each text cell.
struct VideoFrame {
  static constexpr int width = 640;
  static constexpr int height = 200;
  static constexpr int bytes_per_row = width / 8;  // 8 pixels to a byte
  static constexpr int text_columns = 80;
  static constexpr int text_rows = 25;
  static constexpr int cell_size = 8;  // a text cell is 8x8 pixels, one byte wide
  static constexpr int pixel_bytes = height * bytes_per_row;
  static constexpr int cells = text_rows * text_columns;

  // Pixel x of row y is bit 7 - (x mod 8) of pixels[y * bytes_per_row + x / 8]:
  // the leftmost pixel in the highest bit. A set bit is colour 1.
  std::uint8_t pixels[pixel_bytes];

  // The byte whose glyph was last drawn into each cell, row-major from cell (1,1).
  // A back-end shows the cell as that character while the cell's pixels are exactly
  // the glyph; otherwise it shows the cell's pixels.
  std::uint8_t cell_bytes[cells];

  std::uint8_t pixel_byte(int index) const { return pixels[index]; }
  std::uint8_t cell_byte(int cell) const { return cell_bytes[cell]; }
};

// The video memory: the frame the program's thread draws, and the pictures of it handed to
// a back-end.
class VideoMemory {
 public:
  static constexpr int width = VideoFrame::width;
  static constexpr int height = VideoFrame::height;
  static constexpr int bytes_per_row = VideoFrame::bytes_per_row;
  static constexpr int text_columns = VideoFrame::text_columns;
  static constexpr int text_rows = VideoFrame::text_rows;
  static constexpr int cell_size = VideoFrame::cell_size;
  static constexpr int pixel_bytes = VideoFrame::pixel_bytes;
  static constexpr int cells = VideoFrame::cells;

  // ---- The program's thread ---------------------------------------------------------

  // What the program draws into. Only the program's thread touches it.
  VideoFrame& drawn() { return drawn_; }
  const VideoFrame& drawn() const { return drawn_; }
  std::uint8_t pixel_byte(int index) const { return drawn_.pixels[index]; }
  void set_pixel_byte(int index, std::uint8_t value) { drawn_.pixels[index] = value; }
  std::uint8_t cell_byte(int cell) const { return drawn_.cell_bytes[cell]; }
  void set_cell_byte(int cell, std::uint8_t value) { drawn_.cell_bytes[cell] = value; }

  // Hands the back-end a copy of what is drawn if it has taken the last one since: called
  // after each drawing operation, it follows the back-end's display rate. A relaxed load
  // when nothing is wanted.
  void offer_frame() {
    if (frame_wanted_.load(std::memory_order_relaxed)) hand_over_frame();
  }
  // Hands the back-end a copy of what is drawn now, wanted or not: before the program
  // waits for the back-end to show it.
  void hand_over_frame();
  // Whether a hand-over is under way on the program's thread: a signal handler that
  // interrupts the thread (a test's pause) must not start another one in the middle of it.
  bool handing_over() const { return handing_over_ != 0; }

  // ---- The back-end's display thread (one reader at a time) -------------------------

  // The latest picture handed over; it stays the reader's, unchanged, until its next call.
  // Asks the program's thread for a new one. All zero before the first hand-over. Const,
  // because scanning the memory out leaves what it holds as it is; the hand-over buffers
  // it moves between are the reader's and the program's own business.
  const VideoFrame& latest_frame() const;

 private:
  static constexpr unsigned fresh = 4;  // beside a buffer index: not yet taken by the reader

  VideoFrame drawn_{};
  // The three hand-over buffers: one the program's thread fills, one the reader holds and
  // one in the middle, whose index (with `fresh`) is the only thing the two exchange.
  mutable VideoFrame handed_[3]{};
  mutable std::atomic<unsigned> middle_{1};
  mutable std::atomic<bool> frame_wanted_{true};
  unsigned filling_ = 0;          // the program's thread's
  volatile std::sig_atomic_t handing_over_ = 0;  // the program's thread's and its handlers'
  mutable unsigned reading_ = 2;  // the reader's
};

}  // namespace quillmere::platform
