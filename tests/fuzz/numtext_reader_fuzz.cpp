// Fuzz target: quillmere-numtext's line reader and its conversion of each line.
//
// The first byte chooses how the rest is cut into pieces; the rest is the program's input.
// Whatever it is, the lines must come out the same however the input is cut, hold exactly
// the input (line ends left out) unless a line was too long, and each line must give
// either a number text (a sign position, then printable characters) or a report that
// shows nothing a terminal would take for a control.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/numtext_reader.h"

namespace {

using quillmere::numtext::Line;
using quillmere::numtext::LineReader;

void check(bool holds) {
  if (!holds) std::abort();
}

std::vector<Line> lines_of(std::string_view bytes, std::size_t piece) {
  std::vector<Line> lines;
  auto take = [&lines](const Line& line) { lines.push_back(line); };
  LineReader reader;
  for (std::size_t at = 0; at < bytes.size(); at += piece) reader.feed(bytes.substr(at, piece), take);
  reader.finish(take);
  return lines;
}

bool printable(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = data[0] % 31 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<Line> whole = lines_of(bytes, bytes.size() + 1);
  std::vector<Line> cut = lines_of(bytes, piece);
  check(whole.size() == cut.size());
  std::string rebuilt;
  bool any_too_long = false;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const Line& line = whole[i];
    check(line.text == cut[i].text && line.too_long == cut[i].too_long);
    check(line.text.size() <= quillmere::numtext::longest_line);
    check(line.text.find('\n') == std::string::npos);
    any_too_long |= line.too_long;
    if (i > 0) rebuilt += '\n';
    rebuilt += line.text;

    auto text = line.too_long ? std::nullopt : quillmere::numtext::text_of_line(line.text);
    if (text) {
      check(!text->empty() && ((*text)[0] == ' ' || (*text)[0] == '-'));
      check(printable(*text));
    } else {
      std::string report = quillmere::numtext::malformed_report(static_cast<long>(i + 1), line);
      check(printable(report));
      check(report.size() < 400);
    }
  }
  if (!bytes.empty() && bytes.back() == '\n') rebuilt += '\n';
  if (!any_too_long) check(rebuilt == bytes);
  return 0;
}
