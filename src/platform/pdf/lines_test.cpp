#include "platform/pdf/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrn::platform::pdf {
namespace {

// Every byte one unit wide, so that a width is a count of characters.
Widths monospace() {
  Widths w;
  w.fill(1);
  return w;
}

struct Shown {
  std::string text;
  char end;  // 'p' ends its paragraph, 'c' cuts a word, 'w' wraps at a break
  bool operator==(const Shown&) const = default;
};

std::vector<Shown> shown(const std::vector<Line>& lines) {
  std::vector<Shown> out;
  for (const Line& l : lines) out.push_back({l.text, l.endsParagraph ? 'p' : l.cutWord ? 'c' : 'w'});
  return out;
}

void PrintTo(const Shown& s, std::ostream* os) { *os << "{\"" << s.text << "\", " << s.end << "}"; }

TEST(BreakLines, SplitsAtBlanksHyphensAndNewlinesAndCutsWhatFitsNoLine) {
  struct Case {
    std::string name;
    std::string text;
    double width;
    std::vector<Shown> want;
  };
  for (const auto& [name, text, width, want] : std::vector<Case>{
           {"fits", "one two", 10, {{"one two", 'p'}}},
           {"empty", "", 10, {{"", 'p'}}},
           {"at the last blank that fits", "one two three", 9, {{"one two", 'w'}, {"three", 'p'}}},
           {"exactly full", "abcde fghij", 5, {{"abcde", 'w'}, {"fghij", 'p'}}},
           {"blanks at the break go", "one    two", 5, {{"one", 'w'}, {"two", 'p'}}},
           {"blanks only after a break end the text", "abcde   ", 5, {{"abcde", 'w'}}},
           {"leading blanks of a paragraph stay", "  ab", 10, {{"  ab", 'p'}}},
           {"a long word is cut", "abcdefghij", 4, {{"abcd", 'c'}, {"efgh", 'c'}, {"ij", 'p'}}},
           {"a long word after a short one", "ab cdefghij", 4, {{"ab", 'w'}, {"cdef", 'c'}, {"ghij", 'p'}}},
           {"after a hyphen", "well-known words", 8, {{"well-", 'w'}, {"known", 'w'}, {"words", 'p'}}},
           {"not after a hyphen that follows a blank", "a -b cd", 4, {{"a -b", 'w'}, {"cd", 'p'}}},
           {"newlines end paragraphs", "one\n\ntwo", 10, {{"one", 'p'}, {"", 'p'}, {"two", 'p'}}},
           {"a final newline leaves an empty line", "one\n", 10, {{"one", 'p'}, {"", 'p'}}},
           {"a width below one character still advances", "abc", 0.5, {{"a", 'c'}, {"b", 'c'}, {"c", 'c'}}},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shown(BreakLines(text, width, width, monospace())), want);
  }
}

TEST(BreakLines, TheFirstLineMayBeShorterAndDeferAWordThatDoesNotFitIt) {
  EXPECT_EQ(shown(BreakLines("ab cd ef", 5, 20, monospace())), (std::vector<Shown>{{"ab cd", 'w'}, {"ef", 'p'}}));
  // Text already stands on the first line: a word that does not fit moves on whole.
  EXPECT_EQ(shown(BreakLines("abcdef gh", 3, 20, monospace(), true)),
            (std::vector<Shown>{{"", 'w'}, {"abcdef gh", 'p'}}));
  // At the start of a line the same word would be cut.
  EXPECT_EQ(shown(BreakLines("abcdef gh", 3, 20, monospace(), false)),
            (std::vector<Shown>{{"abc", 'c'}, {"def gh", 'p'}}));
}

TEST(BreakLines, MeasuresEachByteByItsOwnWidth) {
  Widths w = monospace();
  w['W'] = 3;
  EXPECT_EQ(TextWidth("aWa", w), 5);
  EXPECT_EQ(shown(BreakLines("WW aa", 6, 6, w)), (std::vector<Shown>{{"WW", 'w'}, {"aa", 'p'}}));
  EXPECT_EQ(CountBlanks("a b  c"), 3);
}

}  // namespace
}  // namespace vrn::platform::pdf
