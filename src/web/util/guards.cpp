#include "web/util/guards.h"

#include <algorithm>
#include <vector>

namespace vrn::web::util {
namespace {

struct Line {
  std::size_t begin;
  std::string_view text;  // without its line ending
};

// Lines end at "\n", "\r\n" or "\r", as the converter reads them.
std::vector<Line> linesOf(std::string_view s) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin <= s.size()) {
    const std::size_t end = std::min(s.find_first_of("\r\n", begin), s.size());
    lines.push_back({begin, s.substr(begin, end - begin)});
    if (end == s.size()) break;
    begin = end + (s.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\v\f") == std::string_view::npos;
}

// Could be the delimiter row of a pipe table, inside quotes and list items
// too: only "|", "-", ":" and spaces after any quote markers, and a "-".
bool couldBeDelimiterRow(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t>");
  if (start == std::string_view::npos) return false;
  const std::string_view rest = line.substr(start);
  return rest.find('-') != std::string_view::npos &&
         rest.find_first_not_of("|-: \t\v\f") == std::string_view::npos;
}

// The cells of a line read as a table row; a pipe at either end opens or
// closes the row. Escaped pipes count as well, which errs on the safe side.
std::size_t cellsOf(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t>");
  if (start == std::string_view::npos) return 1;
  line = line.substr(start, line.find_last_not_of(" \t\v\f") + 1 - start);
  const auto pipes = static_cast<std::size_t>(std::count(line.begin(), line.end(), '|'));
  const std::size_t ends = (line.front() == '|') + (line.size() > 1 && line.back() == '|');
  return pipes + 1 - ends;
}

// Where the content of a line starts after quote markers, list markers and
// indentation, the places where a block can begin.
std::size_t blockStart(std::string_view line) {
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '>')) ++i;
    std::size_t j = i;
    if (j < line.size() && (line[j] == '-' || line[j] == '+' || line[j] == '*')) {
      ++j;
    } else {
      while (j < line.size() && j - i < 9 && line[j] >= '0' && line[j] <= '9') ++j;
      if (j == i || j >= line.size() || (line[j] != '.' && line[j] != ')')) return i;
      ++j;
    }
    if (j < line.size() && line[j] != ' ' && line[j] != '\t') return i;
    i = j;
  }
}

}  // namespace

bool PipeTablesFit(std::string_view markdown) {
  const std::vector<Line> lines = linesOf(markdown);
  std::size_t cells = 0;
  for (std::size_t first = 0; first < lines.size();) {
    std::size_t end = first;
    std::size_t width = 0;
    bool table = false;
    while (end < lines.size() && !isBlank(lines[end].text)) {
      if (couldBeDelimiterRow(lines[end].text)) {
        table = true;
        width = std::max(width, cellsOf(lines[end].text));
      }
      ++end;
    }
    if (table) {
      for (std::size_t i = first; i < end; ++i) {
        const std::size_t n = cellsOf(lines[i].text);
        if (n > kMaxTableColumns) return false;
        cells += std::max(n, width);
      }
      if (cells > kMaxTableCells) return false;
    }
    first = end + 1;
  }
  return true;
}

std::optional<std::string> LimitReferenceExpansion(std::string_view markdown) {
  // A definition starts with "[" where a block can start, and its label
  // ends with "]:" within 999 characters; what it expands to lies before the
  // next blank line. Every use of it needs a "]".
  constexpr std::size_t kMaxLabel = 1000;
  const std::vector<Line> lines = linesOf(markdown);
  // For every line, where the text before the next blank line ends.
  std::vector<std::size_t> blockEnd(lines.size() + 1, markdown.size());
  for (std::size_t i = lines.size(); i-- > 0;) {
    blockEnd[i] = isBlank(lines[i].text) ? lines[i].begin : blockEnd[i + 1];
  }
  std::vector<std::size_t> definitions;  // offsets of their "["
  std::size_t longest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t start = blockStart(lines[i].text);
    if (start >= lines[i].text.size() || lines[i].text[start] != '[') continue;
    const std::size_t at = lines[i].begin + start;
    if (markdown.substr(at, kMaxLabel + 2).find("]:") == std::string_view::npos) continue;
    definitions.push_back(at);
    longest = std::max(longest, blockEnd[i] - at);
  }
  if (definitions.empty()) return std::nullopt;

  const auto uses = static_cast<std::size_t>(std::count(markdown.begin(), markdown.end(), ']'));
  const std::size_t budget = 8 * markdown.size() + (256 << 10);
  if (longest == 0 || uses <= budget / longest) return std::nullopt;

  std::string plain;
  plain.reserve(markdown.size() + definitions.size());
  std::size_t copied = 0;
  for (const std::size_t at : definitions) {
    plain.append(markdown.substr(copied, at - copied));
    plain += '\\';
    copied = at;
  }
  plain.append(markdown.substr(copied));
  return plain;
}

}  // namespace vrn::web::util
