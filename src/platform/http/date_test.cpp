/*
 * Checks one instant against the written form and all three readable forms, then texts that must
 * be refused.
 */
#include "platform/http/date.h"

#include <gtest/gtest.h>

namespace vrn::platform::http {
namespace {

TEST(Date, WritesTheHeaderFormInUTCAndReadsAllThreeForms) {
  const auto t = timeutil::Time::FromCivil(2006, 1, 2, 16, 4, 5, 999, 3600);
  EXPECT_EQ(FormatDate(t), "Mon, 02 Jan 2006 15:04:05 GMT");
  // Going through Unix seconds gives a value that a header date can reproduce.
  const auto whole = timeutil::Time::FromUnix(t.Unix());
  for (const std::string s :
       {"Mon, 02 Jan 2006 15:04:05 GMT", "Monday, 02-Jan-06 15:04:05 GMT", "Mon Jan  2 15:04:05 2006"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(ParseDate(s), whole);
  }
  // Covers a missing zone, a day out of range, a foreign format and trailing text.
  for (const std::string s : {"", "Mon, 02 Jan 2006 15:04:05", "Mon, 32 Jan 2006 15:04:05 GMT", "2006-01-02T15:04:05Z",
                              "Mon, 02 Jan 2006 15:04:05 GMT trailing"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(ParseDate(s), std::nullopt);
  }
}

}  // namespace
}  // namespace vrn::platform::http
