/*
 * Splits text greedily: BreakLines adds up byte widths from the start of a line, remembers the
 * latest place where it may break, and goes back there once the width runs out. Each turn of its
 * outer loop adds at most one line and passes on where the next one starts and whether its leading
 * blanks are dropped. TextWidth and CountBlanks are separate measures that keep no state.
 */
#include "platform/pdf/lines.h"

#include <algorithm>

namespace vrn::platform::pdf {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::string_view trimBlanksRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

double TextWidth(std::string_view text, const Widths& widths) {
  double w = 0;
  // A plain char may be signed, so without the cast a byte above 127 could become a negative
  // index.
  for (const char c : text) w += widths[static_cast<unsigned char>(c)];
  return w;
}

int CountBlanks(std::string_view line) { return static_cast<int>(std::count(line.begin(), line.end(), ' ')); }

std::vector<Line> BreakLines(std::string_view text, double firstWidth, double width, const Widths& widths,
                             bool deferFirst) {
  std::vector<Line> lines;
  std::size_t start = 0;
  double available = firstWidth;
  bool first = true;
  bool wrapped = false;  // the previous line ended because the width ran out
  while (true) {
    if (wrapped) {
      while (start < text.size() && text[start] == ' ') ++start;
      if (start == text.size()) return lines;  // only blanks were left after the break
    }
    double used = 0;
    std::size_t lineEnd = kNone;  // where the line ends at the latest break found
    std::size_t nextStart = kNone;
    bool ended = false;
    for (std::size_t i = start; i < text.size() && !ended; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\n') {
        lines.push_back({std::string(text.substr(start, i - start)), true, false});
        start = i + 1;
        wrapped = false;
        ended = true;
        break;
      }
      // The blank is noted before its width is added, so it need not fit itself: at width 5,
      // "abcde fghij" breaks at index 5 although the blank brings used to 6.
      if (c == ' ') {
        lineEnd = i;
        nextStart = i + 1;
      }
      used += widths[c];
      if (used > available) {
        if (lineEnd != kNone) {
          lines.push_back({std::string(trimBlanksRight(text.substr(start, lineEnd - start))), false, false});
          start = nextStart;
        } else if (first && deferFirst) {
          // start stays where it is, so the word is tried again at the full width. first is false
          // by then, so this branch cannot repeat.
          lines.push_back({"", false, false});
        } else if (i == start) {
          // Even a byte wider than the line is taken, or start would never advance.
          lines.push_back({std::string(text.substr(start, 1)), false, true});
          start = i + 1;
        } else {
          lines.push_back({std::string(text.substr(start, i - start)), false, true});
          start = i;
        }
        wrapped = true;
        ended = true;
        break;
      }
      // A hyphen stays on its line, so it becomes a break only after its own width has fitted.
      if (c == '-' && i > start && text[i - 1] != ' ') {
        lineEnd = i + 1;
        nextStart = i + 1;
      }
    }
    if (!ended) {
      lines.push_back({std::string(text.substr(std::min(start, text.size()))), true, false});
      return lines;
    }
    first = false;
    available = width;
  }
}

}  // namespace vrn::platform::pdf
