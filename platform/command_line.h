// The one way every installed program reads its command line, on the host's getopt_long.
//
// A program describes its options in a table; the parse reads the arguments against it and
// says what was asked, and the same table gives the option lines of --help:
//
//   constexpr platform::Option options[] = {
//       {"record", 0, "FILE", "append the run's record to FILE"},
//       {"verify", 0, "", "check the floating-point unit"},
//   };
//   platform::CommandLine line = platform::parse_command_line(options, argc, argv);
//   if (!line.mistake.empty()) -> write_usage_mistake("quillmere", line.mistake, usage), 2
//   if (line.request == CommandLine::Request::help) -> usage + options_help(options), 0
//   if (const std::string* file = line.value_of("record")) ...
//
// The grammar, the same for every program:
// - `--name VALUE` and `--name=VALUE`; `-n VALUE` and `-nVALUE` where the option has a
//   letter; letters without values may be grouped (`-ab`).
// - A long name may be shortened to any beginning that no other option shares (`--rec`).
// - `--` ends the options: every argument after it is an operand, even one that starts
//   with '-'. A lone `-` is an operand. Operands may come before, among or after options.
// - `-h`/`--help` and `--version` are every program's own (the table does not hold them).
//   The first of them ends the reading: what follows is not looked at, so `--help --bogus`
//   shows the help (status 0) and `--bogus --help` is a mistake (status 2).
// - A mistake ends the reading too: an unknown option, an abbreviation that several options
//   share, an option without its value (or with an empty one), a value given to an option
//   that takes none. Its description names the argument as it was written.
// Operands and the values themselves are the program's to judge.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::platform {

// One option of a program.
struct Option {
  std::string_view long_name;   // without its dashes: "record"
  char letter;                  // its one-letter form ('r' for -r), or 0 for none
  std::string_view value_name;  // what its value is called in the help ("FILE"), or empty
                                // when it takes no value
  std::string_view help;        // what it does, for --help; a '\n' starts another line,
                                // which is indented under the first
};

// One option as it was given: the table's long name, whatever form was written, and its
// value (empty for an option that takes none).
struct GivenOption {
  std::string_view long_name;
  std::string value;
};

// What the command line asks for.
struct CommandLine {
  enum class Request { run, help, version };

  Request request = Request::run;    // help or version when one of them came first
  std::vector<GivenOption> options;  // the options of the table given, in their order
  std::vector<std::string> operands; // the other arguments, in their order
  std::string mistake;               // a usage mistake, "unknown option '--bogus'"; empty
                                     // when there is none

  // Whether the option was given at least once.
  bool given(std::string_view long_name) const;
  // The value given last to the option, or null when it was not given.
  const std::string* value_of(std::string_view long_name) const;
};

// Reads argv[1..argc) against `options` (which must not hold "help" or "version", nor share
// a letter). argv's pointers may be put in another order, as getopt_long does.
CommandLine parse_command_line(std::span<const Option> options, int argc, char** argv);

// The option lines of --help, `options` then -h/--help and --version, each help text in one
// column: "  -h, --help        show this text". A line is as wide as its texts make it; the
// programs' tests hold every help within 80 columns.
std::string options_help(std::span<const Option> options);

// The table of exit statuses that every program's --help ends with, the same for all
// (process.h names them).
inline constexpr std::string_view exit_statuses_help =
    "Exit status, the same for every quillmere program:\n"
    "  0    it ran to its end\n"
    "  1    a failure of input, output, the display or the unit, or the end after a\n"
    "       run-time error report\n"
    "  2    a usage mistake\n"
    "  143  the window was closed (as on SIGTERM)\n"
    "  255  a low-level failure (run-time error R6000 and the like)\n"
    "  A terminating signal ends it by the signal itself (a shell shows 128 + N).\n";

// The text of a usage mistake for standard error: "PROGRAM: MISTAKE", then the usage and a
// pointer to --help.
std::string usage_mistake_text(std::string_view program, std::string_view mistake,
                               std::string_view usage);

}  // namespace quillmere::platform
