/*
 * Checks Duration at the edges of its 64-bit range, its calendar readings for positive and
 * negative spans, and both JSON forms. Refusals are caught with id::RefusalOf and compared with
 * one expected value, while failed reads are matched by part of their message. Most tests run
 * through a table and label each row with SCOPED_TRACE, so a failure names its input.
 */
#include "domain/duration/duration.h"
#include "domain/id/refusal_testing.h"
#include "platform/jsonform/jsonform_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace vrn::domain::duration {
namespace {

namespace jsonform = platform::jsonform;

// Repeats all the texts of the refusal, so a change of wording in InvalidTestDuration has to be
// made here too.
const id::Refusal kInvalid{400, "Invalid Test Duration", "The test duration is invalid",
                           "Invalid test duration send by client."};

TEST(GetDuration, FromHoursAndMinutesWithCarry) {
  struct Case { int64_t hours, minutes; std::optional<Duration> want; };
  // The division truncates to 2562047 whole hours. About 47 minutes of room remain above them,
  // which is why 60 more minutes must be refused.
  constexpr int64_t kMaxHours = std::numeric_limits<int64_t>::max() / platform::timeutil::kHour;
  for (const auto& [hours, minutes, want] : std::vector<Case>{
           {0, 0, Duration(0)},
           {1, 75, NewDuration(2, 15, 0)},
           {0, 90, NewDuration(1, 30, 0)},
           {0, -1, std::nullopt},
           {-1, 0, std::nullopt},
           {kMaxHours, 0, Duration(kMaxHours * platform::timeutil::kHour)},
           {kMaxHours + 1, 0, std::nullopt},  // would wrap around
           {kMaxHours, 60, std::nullopt},
           {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), std::nullopt},
       }) {
    SCOPED_TRACE(testing::Message() << hours << "h " << minutes << "min");
    // Stays empty when GetDuration throws, so a row without a wanted duration checks both that
    // nothing came back and that the refusal was the right one.
    std::optional<Duration> got;
    const auto refusal = id::RefusalOf([&] { got = GetDuration(hours, minutes); });
    EXPECT_EQ(got, want);
    EXPECT_EQ(refusal, want ? std::nullopt : std::optional(kInvalid));
  }
  // NewDuration accepts mixed signs, unlike GetDuration: 60 - 30 minutes and 5 seconds.
  EXPECT_EQ(NewDuration(1, -30, 5).Nanoseconds(), 30 * platform::timeutil::kMinute + 5 * platform::timeutil::kSecond);
}

TEST(Duration, ArithmeticRefusesOverflow) {
  const Duration max(std::numeric_limits<int64_t>::max());
  const Duration min(std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Hour.Add(Minute), NewDuration(1, 1, 0));
  EXPECT_EQ(Hour.Sub(Day), NewDuration(-23, 0, 0));
  EXPECT_EQ(id::RefusalOf([&] { (void)max.Add(Duration(1)); }), kInvalid);
  EXPECT_EQ(id::RefusalOf([&] { (void)min.Sub(Duration(1)); }), kInvalid);
  // The two extremes add up to -1, which fits, so large operands alone are no reason to refuse.
  EXPECT_FALSE(id::RefusalOf([&] { (void)max.Add(min); }));
}

