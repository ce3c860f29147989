#pragma once
// A point in time that keeps the offset it was read or made in, with the text
// forms the system needs: RFC 3339 for JSON and "YYYY-MM-DD HH:MM:SS" in UTC
// for the database. The zero value is January 1 of year 1, 00:00:00 UTC, and
// stands for "not set".

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrn::platform::timeutil {

constexpr int64_t kNanosecond = 1;
constexpr int64_t kMicrosecond = 1000 * kNanosecond;
constexpr int64_t kMillisecond = 1000 * kMicrosecond;
constexpr int64_t kSecond = 1000 * kMillisecond;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;

class Time {
 public:
  Time() = default;

  // unixSeconds since 1970-01-01 UTC, nanos in [0, 1e9), offset east of UTC.
  static Time FromUnix(int64_t unixSeconds, int32_t nanos = 0, int32_t offsetSeconds = 0);
  // A calendar date and clock time in the given offset; out-of-range fields
  // carry over as in a normalising calendar.
  static Time FromCivil(int year, int month, int day, int hour, int minute, int second,
                        int32_t nanos = 0, int32_t offsetSeconds = 0);
  static Time Now();                 // in the local offset
  static Time NowRoundedToSecond();  // the nearest whole second, halves up

  bool IsZero() const { return sec_ == kZeroUnix && nsec_ == 0; }
  int64_t Unix() const { return sec_; }
  int32_t Nanosecond() const { return nsec_; }
  int32_t Offset() const { return offset_; }

  Time UTC() const { return In(0); }
  Time Local() const;  // the same instant in the local offset of that instant
  Time In(int32_t offsetSeconds) const;
  Time Add(int64_t nanoseconds) const;
  int64_t Sub(const Time& earlier) const;  // nanoseconds, saturating
  Time RoundToSecond() const;              // halves up

  // Calendar readings in the time's own offset.
  int Year() const;
  int Month() const;  // 1..12
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  int YearDay() const;  // 1..366
  int Weekday() const;  // 0 = Sunday

  // RFC 3339 with the fraction written only when not zero and without
  // trailing zeros, and "Z" for offset 0: "2026-12-16T08:00:00+01:00".
  std::string RFC3339() const;
  // Accepts RFC 3339 with or without a fraction; keeps the offset.
  static std::optional<Time> ParseRFC3339(std::string_view s);

  // "2026-12-16 07:00:00": the instant in UTC with whole seconds.
  std::string DateTimeUTC() const;
  // The same written into out, for the years 0 to 9999 that it fits; false,
  // with nothing written, for the others.
  bool WriteDateTimeUTC(char (&out)[19]) const;
  // Reads that form (also with a "T" in place of the blank, a fraction or an
  // offset) and gives the instant in the local offset; the empty text is the zero time.
  static std::optional<Time> ParseDateTime(std::string_view s);

  // Same instant, whatever the offsets.
  friend bool operator==(const Time& a, const Time& b) { return a.sec_ == b.sec_ && a.nsec_ == b.nsec_; }
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
    if (auto c = a.sec_ <=> b.sec_; c != 0) return c;
    return a.nsec_ <=> b.nsec_;
  }

 private:
  static constexpr int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z
  struct Civil;
  Civil civil() const;

  int64_t sec_ = kZeroUnix;
  int32_t nsec_ = 0;
  int32_t offset_ = 0;
};

// The offset east of UTC, in seconds, of the local time zone at that instant.
int32_t LocalOffset(int64_t unixSeconds);

}  // namespace vrn::platform::timeutil
