// Asking the terminal what it can show, and telling its replies from the keys typed.
//
// One write asks everything at once; the primary device attributes query goes last,
// because every terminal that answers anything answers it, and a terminal answers in the
// order it was asked: its reply is the sentinel after which nothing more is coming, so no
// terminal makes the start wait for a reply it will never send. A terminal that answers
// nothing at all is waited for up to a time limit.
//
// Everything the terminal's input brings, from the queries to the end of the run, goes
// through one filter, TerminalInput: a reply is known by its form (the reply table in
// terminal_query.cpp) and taken, whenever it comes, even after the time limit; every other
// byte is a key and goes into the type-ahead in the order typed. The replies are parsed
// strictly, into bounded buffers: what the terminal sends can choose between pictures and
// characters, and never anything else.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmere::platform {

// The queries, in the order sent:
//   APC G ... ST     the graphics query: a 1x1 image to be checked and not kept
//                    (APC G i=31 ; OK ST from a terminal that shows such images); sent
//                    first, so that its reply comes before the sentinel's, and only where
//                    graphics_query_safe says so
//   CSI 14 t         the text area's size in pixels (CSI 4 ; height ; width t), for a
//                    terminal whose window size leaves the pixel fields 0
//   CSI 16 t         the cell size in pixels (CSI 6 ; height ; width t): unlike the window
//                    size, it leaves out the border around the text area
//   CSI ? 2 ; 1 ; 0 S  the largest picture the terminal shows (CSI ? 2 ; 0 ; width ; height S,
//                    or CSI ? item ; status ; 0 S with a status other than 0 where it fails)
//   CSI c            primary device attributes (CSI ? 62 ; ... c), 4 among them for sixel
inline constexpr std::string_view graphics_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr std::string_view terminal_queries = "\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[c";

// Whether the graphics query may be sent to the terminal that the environment names. A
// multiplexer (tmux, GNU screen) takes the unknown APC for a window title, and the Linux
// console prints it; neither shows those images.
bool graphics_query_safe(const char* term, const char* tmux, const char* sty);

// What the replies told. A size of 0 is "not said".
struct TerminalReplies {
  bool attributes_seen = false;  // the primary device attributes reply came: the last one
  bool sixel = false;            // the attributes include 4, sixel graphics
  bool graphics = false;         // the graphics query was answered OK (an error is no)
  int area_width = 0;            // the text area in pixels, from CSI 14 t
  int area_height = 0;
  int cell_width = 0;  // the cell in pixels, from CSI 16 t
  int cell_height = 0;
  int largest_width = 0;  // the largest picture, from the graphics attributes query
  int largest_height = 0;
};

// The keys read from the terminal and not yet given back, in the order typed. It holds the
// first `capacity` bytes; a byte typed when it is full is counted and dropped, as a full
// keyboard buffer drops a key: the key is still noticed.
struct TypeAhead {
  static constexpr int capacity = 4096;
  char bytes[capacity];
  int length = 0;
  long typed = 0;  // every key byte, held or dropped

  void add(const char* data, std::size_t size);
  std::string_view held() const { return std::string_view(bytes, static_cast<std::size_t>(length)); }
  void clear() { length = 0; }
};

// Tells replies from keys in the bytes of a terminal's input, as they arrive in pieces of
// any size.
//
// A control sequence (ESC [, parameter bytes, a final byte) is held until it ends. Whole, it
// is a reply when the reply table knows its form (it is taken into replies()); a sequence
// with a private marker that no key sends (?, > or =) is a reply the program did not ask
// for, or could not read, and is dropped, however long; any other is a key (an arrow, a
// function key) and goes into the type-ahead whole. A byte that cannot continue the
// sequence begun (Escape typed alone, then another key) makes what was begun keys, and
// then begins anew. Every byte is a key or part of a reply, in the order it came.
class TerminalInput {
 public:
  void feed(const char* data, std::size_t size, TypeAhead& keys);

  // Whether a sequence is begun and not ended: the Escape key, or a reply cut short.
  bool pending() const { return length_ > 0 || swallowing_; }

  // Ends what is begun: no reply pauses in the middle, so after a pause what was begun is
  // keys (the Escape key alone), or dropped when it was a reply's (private marker).
  void end_pending(TypeAhead& keys);

  const TerminalReplies& replies() const { return replies_; }
  long reply_bytes() const { return reply_bytes_; }  // bytes taken or dropped as replies

  // The longest sequence held: far longer than any reply of the table needs.
  static constexpr int sequence_limit = 64;

 private:
  void take_byte(char byte, TypeAhead& keys);
  void take_graphics_byte(char byte, TypeAhead& keys);
  void end_sequence(TypeAhead& keys);
  void give_up(TypeAhead& keys);
  bool reply_shaped() const;

  TerminalReplies replies_;
  char sequence_[sequence_limit];
  int length_ = 0;
  bool swallowing_ = false;  // a reply-shaped sequence too long to hold: dropped to its end
  long reply_bytes_ = 0;
};

// How long a begun sequence may pause before it is taken as keys.
inline constexpr int sequence_pause_ms = 100;

// Sends the queries to `output_fd` (a terminal in raw mode) and reads what `input_fd`
// brings through `input` until the attributes reply ends or `limit_ms` pass: replies into
// input.replies(), keys typed meanwhile into `keys`. What follows the attributes reply in
// the same read goes through `input` too. False, with nothing sent, when keys are already
// waiting (they are the user's, left for whoever reads on) or the queries cannot be
// written.
// With `ask_graphics`, the graphics query goes first in the same write.
bool ask_terminal(int output_fd, int input_fd, int limit_ms, bool ask_graphics,
                  TerminalInput& input, TypeAhead& keys);

}  // namespace quillmere::platform
