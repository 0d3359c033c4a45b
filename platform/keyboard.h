// The keyboard of the chosen display back-end: key-downs noticed without taking the key,
// and one key taken for a prompt.
//
// With the terminal back-end the terminal is in raw mode for the whole run: no echo, no
// line editing, and Ctrl+C, Ctrl+Z and Ctrl+\ arrive as plain bytes. With a window the keys
// are the window's key-downs, Shift, Ctrl and Alt alone included. With no display there is
// no keyboard: every wait returns at once.
#pragma once

namespace quillmere::platform {

// Returns at the first key-down after the call; keys typed before it do not count.
// The key stays in the type-ahead for the next reader. Whatever was written to standard
// output is out first.
void keyboard_wait_key_down();

// The same with a time limit: returns true at a key-down (and at once with no keyboard),
// false once `milliseconds` have passed without one.
bool keyboard_wait_key_down_for(int milliseconds);

// Discards every key waiting, then takes one key, unechoed. Whatever was written to
// standard output is out first.
void keyboard_take_key();

}  // namespace quillmere::platform
