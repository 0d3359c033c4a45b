// The key wait that every back-end shares: a count that rises with each key-down is looked
// at a hundred times a second, and the wait ends when it rises.
#pragma once

namespace quillmere::platform {

// A back-end's count of keys: bytes waiting on a terminal, key-downs in a window. -1 when
// the keyboard is gone (the terminal hung up, the window closed), which ends a wait too.
using KeyCount = long (*)();

// Waits for `count` to rise above its value at the start, at most `milliseconds` (no limit
// when negative). A count that falls (another reader took keys) is counted from there.
// True when it rose or the keyboard went away, false when the time ran out.
bool wait_for_key_count_rise(KeyCount count, int milliseconds);

// The same, counted from `baseline`, a value of `count` taken earlier (when the wait was
// asked for, before the screen was brought up to date for it).
bool wait_for_key_count_rise_from(KeyCount count, long baseline, int milliseconds);

}  // namespace quillmere::platform
