#include "platform/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstddef>

namespace quillmere::platform {
namespace {

// What getopt_long returns for each option: a letter for an option that has one, else a
// number above every byte, so that the two never meet.
constexpr int version_code = 256;
constexpr int first_table_code = 257;

// The options every program has, after its own in the help.
constexpr Option help_option{"help", 'h', "", "show this text"};
constexpr Option version_option{"version", 0, "", "say the version and what this program holds"};

int code_of(const Option& option, std::size_t index) {
  return option.letter != 0 ? option.letter : first_table_code + static_cast<int>(index);
}

// The host's description of the table, with the names it needs ended by a zero.
struct HostTable {
  std::vector<std::string> names;
  std::vector<struct option> long_options;
  std::string letters;

  explicit HostTable(std::span<const Option> options) {
    names.reserve(options.size() + 2);
    // '-': every operand is returned in its place, so that arguments are never reordered
    // and the environment's POSIXLY_CORRECT changes nothing; ':': a missing value is told
    // apart from an unknown option, and the host prints nothing of its own.
    letters = "-:h";
    for (std::size_t i = 0; i < options.size(); ++i) {
      add(options[i].long_name, !options[i].value_name.empty(), code_of(options[i], i));
      if (options[i].letter != 0) {
        letters += options[i].letter;
        if (!options[i].value_name.empty()) letters += ':';
      }
    }
    add("help", false, 'h');
    add("version", false, version_code);
    long_options.push_back({nullptr, 0, nullptr, 0});
  }

  void add(std::string_view name, bool takes_value, int code) {
    names.emplace_back(name);
    long_options.push_back(
        {names.back().c_str(), takes_value ? required_argument : no_argument, nullptr, code});
  }
};

// The table's option whose code is `code`, or null.
const Option* option_of_code(std::span<const Option> options, int code) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (code_of(options[i], i) == code) return &options[i];
  }
  if (code == 'h') return &help_option;
  if (code == version_code) return &version_option;
  return nullptr;
}

std::string long_form(const Option& option) { return "--" + std::string(option.long_name); }

// The options whose names begin with `start`, as "--a, --b".
std::string names_beginning(std::span<const Option> options, std::string_view start) {
  std::string names;
  auto add = [&](const Option& option) {
    if (!option.long_name.starts_with(start)) return;
    if (!names.empty()) names += ", ";
    names += long_form(option);
  };
  for (const Option& option : options) add(option);
  add(help_option);
  add(version_option);
  return names;
}

// The mistake getopt_long answered with '?': an unknown or shared long name, a value given
// to a long option that takes none, or an unknown letter. `written` is the argument just
// read.
std::string refused_option(std::span<const Option> options, int code, std::string_view written) {
  if (const Option* option = option_of_code(options, code)) {
    // A known code is refused only when a long name was given a value: a letter that takes
    // no value cannot be refused, and one that takes a value is missing it (':').
    return long_form(*option) + " takes no value";
  }
  if (code != 0) return "unknown option '-" + std::string(1, static_cast<char>(code)) + "'";
  if (!written.starts_with("--")) return "unknown option '" + std::string(written) + "'";
  std::string_view name = written.substr(2);
  name = name.substr(0, name.find('='));
  const std::string sharing = names_beginning(options, name);
  if (!name.empty() && sharing.find(',') != std::string::npos) {
    return "ambiguous option '--" + std::string(name) + "' (" + sharing + ")";
  }
  return "unknown option '" + std::string(written) + "'";
}

std::string value_missing(const Option& option) {
  return long_form(option) + " needs a " + std::string(option.value_name);
}

}  // namespace

bool CommandLine::given(std::string_view long_name) const { return value_of(long_name) != nullptr; }

const std::string* CommandLine::value_of(std::string_view long_name) const {
  const std::string* value = nullptr;
  for (const GivenOption& option : options) {
    if (option.long_name == long_name) value = &option.value;
  }
  return value;
}

CommandLine parse_command_line(std::span<const Option> options, int argc, char** argv) {
  HostTable table(options);
  CommandLine line;
  optind = 0;  // 0, not 1: the host reads a new command line from its start
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, table.letters.c_str(), table.long_options.data(),
                                 nullptr);
    if (code == -1) break;
    if (code == 1) {
      line.operands.emplace_back(optarg);
      continue;
    }
    const std::string_view written = argv[optind - 1];
    if (code == '?') {
      line.mistake = refused_option(options, optopt, written);
      return line;
    }
    if (code == ':') {
      line.mistake = value_missing(*option_of_code(options, optopt));
      return line;
    }
    if (code == 'h' || code == version_code) {
      line.request = code == 'h' ? CommandLine::Request::help : CommandLine::Request::version;
      return line;
    }
    const Option& option = *option_of_code(options, code);
    if (!option.value_name.empty() && *optarg == '\0') {
      line.mistake = value_missing(option);
      return line;
    }
    line.options.push_back({option.long_name, option.value_name.empty() ? "" : optarg});
  }
  for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);  // after "--"
  return line;
}

std::string options_help(std::span<const Option> options) {
  std::vector<const Option*> all;
  for (const Option& option : options) all.push_back(&option);
  all.push_back(&help_option);
  all.push_back(&version_option);

  auto name_part = [](const Option& option) {
    std::string part = option.letter != 0 ? std::string("  -") + option.letter + ", " : "      ";
    part += long_form(option);
    if (!option.value_name.empty()) part += " " + std::string(option.value_name);
    return part;
  };
  std::size_t column = 0;
  for (const Option* option : all) column = std::max(column, name_part(*option).size() + 2);

  std::string text;
  for (const Option* option : all) {
    std::string part = name_part(*option);
    text += part + std::string(column - part.size(), ' ');
    for (char c : option->help) {
      text += c;
      if (c == '\n') text += std::string(column, ' ');
    }
    text += '\n';
  }
  return text;
}

std::string usage_mistake_text(std::string_view program, std::string_view mistake,
                               std::string_view usage) {
  return std::string(program) + ": " + std::string(mistake) + "\n" + std::string(usage) +
         "Try '" + std::string(program) + " --help' for more.\n";
}

}  // namespace quillmere::platform
