/*
 * Exercises decoding, segment encoding and path cleaning, and also the query parser from values.h,
 * which has to cope with broken escapes.
 */
#include "platform/http/escape.h"

#include <gtest/gtest.h>

#include "platform/http/values.h"

namespace vrn::platform::http {
namespace {

TEST(Escape, UnescapesAndRefusesBrokenEscapes) {
  // A plus stays a plus by default, and hex digits may be in lower case.
  EXPECT_EQ(Unescape("a%20b+c%2Fd%c3%a4"), "a b+c/d\xC3\xA4");
  // An escaped plus must survive as a plus even where a bare one means a blank.
  EXPECT_EQ(Unescape("a+b%2B", true), "a b+");
  for (const std::string bad : {"%", "%2", "%zz", "a%g0"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Unescape(bad), std::nullopt);
  }
}

TEST(Escape, SegmentsKeepNothingThatCouldLeaveThePath) {
  EXPECT_EQ(EscapeSegment("a b/c?d#e%f\\g\"h\xC3\xA4"), "a%20b%2Fc%3Fd%23e%25f%5Cg%22h%C3%A4");
  EXPECT_EQ(EscapeSegment("Az09-._~!$&'()*+,;=:@"), "Az09-._~!$&'()*+,;=:@");
}

TEST(Escape, CleanPathResolvesDotsAndRepeatedSlashes) {
  struct Case {
    std::string in, want;
  };
  // Includes climbing above the root, an empty path and a relative one, which all must come out
  // rooted.
  for (const auto& c : std::vector<Case>{
           {"//about", "/about"},
           {"/a/./b/../c", "/a/c"},
           {"/a/b/", "/a/b/"},
           {"/a/b/..", "/a"},
           {"/../..//x/", "/x/"},
           {"/.", "/"},
           {"", "/"},
           {"a/b", "/a/b"},
           {"/a//", "/a/"},
       }) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CleanPath(c.in), c.want);
  }
}

TEST(Values, ParseQueryKeepsOrderAndSkipsBrokenPairs) {
  // Only the broken pairs may disappear: "bad" has an invalid escape, and "d" is expected to be
  // missing because its pair contains a semicolon.
  const Values v = ParseQuery("a=1&b=x+y&a=2&&bad=%z&c&d=%3D;e=1");
  EXPECT_EQ(v.All("a"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(v.Get("b"), "x y");
  EXPECT_EQ(v.Get("c"), "");
  EXPECT_FALSE(v.Has("bad"));
  EXPECT_FALSE(v.Has("d"));
}

}  // namespace
}  // namespace vrn::platform::http
