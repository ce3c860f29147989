/*
 * Checks the time type through its public calls: text forms and their parsers, rounding, calendar
 * readings, differences and local offsets. Expected values are literals, except in the long walk
 * over the calendar, which keeps its own date by counting days. Equality of times ignores the
 * offset, so tests that care about the offset compare it separately. Two tests load other zones
 * through TZ and tzset, which act on the whole process, and unset TZ at the end.
 */
#include "platform/timeutil/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace vrn::platform::timeutil {
namespace {

TEST(Time, ZeroValueIsYearOneAndNotSet) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.RFC3339(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(zero.DateTimeUTC(), "0001-01-01 00:00:00");
  EXPECT_FALSE(Time::FromUnix(0).IsZero());
}

TEST(Time, RFC3339KeepsTheOffsetAndTrimsTheFraction) {
  struct Case { Time t; std::string want; };
  // The third case has the offset -19800: the sign is written once and the digits come from the
  // absolute value, 19800 / 3600 = 5 and 19800 % 3600 / 60 = 30, so "-05:30".
  for (const auto& [t, want] : std::vector<Case>{
           {Time::FromCivil(2026, 12, 16, 8, 0, 0, 0, 3600), "2026-12-16T08:00:00+01:00"},
           {Time::FromCivil(2026, 12, 16, 8, 0, 0, 0, 0), "2026-12-16T08:00:00Z"},
           {Time::FromCivil(2026, 12, 16, 8, 0, 0, 500000000, -5 * 3600 - 1800), "2026-12-16T08:00:00.5-05:30"},
           {Time::FromCivil(1969, 12, 31, 23, 59, 59, 123456789), "1969-12-31T23:59:59.123456789Z"},
           {Time::FromCivil(2024, 2, 29, 0, 0, 0), "2024-02-29T00:00:00Z"},
       }) {
    EXPECT_EQ(t.RFC3339(), want);
    const auto back = Time::ParseRFC3339(want);
    ASSERT_TRUE(back) << want;
    EXPECT_EQ(*back, t);
    EXPECT_EQ(back->Offset(), t.Offset());
  }
}

// The texts fail at different steps: too short, a blank where only "T" is accepted, month 13, no
// offset at the end, an offset without its colon, and a point with no digit after it.
TEST(Time, ParseRFC3339RefusesMalformedTexts) {
  for (const char* bad : {"", "2026-12-16", "2026-12-16 08:00:00Z", "2026-13-01T00:00:00Z",
                          "2026-12-16T08:00:00", "2026-12-16T08:00:00+0100", "2026-12-16T08:00:00.Z"}) {
    EXPECT_FALSE(Time::ParseRFC3339(bad)) << bad;
  }
}

TEST(Time, RoundsToTheNearestSecondHalvesUp) {
  const Time base = Time::FromCivil(2026, 12, 16, 10, 0, 0);
  EXPECT_EQ(base.Add(600 * kMillisecond).RoundToSecond(), base.Add(kSecond));
  EXPECT_EQ(base.Add(500 * kMillisecond).RoundToSecond(), base.Add(kSecond));
  EXPECT_EQ(base.Add(499 * kMillisecond).RoundToSecond(), base);
  EXPECT_EQ(Time::NowRoundedToSecond().Nanosecond(), 0);
}

TEST(Time, DatabaseFormIsUTCAndReadsBackLocal) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const Time t = Time::FromCivil(2026, 12, 16, 9, 30, 15, 0, 3600);
  EXPECT_EQ(t.DateTimeUTC(), "2026-12-16 08:30:15");
  // Without an offset the text is read as UTC; the result then takes Berlin's winter offset.
  const auto back = Time::ParseDateTime("2026-12-16 08:30:15");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, t);
  EXPECT_EQ(back->Offset(), 3600);
  EXPECT_TRUE(Time::ParseDateTime("")->IsZero());
  EXPECT_FALSE(Time::ParseDateTime("yesterday"));
  unsetenv("TZ");
  tzset();
}

// The local offset of each second, also on the days the zone changes it and
// after another zone is loaded (offsets are remembered by the day).
TEST(Time, LocalOffsetsAcrossChangesAndZones) {
  auto at = [](int month, int day, int hour, int minute, int second) {
    return Time::FromCivil(2026, month, day, hour, minute, second).Unix();  // UTC
  };
  struct Case {
    const char* zone;
    int64_t unix;
    int32_t want;
  };
  // The order of the rows matters. 1 December is asked for New York, UTC and Berlin in turn, so an
  // offset kept from the zone before would show up as a wrong answer.
  for (const auto& [zone, unix, want] : std::vector<Case>{
           {"Europe/Berlin", at(3, 28, 12, 0, 0), 3600},
           {"Europe/Berlin", at(3, 29, 0, 59, 59), 3600},  // CET until 01:00 UTC
           {"Europe/Berlin", at(3, 29, 1, 0, 0), 7200},    // then CEST, the same day
           {"Europe/Berlin", at(3, 29, 0, 0, 0), 3600},    // the day is read second by second
           {"Europe/Berlin", at(3, 30, 12, 0, 0), 7200},
           {"Europe/Berlin", at(10, 25, 0, 59, 59), 7200},
           {"Europe/Berlin", at(10, 25, 1, 0, 0), 3600},
           {"America/New_York", at(3, 30, 12, 0, 0), -4 * 3600},  // a day remembered for Berlin
           {"America/New_York", at(12, 1, 12, 0, 0), -5 * 3600},
           {"UTC", at(12, 1, 12, 0, 0), 0},
           {"Europe/Berlin", at(12, 1, 12, 0, 0), 3600},
       }) {
    SCOPED_TRACE(std::string(zone) + " " + std::to_string(unix));
    setenv("TZ", zone, 1);
    tzset();
    // On 29 March and 25 October the day's first and last second differ in offset, so nothing is
    // stored and both calls work it out anew.
    EXPECT_EQ(LocalOffset(unix), want);
    EXPECT_EQ(LocalOffset(unix), want);  // as remembered
  }
  unsetenv("TZ");
  tzset();
}

