// Asking the terminal what it can show, before the program's screen is taken.
//
// One write asks everything at once; the primary device attributes query goes last,
// because every terminal that answers anything answers it, and a terminal answers in the
// order it was asked: its reply is the sentinel after which nothing more is coming, so no
// terminal makes the start wait for a reply it will never send. A terminal that answers
// nothing at all is waited for up to a time limit.
//
// The replies are parsed strictly, into bounded buffers: what the terminal sends can
// choose between pictures and characters, and never anything else.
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
  bool foreign_bytes = false;  // bytes that are no reply to these queries came too
};

// Reads replies from bytes as they arrive, in pieces of any size. Bytes up to the end of
// the attributes reply are taken as replies; the first byte that cannot continue a reply
// marks foreign_bytes (a key typed meanwhile) and is skipped.
class TerminalReplyParser {
 public:
  // Feeds bytes; returns the count taken, which is less than `size` only when the
  // attributes reply ended before the last byte (the rest is not a reply).
  std::size_t feed(const char* data, std::size_t size);

  // The foreign bytes seen, at most foreign_limit of them, for giving back.
  std::string_view foreign() const { return std::string_view(foreign_, foreign_length_); }
  static constexpr int foreign_limit = 64;

  const TerminalReplies& replies() const { return replies_; }

 private:
  // The longest reply taken: far longer than any of these replies needs.
  static constexpr int reply_limit = 160;
  static constexpr int parameter_limit = 24;  // xterm sends 10 attributes

  void take_byte(char byte);
  void take_graphics_byte(char byte);
  void give_up(char byte);
  void end_reply(char final_byte);
  void end_graphics_reply();
  void start_over() { length_ = 0; }

  TerminalReplies replies_;
  void note_foreign(char byte);

  char reply_[reply_limit];
  int length_ = 0;
  char foreign_[foreign_limit];
  int foreign_length_ = 0;
};

// Parses a whole recorded exchange at once.
TerminalReplies parse_terminal_replies(std::string_view bytes);

// Sends the queries to `output_fd` (a terminal in raw mode) and reads the replies from
// `input_fd` until the attributes reply ends or `limit_ms` pass. The replies are read one
// byte at a time, so that a key typed after the attributes reply stays for its reader; a
// key typed while the replies arrive is given back to the terminal's input where the
// system allows (TIOCSTI). False, with nothing sent, when keys are already waiting (they
// are the user's, and a reply behind them could not be told from them) or the queries
// cannot be written; then `replies` says nothing.
// With `ask_graphics`, the graphics query goes first in the same write.
bool ask_terminal(int output_fd, int input_fd, int limit_ms, bool ask_graphics,
                  TerminalReplies& replies);

}  // namespace quillmere::platform
