// The video memory's hand-over: what the reader gets, when a copy is made, and that a reader
// on another thread only ever sees whole frames as they were handed over.
#include "platform/video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace quillmere::platform {
namespace {

void fill(VideoFrame& frame, std::uint8_t value) {
  std::memset(frame.pixels, value, sizeof frame.pixels);
  std::memset(frame.cell_bytes, value, sizeof frame.cell_bytes);
}

// The value every byte of the frame holds, or -1 when they differ.
int uniform_value(const VideoFrame& frame) {
  std::uint8_t first = frame.pixels[0];
  for (std::uint8_t byte : frame.pixels) {
    if (byte != first) return -1;
  }
  for (std::uint8_t byte : frame.cell_bytes) {
    if (byte != first) return -1;
  }
  return first;
}

TEST(VideoHandOver, TheReaderGetsWhatWasHandedOverAndNothingDrawnSince) {
  auto video = std::make_unique<VideoMemory>();
  EXPECT_EQ(uniform_value(video->latest_frame()), 0);  // nothing handed over yet
  fill(video->drawn(), 1);
  video->hand_over_frame();
  fill(video->drawn(), 2);  // drawn, not handed over
  EXPECT_EQ(uniform_value(video->latest_frame()), 1);
  EXPECT_EQ(uniform_value(video->latest_frame()), 1);  // the same frame again
}

TEST(VideoHandOver, AFrameIsOfferedOnlyOnceTheReaderHasAskedAgain) {
  auto video = std::make_unique<VideoMemory>();
  fill(video->drawn(), 1);
  video->offer_frame();  // wanted from the start
  EXPECT_EQ(uniform_value(video->latest_frame()), 1);  // and the reader asks again
  fill(video->drawn(), 2);
  video->offer_frame();  // taken: the reader asked
  fill(video->drawn(), 3);
  video->offer_frame();  // not taken: the reader has not asked since
  EXPECT_EQ(uniform_value(video->latest_frame()), 2);
  video->offer_frame();
  EXPECT_EQ(uniform_value(video->latest_frame()), 3);
}

// The program's thread draws whole frames of one value after another (1 to 255), offering
// each many times; a reader on its own thread must see each frame whole and the values never
// going back. Both loops are bounded by counts, not by time: the reader stops at the last
// frame, which the program hands over for certain once it has drawn it.
TEST(VideoHandOver, AReaderOnAnotherThreadSeesWholeFramesInOrder) {
  auto video = std::make_unique<VideoMemory>();
  constexpr int last_value = 255;
  std::string failure;
  int changes_seen = 0;
  std::thread reader([&] {
    int last = 0;
    while (last != last_value) {
      int value = uniform_value(video->latest_frame());
      if (value < last) {
        failure = "a frame of " + std::to_string(value) + " after " + std::to_string(last);
        return;
      }
      changes_seen += value != last;
      last = value;
      std::this_thread::yield();
    }
  });
  for (int value = 1; value <= last_value; ++value) {
    fill(video->drawn(), static_cast<std::uint8_t>(value));
    for (int offer = 0; offer < 100; ++offer) video->offer_frame();
  }
  video->hand_over_frame();
  reader.join();
  EXPECT_EQ(failure, "");
  EXPECT_GT(changes_seen, 0);
}

}  // namespace
}  // namespace quillmere::platform
