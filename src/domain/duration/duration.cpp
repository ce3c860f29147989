/*
 * Does the checked arithmetic behind Duration and converts it to and from JSON. Building from
 * hours, minutes and seconds goes through span, which reports overflow as an empty optional; the
 * callers turn that into the refusal or, when reading JSON, into a failure of the node. The
 * calendar readings divide the nanosecond count by constant units and cannot overflow.
 */
#include "domain/duration/duration.h"
#include "domain/id/refusal.h"

#include <optional>

namespace vrn::domain::duration {
namespace {

// The builtin reports overflow instead of running into the undefined behaviour of a signed
// multiplication that does not fit.
std::optional<int64_t> checkedMul(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

std::optional<int64_t> checkedAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// h hours + m minutes + s seconds, or nothing when it does not fit.
std::optional<int64_t> span(int64_t h, int64_t m, int64_t s) {
  const auto hours = checkedMul(h, Hour.Nanoseconds());
  const auto minutes = checkedMul(m, Minute.Nanoseconds());
  const auto seconds = checkedMul(s, Second.Nanoseconds());
  if (!hours || !minutes || !seconds) return std::nullopt;
  // Each product and the sum of hours and minutes must fit by themselves, even if negative seconds
  // would bring the total back into range.
  const auto sum = checkedAdd(*hours, *minutes);
  if (!sum) return std::nullopt;
  return checkedAdd(*sum, *seconds);
}

// Splitting off the whole units keeps them exact where dividing one large count might round. 90
// minutes in hours give 1 + 0.5, and a negative span gets a negative rest.
double fraction(int64_t ns, int64_t unit) {
  return static_cast<double>(ns / unit) + static_cast<double>(ns % unit) / static_cast<double>(unit);
}

// The two forms a duration travels in; a missing member counts 0.
struct Members {
  int64_t Duration = 0;
  int32_t Hours = 0;
  int32_t Minutes = 0;
  int32_t Seconds = 0;
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Duration", s.Duration);
    v("hours", s.Hours);
    v("minutes", s.Minutes);
    v("seconds", s.Seconds);
  }
};

}  // namespace

double Duration::Hours() const { return fraction(ns_, Hour.Nanoseconds()); }
double Duration::Minutes() const { return fraction(ns_, Minute.Nanoseconds()); }
double Duration::Seconds() const { return fraction(ns_, Second.Nanoseconds()); }
double Duration::Days() const { return fraction(ns_, Day.Nanoseconds()); }
double Duration::Weeks() const { return fraction(ns_, Week.Nanoseconds()); }
double Duration::Months() const { return fraction(ns_, Month.Nanoseconds()); }
double Duration::Years() const { return fraction(ns_, Year.Nanoseconds()); }

Duration Duration::Add(Duration d) const {
  const auto sum = checkedAdd(ns_, d.ns_);
  // InvalidTestDuration does not return, so the optional is read only when it holds a value.
  if (!sum) InvalidTestDuration();
  return Duration(*sum);
}

Duration Duration::Sub(Duration d) const {
  int64_t r = 0;
  if (__builtin_sub_overflow(ns_, d.ns_, &r)) InvalidTestDuration();
  return Duration(r);
}

Duration::HHMMSS Duration::ConvertToHHMMSS() const {
  return {ns_ / Hour.Nanoseconds(), GetMinuteInHour(), GetSecondInMinute()};
}

int64_t Duration::GetHourInDay() const { return ns_ / Hour.Nanoseconds() % 24; }
int64_t Duration::GetMinuteInHour() const { return ns_ / Minute.Nanoseconds() % 60; }
int64_t Duration::GetSecondInMinute() const { return ns_ / Second.Nanoseconds() % 60; }
// Counted from the whole span, not from the day in the year: 400 days are 13 whole months, which
// gives 1.
int64_t Duration::GetMonthInYear() const { return ns_ / Month.Nanoseconds() % 12; }
int64_t Duration::GetDayInYear() const { return ns_ / Day.Nanoseconds() % 365; }
// This and the next two readings build on the day in the year: 400 days leave day 35, hence week
// 5, day 5 of the month and day 5 of the week.
int64_t Duration::GetWeekInYear() const { return GetDayInYear() / 7; }
int64_t Duration::GetDayInMonth() const { return GetDayInYear() % 30; }
int64_t Duration::GetDayInWeek() const { return GetDayInMonth() % 7; }

Duration NewDuration(int64_t hours, int64_t minutes, int64_t seconds) {
  const auto ns = span(hours, minutes, seconds);
  if (!ns) InvalidTestDuration();
  return Duration(*ns);
}

Duration GetDuration(int64_t hours, int64_t minutes) {
  // Checked before the parts are added, so 1 hour and -1 minute are refused although their sum is
  // positive.
  if (hours < 0 || minutes < 0) InvalidTestDuration();
  return NewDuration(hours, minutes, 0);
}

void InvalidTestDuration() {
  id::Refuse(400, "Invalid Test Duration", "The test duration is invalid", "Invalid test duration send by client.");
}

void WriteJSON(platform::jsonform::Writer& w, const Duration& d) {
  w.BeginObject();
  w.Field("Duration", d.Nanoseconds());
  w.EndObject();
}

void ReadJSON(const platform::jsonform::Node& n, Duration& d) {
  Members m;
  platform::jsonform::ReadValue(n, m);
  // Even 32-bit parts can overflow: 2147483647 hours are far more nanoseconds than 64 bits hold.
  const auto parts = span(m.Hours, m.Minutes, m.Seconds);
  const auto ns = parts ? checkedAdd(m.Duration, *parts) : std::nullopt;
  if (!ns) n.Fail("the duration does not fit 64-bit nanoseconds");
  // Assigned last, so a failed read leaves d as it was.
  d = Duration(*ns);
}

}  // namespace vrn::domain::duration
