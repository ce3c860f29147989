/*
 * Runs the text helpers over tables of inputs and expected results, with weight on the edges:
 * invalid bytes, range limits and near misses. The tables name the current input in a failure
 * message, since many cases share one check.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace vrn::platform::text {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case { std::string in, want; };
  for (const auto& [in, want] : std::vector<Case>{
           {"  Login ", "Login"},
           {"\t\n\v\f\r x \r\n", "x"},
           {"\u00a0\u2003name\u3000", "name"},  // no-break, em and ideographic space
           {"a b", "a b"},                       // inner space stays
           {"\u200bzero", "\u200bzero"},         // zero width space is no white space
           {"", ""},
           {" \u2028 ", ""},
           {"\xff ", "\xff"},                    // invalid bytes stay
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Trim(in), want);
  }
}

// The text of control bytes is built with its length, as a literal read up to its first zero byte
// would be empty. The two code points U+2028 and U+FEFF do not print and take four digits; U+F0000
// needs eight.
TEST(Quote, EscapesLikeAProgramLiteral) {
  struct Case { std::string in, want; };
  for (const auto& [in, want] : std::vector<Case>{
           {"port", R"("port")"},
           {"say \"hi\"\\", R"("say \"hi\"\\")"},
           {"a\nb\tc\r", R"("a\nb\tc\r")"},
           {std::string("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
           {"äö€", "\"äö€\""},
           {"\xff", R"("\xff")"},
           {"\u2028\ufeff", R"("\u2028\ufeff")"},
           {"\U000F0000", R"("\U000f0000")"},
           {"", R"("")"},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Quote(in), want);
  }
}

TEST(ParseBool, KnowsTheTwelveTexts) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(ParseBool(t), true) << t;
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(ParseBool(f), false) << f;
  // Near misses: other words for truth, mixed case, a leading blank and a number other than 0 or
  // 1.
  for (const char* bad : {"", "yes", "on", "tRUE", " true", "2"}) EXPECT_EQ(ParseBool(bad), std::nullopt) << bad;
}

// The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int. One
// past the largest value must give none instead of wrapping round.
TEST(ParseInt32, ReadsSignedDecimalsOfThirtyTwoBits) {
  struct Case { std::string in; std::optional<int> want; };
  for (const auto& [in, want] : std::vector<Case>{
           {"2", 2}, {"+2", 2}, {"-7", -7}, {"0012", 12}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
           {"2147483648", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"+-2", std::nullopt},
           {" 2", std::nullopt}, {"2 ", std::nullopt}, {"1.5", std::nullopt}, {"abc", std::nullopt}, {"0x10", std::nullopt},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(ParseInt32(in), want);
  }
}

// 2147483648, refused by the 32-bit parser, is accepted here, and the limits move to those of
// int64_t.
TEST(ParseInt64, ReadsSignedDecimalsOfSixtyFourBits) {
  struct Case { std::string in; std::optional<int64_t> want; };
  for (const auto& [in, want] : std::vector<Case>{
           {"+12", 12}, {"2147483648", 2147483648}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
           {"9223372036854775808", std::nullopt}, {"", std::nullopt}, {"1e3", std::nullopt}, {" 1", std::nullopt},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(ParseInt64(in), want);
  }
}

TEST(DecodeRune, InvalidAndTruncatedSequencesAdvanceOneByte) {
  // The first two of the three bytes of the euro sign: width 1 lets a caller go on at the next
  // byte.
  EXPECT_EQ(DecodeRune("\xe2\x82", 0).width, 1u);
  EXPECT_EQ(DecodeRune("\xed\xa0\x80", 0).value, 0xFFFDu);  // surrogate
  EXPECT_EQ(DecodeRune("\xc0\xaf", 0).value, 0xFFFDu);      // overlong
  EXPECT_EQ(DecodeRune("€", 0).value, 0x20ACu);
  // The invalid byte comes after a valid one, so the check must go beyond the first code point.
  EXPECT_FALSE(ValidUTF8("a\xff"));
  EXPECT_TRUE(ValidUTF8("Größe"));
}

}  // namespace
}  // namespace vrn::platform::text
