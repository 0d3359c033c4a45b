#include "platform/video.h"

namespace quillmere::platform {

// The buffers change hands only through `middle_`: the program's thread fills its own and
// swaps it in as the fresh middle (release, so that the copy is visible with the index); the
// reader swaps its own for a fresh middle (acquire). Neither ever touches the buffer the
// other holds. The wish for a frame is cleared before the copy, so that a wish made while
// the copy goes on is not lost but brings the next one.
void VideoMemory::hand_over_frame() {
  handing_over_ = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  frame_wanted_.store(false, std::memory_order_relaxed);
  handed_[filling_] = drawn_;
  filling_ = middle_.exchange(filling_ | fresh, std::memory_order_acq_rel) & ~fresh;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  handing_over_ = 0;
}

const VideoFrame& VideoMemory::latest_frame() const {
  if ((middle_.load(std::memory_order_relaxed) & fresh) != 0) {
    reading_ = middle_.exchange(reading_, std::memory_order_acq_rel) & ~fresh;
  }
  frame_wanted_.store(true, std::memory_order_relaxed);
  return handed_[reading_];
}

}  // namespace quillmere::platform
