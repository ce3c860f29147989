/*
 * Checks how the value kinds turn texts into variables and back. All tests but one feed their
 * texts through setText, which binds a fresh value to a local variable, calls Set, and returns the
 * variable, the error and the printed text. Rejected texts are checked for the stored value too,
 * because Set stores what parsing gave before it throws. Widths below 64 bits are checked on
 * ParseSigned itself.
 */
#include "varik/values.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vrn::varik {
namespace {

// What a fresh value of the kind leaves after Set: the variable, the error
// ("" when accepted) and the value printed back.
template <class T>
struct Outcome {
  T variable;
  std::string error;
  std::string printed;
};

// Kind is named by the caller and T follows from initial. Tests that expect a rejection pass an
// initial that differs from the fallback, so a 0 or false afterwards proves that Set wrote it.
template <class Kind, class T>
Outcome<T> setText(const std::string& text, T initial = T{}) {
  T variable = initial;
  // The borrowed handle does not own the variable; variable is declared first and so outlives
  // value.
  Kind value(Borrow(variable));
  std::string error;
  try {
    value.Set(text);
  } catch (const Error& e) {
    // The store happens before the throw, so variable already holds the fallback or the limit
    // here.
    error = e.what();
  }
  // String reads the bound variable, so printed shows what was stored and not the text given:
  // "0x1F90" comes back as "8080".
  return {variable, error, value.String()};
}

// The argument brings its own quotation marks, hence the raw strings in the tables.
std::string syntax(const std::string& quoted) { return "parsing " + quoted + ": invalid syntax"; }
std::string range(const std::string& quoted) { return "parsing " + quoted + ": value out of range"; }

// The prefix picks the base: "0x1F90" is 4096 + 3840 + 144 = 8080, and "010" is octal 8. "08" is a
// syntax error because the leading 0 asks for octal, which has no digit 8. A number too large for
// the type stores the limit on the side of its sign, while a malformed one stores 0.
TEST(IntValue, ParsesDecimalHexAndOctalWithinItsLimits) {
  // The table spells out 64-bit limits, so its cases hold only where long has 64 bits.
  constexpr long kMax = std::numeric_limits<long>::max();
  constexpr long kMin = std::numeric_limits<long>::min();
  struct Case {
    std::string text;
    long want;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"0", 0, ""},
           {"8080", 8080, ""},
           {"+42", 42, ""},
           {"-42", -42, ""},
           {"0x1F90", 8080, ""},
           {"0X1f90", 8080, ""},
           {"010", 8, ""},
           {"-010", -8, ""},
           {"-0x10", -16, ""},
           {"9223372036854775807", kMax, ""},
           {"-9223372036854775808", kMin, ""},
           {"0x7fffffffffffffff", kMax, ""},
           {"9223372036854775808", kMax, range(R"("9223372036854775808")")},
           {"-9223372036854775809", kMin, range(R"("-9223372036854775809")")},
           {"99999999999999999999999", kMax, range(R"("99999999999999999999999")")},
           {"-0x99999999999999999999", kMin, range(R"("-0x99999999999999999999")")},
           {"08", 0, syntax(R"("08")")},
           {"0x", 0, syntax(R"("0x")")},
           {"0b101", 0, syntax(R"("0b101")")},
           {"", 0, syntax(R"("")")},
           {"-", 0, syntax(R"("-")")},
           {"+-1", 0, syntax(R"("+-1")")},
           {"abc", 0, syntax(R"("abc")")},
           {" 1", 0, syntax(R"(" 1")")},
           {"1_000", 0, syntax(R"("1_000")")},
           {"1e3", 0, syntax(R"("1e3")")},
       }) {
    SCOPED_TRACE(c.text);
    // No case expects 7, so a Set that left the variable alone would fail every row.
    const auto got = setText<intValue>(c.text, 7L);
    EXPECT_EQ(got.variable, c.want);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.printed, std::to_string(c.want));
  }
}

// A sign is a syntax error here, so "-1" stores 0 and neither wraps round to the maximum nor
// counts as out of range. "0777" is octal: 448 + 56 + 7 = 511.
TEST(UintValue, TakesNoSignAndStopsAtItsLimit) {
  constexpr unsigned long kMax = std::numeric_limits<unsigned long>::max();
  struct Case {
    std::string text;
    unsigned long want;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"25", 25, ""},
           {"0777", 511, ""},
           {"0xffffffffffffffff", kMax, ""},
           {"18446744073709551615", kMax, ""},
           {"18446744073709551616", kMax, range(R"("18446744073709551616")")},
           {"+1", 0, syntax(R"("+1")")},
           {"-1", 0, syntax(R"("-1")")},
       }) {
    SCOPED_TRACE(c.text);
    const auto got = setText<uintValue>(c.text, 7UL);
    EXPECT_EQ(got.variable, c.want);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.printed, std::to_string(c.want));
  }
}

// The limit follows from the bits argument and not from the 64-bit result type: 2147483648 would
// fit the result, yet at 32 bits it is rejected and 2147483647 comes back. The negative side
// reaches one further, to -2147483648.
TEST(ParseSigned, NarrowWidthsHaveTheirOwnLimits) {
  struct Case {
    std::string text;
    int bits;
    std::int64_t want;
    bool rejected;
  };
  for (const auto& c : std::vector<Case>{
           {"2147483647", 32, 2147483647, false},
           {"2147483648", 32, 2147483647, true},
           {"-2147483648", 32, -2147483648LL, false},
           {"-2147483649", 32, -2147483648LL, true},
       }) {
    SCOPED_TRACE(c.text);
    const auto got = ParseSigned(c.text, c.bits);
    EXPECT_EQ(got.value, c.want);
    EXPECT_EQ(!got.error.empty(), c.rejected);
  }
}

