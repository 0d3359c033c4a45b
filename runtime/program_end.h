// The key wait after the result, and the orderly end of the program.
#pragma once

namespace quillmere {

// The error word: 0 on the normal end; the error report sets it to the error number (a
// start-up failure to its code, above the error numbers), and the report's key prompt is
// shown only for an error number.
extern int last_error;

// The exit status of the normal end: 0, or 1 once something the run was asked to write
// (the results record, the picture) could not be written.
extern int end_status;

// Holds the finished screen until a key goes down: the picture is first brought
// completely onto the display, then the wait ends at the first key-down after the call,
// leaving the key for the next reader (the shell). Keys typed before the call do not
// count. With `seconds` > 0 the wait also ends after that many seconds; the program
// passes none (0: no limit; a negative limit counts as none). Returns at once with no
// keyboard.
void wait_for_key(int seconds = 0);

// Ends the program with exit status end_status: the error word 0, then the display given
// back as it was at start, the keyboard, the handlers, and the exit.
[[noreturn]] void end_program();

}  // namespace quillmere
