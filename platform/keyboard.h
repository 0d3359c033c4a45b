// The keyboard: key-downs noticed without taking the key, and one key taken for a prompt.
//
// With a terminal the keyboard is in raw mode from keyboard_start to keyboard_restore: no
// echo, no line editing, and Ctrl+C, Ctrl+Z and Ctrl+\ arrive as plain bytes. With a
// window the keys are the window's key-downs, Shift, Ctrl and Alt alone included, and the
// terminal keeps its mode.
#pragma once

namespace quillmere::platform {

// Puts the keyboard's terminal in raw mode, after recording its start-up mode for
// keyboard_restore. Called by host_start once the way back is in place.
void keyboard_start();

// Whether there is a keyboard at all (a terminal on standard input, stdout or /dev/tty).
bool keyboard_present();

// Returns at the first key-down after the call; keys typed before it do not count.
// The key stays in the type-ahead for the next reader. Returns at once with no keyboard.
void keyboard_wait_key_down();

// The same with a time limit: returns true at a key-down (and at once with no keyboard),
// false once `milliseconds` have passed without one.
bool keyboard_wait_key_down_for(int milliseconds);

// Discards every key waiting, then takes one key, unechoed. Returns at once with no keyboard.
void keyboard_take_key();

// The terminal's start-up mode while the program is stopped, and raw mode again when it
// continues, keeping the type-ahead. Async-signal-safe; nothing happens outside raw mode.
void keyboard_suspend();
void keyboard_resume();

// Gives the terminal its start-up mode back, keeping the type-ahead. Safe to call twice.
void keyboard_restore();

}  // namespace quillmere::platform