TEST(BoolValue, KnowsTwelveTruthTextsAndNothingElse) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    SCOPED_TRACE(t);
    // The variable starts as the opposite of the expected result, here and in the loop below, so
    // the text must have changed it.
    const auto got = setText<boolValue>(t, false);
    EXPECT_TRUE(got.variable);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.printed, "true");
  }
  for (const char* t : {"0", "f", "F", "FALSE", "false", "False"}) {
    SCOPED_TRACE(t);
    const auto got = setText<boolValue>(t, true);
    EXPECT_FALSE(got.variable);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.printed, "false");
  }
  // Letter case counts ("TrUe" is rejected) and spaces are not trimmed. Starting from true shows
  // that a rejection overwrites the variable.
  for (const std::string t : {"yes", "", "TrUe", "on", " true"}) {
    SCOPED_TRACE(t);
    const auto got = setText<boolValue>(t, true);
    EXPECT_FALSE(got.variable) << "a rejected text leaves false";
    EXPECT_EQ(got.error, "parsing \"" + t + "\": invalid syntax");
  }
}

TEST(StringValue, TakesAnyTextAsItIs) {
  for (const std::string t : {"", " padded ", "a=b;c", "ünïcode"}) {
    // Starting from "before" shows that an empty text replaces the old content like any other.
    const auto got = setText<stringValue>(t, std::string("before"));
    EXPECT_EQ(got.variable, t);
    EXPECT_EQ(got.printed, t);
    EXPECT_EQ(got.error, "");
  }
}

// Results are compared as printed text, which tells -0 from 0 where comparing numbers would not.
// 123456 has decimal exponent 5 and prints plainly, 1000000 has 6 and prints as 1e+06. Underflow
// is accepted as 0, but overflow is rejected and leaves an infinity. The text "inf" is itself a
// syntax error.
TEST(Float64Value, ReadsDecimalNumbersAndPrintsTheShortestText) {
  struct Case {
    std::string text;
    std::string printed;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"1", "1", ""},
           {"-1.5", "-1.5", ""},
           {"+3", "3", ""},
           {".5", "0.5", ""},
           {"5.", "5", ""},
           {"0.1", "0.1", ""},
           {"123456", "123456", ""},
           {"1000000", "1e+06", ""},
           {"1.5e6", "1.5e+06", ""},
           {"123456789", "1.23456789e+08", ""},
           {"0.0001", "0.0001", ""},
           {"0.00001", "1e-05", ""},
           {"1E+100", "1e+100", ""},
           {"-0", "-0", ""},
           {"1e-400", "0", ""},
           {"1e400", "+Inf", range(R"("1e400")")},
           {"-1e400", "-Inf", range(R"("-1e400")")},
           {"abc", "0", syntax(R"("abc")")},
           {"1e", "0", syntax(R"("1e")")},
           {".", "0", syntax(R"(".")")},
           {"", "0", syntax(R"("")")},
           {"inf", "0", syntax(R"("inf")")},
           {"0x10", "0", syntax(R"("0x10")")},
       }) {
    SCOPED_TRACE(c.text);
    const auto got = setText<float64Value>(c.text, 7.0);
    EXPECT_EQ(got.printed, c.printed);
    EXPECT_EQ(got.error, c.error);
  }
}

// A Duration counts nanoseconds in 64 bits, so 2562047h47m16.854775807s is the longest, and the
// negative side reaches one nanosecond further. Beyond that the result is zero and not the limit,
// unlike for integers. Only zero may lack a unit: "0" is accepted, "1" is not. The micro sign
// U+00B5 is a known unit prefix, the Greek letter U+03BC is not.
TEST(DurationValue, ReadsUnitSequencesAndPrintsTheCanonicalText) {
  struct Case {
    std::string text;
    std::string printed;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"90m", "1h30m0s", ""},
           {"1h30m", "1h30m0s", ""},
           {"250ms", "250ms", ""},
           {"1.5s", "1.5s", ""},
           {".5s", "500ms", ""},
           {"1.5us", "1.5\u00b5s", ""},
           {"1.5\u00b5s", "1.5\u00b5s", ""},
           {"100ns", "100ns", ""},
           {"0", "0s", ""},
           {"-0", "0s", ""},
           {"+5s", "5s", ""},
           {"-1.5h", "-1h30m0s", ""},
           {"1h1m1.000000001s", "1h1m1.000000001s", ""},
           {"2562047h47m16.854775807s", "2562047h47m16.854775807s", ""},
           {"-2562047h47m16.854775808s", "-2562047h47m16.854775808s", ""},
           {"2562047h47m16.854775808s", "0s", R"(invalid duration "2562047h47m16.854775808s")"},
           {"9999999999999999999h", "0s", R"(invalid duration "9999999999999999999h")"},
           {"1", "0s", R"(missing unit in duration "1")"},
           {"1x", "0s", R"(unknown unit "x" in duration "1x")"},
           {"1\u03bcs", "0s", "unknown unit \"\u03bcs\" in duration \"1\u03bcs\""},
           {"", "0s", R"(invalid duration "")"},
           {"-", "0s", R"(invalid duration "-")"},
           {".s", "0s", R"(invalid duration ".s")"},
           {"s", "0s", R"(invalid duration "s")"},
       }) {
    SCOPED_TRACE(c.text);
    // Starts at seven nanoseconds, which no case expects, so "0s" after a rejection was written by
    // Set.
    const auto got = setText<durationValue>(c.text, Duration(7));
    EXPECT_EQ(got.printed, c.printed);
    EXPECT_EQ(got.error, c.error);
  }
}

}  // namespace
}  // namespace vrn::varik
