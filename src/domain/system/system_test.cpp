/*
 * Checks the date picker's text in both directions and the period in which the global message is
 * active. Dates and the current time are fixed values passed in, so the results do not depend on
 * the clock. Each table row starts from fresh settings, and its text is traced to identify a
 * failure.
 */
#include "domain/system/system.h"

#include <gtest/gtest.h>

namespace vrn::domain::system {
namespace {

using platform::timeutil::Time;

TEST(SystemSettings, ExpirationDateForTheDatePickerIsInTheDatesOwnZone) {
  struct Case {
    Time date;
    const char* want;
  };
  // The default Time is the first day of year 1, which shows that the year is padded to four
  // digits.
  for (const auto& [date, want] : std::vector<Case>{
           {Time::FromCivil(2019, 3, 5, 12, 0, 0), "03/05/2019"},
           {Time::FromCivil(2018, 12, 31, 0, 0, 0), "12/31/2018"},
           // 23:30 on 31 December at -02:00 is already 1 January in UTC.
           {Time::FromCivil(2018, 12, 31, 23, 30, 0, 0, -2 * 3600), "12/31/2018"},
           {Time(), "01/01/0001"},
       }) {
    SystemSettings s;
    s.GlobalMessageExpirationDate = date;
    EXPECT_EQ(s.GetExpirationDateForDatePicker(), want);
  }
}

TEST(ParseDatePickerDate, ReadsWhatTheDatePickerWritesAsMidnightUTC) {
  struct Case {
    const char* text;
    std::optional<Time> want;
  };
  // Some rows fail on their shape, such as a missing zero, a trailing blank or a sign. Others have
  // the right shape but name a day that does not exist: 2023 has no 29 February, while 2024 does.
  for (const auto& [text, want] : std::vector<Case>{
           {"12/31/2018", Time::FromCivil(2018, 12, 31, 0, 0, 0)},
           {"02/29/2024", Time::FromCivil(2024, 2, 29, 0, 0, 0)},
           {"01/01/0001", Time()},
           {"02/30/2024", std::nullopt},
           {"02/29/2023", std::nullopt},
           {"13/01/2024", std::nullopt},
           {"00/10/2024", std::nullopt},
           {"01/00/2024", std::nullopt},
           {"2024-12-31", std::nullopt},
           {"1/05/2024", std::nullopt},
           {"01/5/2024", std::nullopt},
           {"01/05/24", std::nullopt},
           {"01/05/2024 ", std::nullopt},
           {"+1/05/2024", std::nullopt},
           {"", std::nullopt},
       }) {
    SCOPED_TRACE(text);
    const auto got = ParseDatePickerDate(text);
    EXPECT_EQ(got.has_value(), want.has_value());
    // A mismatch was already reported above without ending the test, so both values have to be
    // present before they are dereferenced.
    if (got && want) {
      EXPECT_EQ(*got, *want);
      EXPECT_EQ(got->Offset(), 0);
      SystemSettings s;
      s.GlobalMessageExpirationDate = *got;
      // Formatting the parsed date has to give back the same text, so the two functions agree on
      // the order of month and day.
      EXPECT_EQ(s.GetExpirationDateForDatePicker(), text);
    }
  }
}

TEST(SystemSettings, GlobalMessageIsActiveBetweenItsStartAndTheEndOfItsExpiryDay) {
  const Time now = Time::FromCivil(2030, 6, 15, 12, 0, 0);
  // The start is stored as decimal text in Unix seconds, so an hour is 3600.
  const std::string inAnHour = std::to_string(now.Unix() + 3600);
  const std::string anHourAgo = std::to_string(now.Unix() - 3600);
  struct Case {
    const char* what;
    bool display;
    std::string message, start;
    bool expires;
    Time expiry;
    bool active;
  };
  // The start is inclusive: a message starting exactly now is active. In the row whose expiry date
  // is not used, the date has passed but its switch is off, so it must not hide the message.
  for (const auto& c : std::vector<Case>{
           {"on, without start or end", true, "Down", "", false, {}, true},
           {"switched off", false, "Down", "", false, {}, false},
           {"an empty message", true, "", "", false, {}, false},
           {"started an hour ago", true, "Down", anHourAgo, false, {}, true},
           {"starting right now", true, "Down", std::to_string(now.Unix()), false, {}, true},
           {"starting in an hour", true, "Down", inAnHour, false, {}, false},
           {"a start that is no number", true, "Down", "tomorrow", false, {}, false},
           {"expiring today: shown to its end", true, "Down", "", true, Time::FromCivil(2030, 6, 15, 0, 0, 0), true},
           {"expired yesterday", true, "Down", "", true, Time::FromCivil(2030, 6, 14, 0, 0, 0), false},
           {"an expiry date that is not used", true, "Down", "", false, Time::FromCivil(2030, 6, 14, 0, 0, 0), true},
           {"started and not yet expired", true, "Down", anHourAgo, true, Time::FromCivil(2030, 7, 1, 0, 0, 0), true},
           {"not yet started, not yet expired", true, "Down", inAnHour, true, Time::FromCivil(2030, 7, 1, 0, 0, 0),
            false},
       }) {
    SCOPED_TRACE(c.what);
    SystemSettings s;
    s.IsDisplayGlobalMessage = c.display;
    s.GlobalMessage = c.message;
    s.GlobalMessageTimeStamp = c.start;
    s.IsGlobalMessageExpirationDate = c.expires;
    s.GlobalMessageExpirationDate = c.expiry;
    EXPECT_EQ(s.IsGlobalMessageActive(now), c.active);
  }
  // These two checks pin the end to the second: 23:59:59 on the expiry day is still active, and
  // the next midnight is not.
  SystemSettings lastDay;
  lastDay.IsDisplayGlobalMessage = true;
  lastDay.GlobalMessage = "Down";
  lastDay.IsGlobalMessageExpirationDate = true;
  lastDay.GlobalMessageExpirationDate = Time::FromCivil(2030, 6, 15, 0, 0, 0);
  EXPECT_TRUE(lastDay.IsGlobalMessageActive(Time::FromCivil(2030, 6, 15, 23, 59, 59)));
  EXPECT_FALSE(lastDay.IsGlobalMessageActive(Time::FromCivil(2030, 6, 16, 0, 0, 0)));
}

}  // namespace
}  // namespace vrn::domain::system