TEST(Duration, CalendarReadings) {
  struct Case { Duration d; std::vector<int64_t> want; };  // hour, minute, second in their unit; day in year, month, week; week in year; month in year
  // 36 days are one 30-day month and 6 days, and five whole weeks. In the third row 61 minutes and
  // 61 seconds carry to 1 hour, 2 minutes and 1 second. For -37 days the remainder by 30 is -7,
  // whose remainder by 7 is 0.
  for (const auto& [d, want] : std::vector<Case>{
           {NewDuration(0, 90, 0), {1, 30, 0, 0, 0, 0, 0, 0}},
           {NewDuration(36 * 24, 0, 0), {0, 0, 0, 36, 6, 6, 5, 1}},
           {NewDuration(400 * 24, 61, 61), {1, 2, 1, 35, 5, 5, 5, 1}},
           {NewDuration(-1, -1, -1), {-1, -1, -1, 0, 0, 0, 0, 0}},
           {NewDuration(-37 * 24, 0, 0), {0, 0, 0, -37, -7, 0, -5, -1}},
       }) {
    SCOPED_TRACE(d.Nanoseconds());
    EXPECT_EQ((std::vector<int64_t>{d.GetHourInDay(), d.GetMinuteInHour(), d.GetSecondInMinute(), d.GetDayInYear(),
                                    d.GetDayInMonth(), d.GetDayInWeek(), d.GetWeekInYear(), d.GetMonthInYear()}),
              want);
  }
  EXPECT_EQ(NewDuration(0, 90, 0).ConvertToHHMMSS(), (Duration::HHMMSS{1, 30, 0}));
  // The hours are not reduced by days, so 50 stays 50, where GetHourInDay would give 2.
  EXPECT_EQ(NewDuration(50, 1, 2).ConvertToHHMMSS(), (Duration::HHMMSS{50, 1, 2}));
  EXPECT_EQ(NewDuration(-1, -30, 0).ConvertToHHMMSS(), (Duration::HHMMSS{-1, -30, 0}));
  EXPECT_DOUBLE_EQ(NewDuration(0, 90, 0).Hours(), 1.5);
  EXPECT_DOUBLE_EQ(NewDuration(36, 0, 0).Days(), 1.5);
  EXPECT_DOUBLE_EQ(Duration(-Week.Nanoseconds() / 2).Weeks(), -0.5);
  // 395 days are 13 months of 30 days and 5 days over, and 5 / 30 is the fraction.
  EXPECT_DOUBLE_EQ(Duration(Year.Nanoseconds() + Month.Nanoseconds()).Months(), 13.1666666666666666);
  EXPECT_DOUBLE_EQ(Duration(3 * Year.Nanoseconds() / 2).Years(), 1.5);
}

TEST(DurationJSON, WrittenAsNanosecondsAndReadInBothForms) {
  const Duration ninety = NewDuration(1, 30, 0);
  EXPECT_EQ(jsonform::Write(ninety), R"({"Duration":5400000000000})");
  struct Case { std::string doc; Duration want; };
  // Parts may exceed their usual range and carry, as 29 minutes and 60 seconds do. Unknown members
  // are ignored, and null reads as zero like an empty object.
  for (const auto& [doc, want] : std::vector<Case>{
           {R"({"Duration":5400000000000})", ninety},
           {R"({"hours":1,"minutes":30})", ninety},
           {R"({"hours":1,"minutes":29,"seconds":60})", ninety},
           {R"({"Duration":5,"other":"x"})", Duration(5)},
           {R"({"Duration":-9223372036854775808})", Duration(std::numeric_limits<int64_t>::min())},
           {R"({"Duration":3600000000000,"minutes":30})", ninety},
           {R"({})", Duration(0)},
           {R"(null)", Duration(0)},
       }) {
    SCOPED_TRACE(doc);
    EXPECT_EQ(jsonform::Read<Duration>(doc), want);
  }
  // The first value is one above the 32-bit maximum and fails as a member, whereas the fourth has
  // members that are each valid and fails only when they are converted and added.
  for (const auto& [doc, want] : std::vector<std::pair<std::string, std::string>>{
           {R"({"hours":2147483648})", "expected an integer from -2147483648 to 2147483647"},
           {R"({"minutes":"30"})", "expected an integer"},
           {R"({"Duration":1.5})", "expected an integer"},
           {R"({"hours":2147483647,"Duration":9223372036854775807})", "does not fit 64-bit nanoseconds"},
           {R"("1h")", "expected an object"},
       }) {
    SCOPED_TRACE(doc);
    EXPECT_THAT(jsonform::ReadFailure<Duration>(doc), testing::HasSubstr(want));
  }
}

}  // namespace
}  // namespace vrn::domain::duration
