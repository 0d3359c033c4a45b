// The terminal back-end's keys: the terminal in raw mode, its input read as it comes.
#pragma once

#include <cstdint>

namespace quillmere::platform {

struct TerminalReplies;  // terminal_query.h

// The keys: the terminal in raw mode from terminal_take_keys to terminal_give_back_keys,
// its input read as it comes from terminal_start_reading_keys on.
bool terminal_take_keys();  // whether the terminal's keys are there to be taken
// Sends the terminal's queries and reads its replies, up to `limit_ms`, before the reading
// starts (terminal_query.h's ask_terminal); keys typed meanwhile are kept in order.
bool terminal_ask(int limit_ms, bool ask_graphics, TerminalReplies& replies);
void terminal_start_reading_keys();
// Notes the count of keys as the screen is brought up to date for a key wait: the next
// wait counts from there.
void terminal_note_key_wait_start();
bool terminal_wait_key_down(int milliseconds);
// The keys typed since the start, as the key wait counts them; -1 when the terminal is gone.
long terminal_keys_typed();
void terminal_take_key();
void terminal_lend_keys();
void terminal_retake_keys();
// The keys held given back to the terminal's input, then its start-up mode.
// Async-signal-safe, returns by `deadline_ns`, safe to call twice.
void terminal_give_back_keys(std::int64_t deadline_ns);

}  // namespace quillmere::platform