// January to November of 2026 have 334 days, so 16 December is day 350. Month 13 carries into
// January of the next year.
TEST(Time, CalendarReadings) {
  const Time t = Time::FromCivil(2026, 12, 16, 23, 45, 6, 0, 3600);
  EXPECT_EQ(t.Year(), 2026);
  EXPECT_EQ(t.Month(), 12);
  EXPECT_EQ(t.Day(), 16);
  EXPECT_EQ(t.Hour(), 23);
  EXPECT_EQ(t.YearDay(), 350);
  EXPECT_EQ(t.Weekday(), 3);  // a Wednesday
  EXPECT_EQ(t.UTC().Hour(), 22);
  EXPECT_EQ(Time::FromCivil(2026, 13, 1, 0, 0, 0), Time::FromCivil(2027, 1, 1, 0, 0, 0));
}

// The date and time of days from 0000 to 9999, against a calendar kept by
// counting days (each day at another time of day): every day of the first
// 400-year cycle, of 1900 to 2100 and of the last 400 years, and every 16th
// day between; outside those years the text is still the full one.
TEST(Time, DateTimeUTCOfDaysOfFourDigitYears) {
  auto isLeap = [](int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
  auto two = [](std::string& s, std::size_t at, int n) {
    s[at] = static_cast<char>('0' + n / 10);
    s[at + 1] = static_cast<char>('0' + n % 10);
  };
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int y = 0, m = 1, d = 1;
  std::string want = "0000-01-01 00:00:00";
  char got[19];
  // Day -719528 is 0000-01-01, since 719528 * 86400 is the 62167219200 seconds from there to 1970.
  for (int64_t unixDay = -719528; y <= 9999; ++unixDay) {
    if (y <= 400 || (y >= 1900 && y <= 2100) || y >= 9600 || unixDay % 16 == 0) {
      // The remainder is negative before 1970, so a day's worth is added: day -1 gives -7919, then
      // 78481, which is 21:48:01.
      const int secondOfDay = static_cast<int>((unixDay * 7919 % 86400 + 86400) % 86400);
      two(want, 0, y / 100);
      two(want, 2, y % 100);
      two(want, 5, m);
      two(want, 8, d);
      two(want, 11, secondOfDay / 3600);
      two(want, 14, secondOfDay % 3600 / 60);
      two(want, 17, secondOfDay % 60);
      const auto offset = static_cast<int32_t>(3600 * (unixDay % 24 - 12));  // read in any zone
      const Time t = Time::FromUnix(unixDay * 86400 + secondOfDay, 0, offset);
      // ASSERT ends the test at the first wrong day instead of reporting a failure for every later
      // one.
      ASSERT_TRUE(t.WriteDateTimeUTC(got)) << want;
      ASSERT_EQ(std::string(got, sizeof got), want);
    }
    // This runs for skipped days too, or the expected date would fall behind unixDay.
    if (++d > kDays[m - 1] + (m == 2 && isLeap(y))) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  // These are the first second after the range and the last one before it. DateTimeUTC still
  // writes year 10000, whose text needs 20 characters.
  EXPECT_FALSE(Time::FromCivil(10000, 1, 1, 0, 0, 0).WriteDateTimeUTC(got));
  EXPECT_FALSE(Time::FromCivil(-1, 12, 31, 23, 59, 59).WriteDateTimeUTC(got));
  EXPECT_EQ(Time::FromCivil(10000, 1, 1, 0, 0, 0).DateTimeUTC(), "10000-01-01 00:00:00");
  EXPECT_EQ(Time::FromCivil(9999, 12, 31, 23, 59, 59).DateTimeUTC(), "9999-12-31 23:59:59");
}

TEST(Time, SubtractsInNanoseconds) {
  const Time a = Time::FromCivil(2026, 1, 1, 0, 0, 0);
  EXPECT_EQ(a.Add(90 * kMinute).Sub(a), 90 * kMinute);
  // The difference is -63902822400 seconds, while 64-bit nanoseconds reach only about 9.2 billion
  // seconds either way, so Sub returns the lowest value.
  EXPECT_EQ(Time().Sub(a), std::numeric_limits<int64_t>::min());  // two millennia do not fit
}

}  // namespace
}  // namespace vrn::platform::timeutil
