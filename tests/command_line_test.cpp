// The command line that every installed program reads: the grammar, and its mistakes, over
// option tables like the programs' own.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace quillmere::platform {
namespace {

// Tables of the kinds the programs have: options with values and without, one with a
// letter, two sharing a beginning; none at all.
constexpr Option run_options[] = {
    {"picture", 0, "FILE", "write the final screen to FILE"},
    {"display", 0, "HOW", "how the screen is shown:\nauto, text, pictures or window"},
    {"window", 0, "", "the same as --display window"},
    {"record", 'r', "FILE", "append the run's record to FILE"},
    {"verify", 0, "", "check the unit"},
};
constexpr Option png_options[] = {
    {"png", 0, "FILE", "write the picture to FILE"},
};
constexpr Option header_options[] = {
    {"header", 0, "", "a name that --help shares a beginning with"},
};

// What a parse said, in one line, so that a table of cases reads as the answers it wants:
// "help", "version", or the options and operands ("record=r verify | a b"), or "! mistake".
std::string outcome(std::span<const Option> table, std::vector<std::string> arguments) {
  std::vector<char*> argv{const_cast<char*>("program")};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const CommandLine line = parse_command_line(table, static_cast<int>(argv.size() - 1), argv.data());
  if (!line.mistake.empty()) return "! " + line.mistake;
  if (line.request == CommandLine::Request::help) return "help";
  if (line.request == CommandLine::Request::version) return "version";
  std::string text;
  for (const GivenOption& option : line.options) {
    text += std::string(option.long_name) + (option.value.empty() ? "" : "=" + option.value) + " ";
  }
  text += "|";
  for (const std::string& operand : line.operands) text += " " + operand;
  return text;
}

struct Case {
  std::span<const Option> table;
  std::vector<std::string> arguments;
  std::string expected;
};

TEST(CommandLineTest, ReadsTheGrammarAndNamesEachMistake) {
  const std::span<const Option> none;
  const Case cases[] = {
      // Values, in both forms, abbreviated, by letter.
      {run_options, {}, "|"},
      {run_options, {"--record", "r.json"}, "record=r.json |"},
      {run_options, {"--record=r.json"}, "record=r.json |"},
      {run_options, {"--rec=r.json", "--pic", "p.png"}, "record=r.json picture=p.png |"},
      {run_options, {"-r", "r.json"}, "record=r.json |"},
      {run_options, {"-rr.json"}, "record=r.json |"},
      {run_options, {"--record", "--verify"}, "record=--verify |"},  // a value may start with -
      {run_options, {"--display=text", "--window"}, "display=text window |"},
      {run_options, {"--v"}, "! ambiguous option '--v' (--verify, --version)"},
      {run_options, {"--ver"}, "! ambiguous option '--ver' (--verify, --version)"},
      {run_options, {"--veri"}, "verify |"},
      {run_options, {"--vers"}, "version"},
      // Operands, in their places, and after "--" whatever they look like.
      {run_options, {"extra"}, "| extra"},
      {run_options, {"a", "--verify", "b"}, "verify | a b"},
      {run_options, {"--", "--verify", "-h"}, "| --verify -h"},
      {run_options, {"-"}, "| -"},
      {png_options, {"65", "0x42"}, "| 65 0x42"},
      {none, {"x"}, "| x"},
      // --help and --version: the first ends the reading.
      {run_options, {"-h"}, "help"},
      {run_options, {"--help", "--version"}, "help"},
      {run_options, {"--version", "--help"}, "version"},
      {run_options, {"--he"}, "help"},
      {run_options, {"--help", "--bogus"}, "help"},
      {run_options, {"--version", "extra"}, "version"},
      {run_options, {"--bogus", "--help"}, "! unknown option '--bogus'"},
      {run_options, {"--", "--help"}, "| --help"},
      {none, {"--help"}, "help"},
      {png_options, {"65", "--version"}, "version"},
      // Mistakes.
      {run_options, {"--bogus"}, "! unknown option '--bogus'"},
      {run_options, {"--bogus=1"}, "! unknown option '--bogus=1'"},
      {run_options, {"-x"}, "! unknown option '-x'"},
      {run_options, {"--record"}, "! --record needs a FILE"},
      {run_options, {"--record="}, "! --record needs a FILE"},
      {run_options, {"-r"}, "! --record needs a FILE"},
      {run_options, {"--record", ""}, "! --record needs a FILE"},
      {run_options, {"--verify=yes"}, "! --verify takes no value"},
      {run_options, {"--help=x"}, "! --help takes no value"},
      {png_options, {"--png"}, "! --png needs a FILE"},
      {png_options, {"--", "--png"}, "| --png"},
      {none, {"--bogus"}, "! unknown option '--bogus'"},
      {header_options, {"--he"}, "! ambiguous option '--he' (--header, --help)"},
      {header_options, {"--hel"}, "help"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " '" + argument + "'";
    EXPECT_EQ(outcome(c.table, c.arguments), c.expected) << "arguments:" << shown;
  }
}

TEST(CommandLineTest, TheHostSaysNothingOfItsOwn) {
  // Every mistake is the program's to tell, once, with its usage.
  testing::internal::CaptureStderr();
  outcome(run_options, {"--bogus"});
  outcome(run_options, {"-x"});
  outcome(run_options, {"--record"});
  outcome(run_options, {"--v"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CommandLineTest, ReadsAFreshLineEachTime) {
  // The host keeps its place between calls; each parse starts again.
  EXPECT_EQ(outcome(run_options, {"--verify", "a"}), "verify | a");
  EXPECT_EQ(outcome(run_options, {"b"}), "| b");
  EXPECT_EQ(outcome(run_options, {"-rx", "c"}), "record=x | c");
}

TEST(CommandLineTest, LastValueCounts) {
  std::string a = "--record=a", b = "-rb";
  char* argv[] = {const_cast<char*>("program"), a.data(), b.data(), nullptr};
  const CommandLine line = parse_command_line(run_options, 3, argv);
  ASSERT_NE(line.value_of("record"), nullptr);
  EXPECT_EQ(*line.value_of("record"), "b");
  EXPECT_TRUE(line.given("record"));
  EXPECT_FALSE(line.given("picture"));
  EXPECT_EQ(line.value_of("picture"), nullptr);
}

TEST(CommandLineTest, HelpListsEveryOptionInOneColumn) {
  EXPECT_EQ(options_help(run_options),
            "      --picture FILE  write the final screen to FILE\n"
            "      --display HOW   how the screen is shown:\n"
            "                      auto, text, pictures or window\n"
            "      --window        the same as --display window\n"
            "  -r, --record FILE   append the run's record to FILE\n"
            "      --verify        check the unit\n"
            "  -h, --help          show this text\n"
            "      --version       say the version and what this program holds\n");
  EXPECT_EQ(options_help({}),
            "  -h, --help     show this text\n"
            "      --version  say the version and what this program holds\n");
}

TEST(CommandLineTest, MistakeTextNamesTheProgramThenTheUsage) {
  EXPECT_EQ(usage_mistake_text("quillmere", "unknown option '-x'", "usage: quillmere\n"),
            "quillmere: unknown option '-x'\nusage: quillmere\nTry 'quillmere --help' for more.\n");
}

}  // namespace
}  // namespace quillmere::platform
