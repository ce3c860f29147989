/*
 * Checks the stored form of times, the way back from it, and the lenient conversions of Value.
 */
#include "platform/mapper/value.h"

#include <gtest/gtest.h>

#include "platform/mapper/error.h"

namespace vrn::platform::mapper {
namespace {

using timeutil::Time;

TEST(TimeText, IsUTCWithWholeSecondsAndEmptyWhenUnset) {
  // 2019-03-05 11:30:15.7 at +01:00 is 10:30:15 UTC; the fraction is dropped.
  const Time t = Time::FromCivil(2019, 3, 5, 11, 30, 15, 700000000, 3600);
  EXPECT_EQ(TimeText(t), "2019-03-05 10:30:15");
  EXPECT_EQ(TimeText(Time()), "");
  EXPECT_EQ(Value(t).Text(), "2019-03-05 10:30:15");
}

TEST(TimeText, ReadsBackTheSameInstantInLocalTime) {
  const Time back = ParseTimeText("2019-03-05 10:30:15");
  EXPECT_EQ(back, Time::FromCivil(2019, 3, 5, 10, 30, 15));
  // Equality above concerns the instant; this checks separately that the result carries the local
  // offset valid at that instant, whatever zone the test runs in.
  EXPECT_EQ(back.Offset(), timeutil::LocalOffset(back.Unix()));
  EXPECT_TRUE(ParseTimeText("").IsZero());
  EXPECT_THROW(ParseTimeText("yesterday"), Error);
}

TEST(Value, ReadsLikeSQLite) {
  EXPECT_EQ(Value().Int(), 0);
  EXPECT_EQ(Value().Text(), "");
  EXPECT_EQ(Value(true).Int(), 1);
  EXPECT_EQ(Value("42").Int(), 42);
  EXPECT_EQ(Value(int64_t{7}).Text(), "7");
  // The leading digit is not enough: the whole text must be a number.
  EXPECT_THROW(Value("4x").Int(), Error);
}

}  // namespace
}  // namespace vrn::platform::mapper
