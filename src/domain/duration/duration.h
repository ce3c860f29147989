#pragma once
// A signed span of time in nanoseconds (64 bits): estimated durations of
// test cases and the time needed in executions, with calendar readings of
// 24-hour days, 7-day weeks, 30-day months and 365-day years.
//
// Arithmetic is checked: a span that does not fit 64 bits is refused with
// the "Invalid Test Duration" answer instead of wrapping around.

#include "platform/jsonform/jsonform.h"
#include "platform/timeutil/time.h"

#include <compare>
#include <cstdint>

namespace vrn::domain::duration {

class Duration {
 public:
  constexpr Duration() = default;
  constexpr explicit Duration(int64_t nanoseconds) : ns_(nanoseconds) {}

  constexpr int64_t Nanoseconds() const { return ns_; }
  // Fractional readings: the whole units plus the rest divided by the unit.
  double Hours() const;
  double Minutes() const;
  double Seconds() const;
  double Days() const;
  double Weeks() const;
  double Months() const;
  double Years() const;

  Duration Add(Duration d) const;
  Duration Sub(Duration d) const;

  // Whole units truncate toward zero and "mod" keeps the sign of the span,
  // so a negative span has negative parts.
  struct HHMMSS {
    int64_t Hours;  // not reduced
    int64_t Minutes;
    int64_t Seconds;
    bool operator==(const HHMMSS&) const = default;
  };
  HHMMSS ConvertToHHMMSS() const;
  int64_t GetHourInDay() const;       // whole hours mod 24
  int64_t GetMinuteInHour() const;    // whole minutes mod 60
  int64_t GetSecondInMinute() const;  // whole seconds mod 60
  int64_t GetMonthInYear() const;     // whole months mod 12
  int64_t GetDayInYear() const;       // whole days mod 365
  int64_t GetWeekInYear() const;      // (whole days mod 365) / 7
  int64_t GetDayInMonth() const;      // whole days mod 365 mod 30
  int64_t GetDayInWeek() const;       // the day in the week of that 30-day month

  friend bool operator==(Duration, Duration) = default;
  friend std::strong_ordering operator<=>(Duration, Duration) = default;

 private:
  int64_t ns_ = 0;
};

inline constexpr Duration Hour{platform::timeutil::kHour};
inline constexpr Duration Minute{platform::timeutil::kMinute};
inline constexpr Duration Second{platform::timeutil::kSecond};
inline constexpr Duration Day{24 * platform::timeutil::kHour};
inline constexpr Duration Week{7 * Day.Nanoseconds()};
inline constexpr Duration Month{30 * Day.Nanoseconds()};
inline constexpr Duration Year{365 * Day.Nanoseconds()};

// hours h + minutes min + seconds s, any sign.
Duration NewDuration(int64_t hours, int64_t minutes, int64_t seconds);

// The estimated duration from a form's hours and minutes; negative values
// are refused.
Duration GetDuration(int64_t hours, int64_t minutes);

// Throws the "Invalid Test Duration" refusal.
[[noreturn]] void InvalidTestDuration();

// Written as {"Duration": nanoseconds}. Read from that form, from the form of
// the editing pages {"hours", "minutes", "seconds"} (32-bit integers, each
// optional), or from both, the parts adding up; a span beyond 64 bits fails.
void WriteJSON(platform::jsonform::Writer& w, const Duration& d);
void ReadJSON(const platform::jsonform::Node& n, Duration& d);

}  // namespace vrn::domain::duration
