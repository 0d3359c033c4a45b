// The keyboard: key-downs noticed without taking the key, and one key taken for a prompt.
//
// With a terminal the keyboard is in raw mode from keyboard_start to keyboard_restore: no
// echo, no line editing, and Ctrl+C, Ctrl+Z and Ctrl+\ arrive as plain bytes.
#pragma once

namespace quillmere::platform {

// Whether there is a keyboard at all (a terminal on standard input, stdout or /dev/tty).
bool keyboard_present();

// Returns at the first key-down after the call; keys typed before it do not count.
// The key stays in the type-ahead for the next reader. Returns at once with no keyboard.
void keyboard_wait_key_down();

// Discards every key waiting, then takes one key, unechoed. Returns at once with no keyboard.
void keyboard_take_key();

// Gives the terminal its start-up mode back, keeping the type-ahead. Safe to call twice.
void keyboard_restore();

}  // namespace quillmere::platform
