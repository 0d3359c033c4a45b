// Which terminal the program has: chosen once, the same for every back-end.
//
// The picture goes to standard output when it is a terminal, or else to /dev/tty when that
// can be opened; keys come from standard input when it is a terminal, or else from that
// same terminal. With neither there is no terminal. Until the choice is made (as in unit
// tests, which never take the host) there is no terminal either.
#pragma once

namespace quillmere::platform {

// Makes the choice, once; later calls change nothing.
void choose_terminal();

// Whether there is a terminal, for the picture or the keys.
bool terminal_found();

// Takes the given descriptors as the terminal instead of choosing one, -1 for none: for
// tests that drive the display through a pseudo-terminal.
void set_terminal(int output_fd, int input_fd);

// The descriptor the picture is written to, or -1.
int terminal_output_fd();

// The descriptor keys are noticed and read on, or -1.
int terminal_input_fd();

// Whether the terminal says it cannot place characters (TERM=dumb).
bool terminal_is_dumb();

}  // namespace quillmere::platform
