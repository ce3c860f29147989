#include "platform/timeutil/time.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>

namespace vrn::platform::timeutil {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Reads "YYYY-MM-DD?HH:MM:SS[.fff]" starting at 0; returns the position after it.
std::optional<std::size_t> readDateTime(std::string_view s, bool allowBlank, int& y, int& mo, int& d, int& h,
                                        int& mi, int& se, int32_t& ns) {
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  if (!(s[10] == 'T' || s[10] == 't' || (allowBlank && s[10] == ' '))) return std::nullopt;
  if (!digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::size_t pos = 19;
  ns = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int n = 0;
    int64_t frac = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (n < 9) frac = frac * 10 + (s[pos] - '0'), ++n;
      ++pos;
    }
    if (n == 0) return std::nullopt;
    for (int i = n; i < 9; ++i) frac *= 10;
    ns = static_cast<int32_t>(frac);
  }
  return pos;
}

// Reads "Z" or "+hh:mm"/"-hh:mm" at pos, which must end the text.
std::optional<int32_t> readOffset(std::string_view s, std::size_t pos) {
  if (pos + 1 == s.size() && (s[pos] == 'Z' || s[pos] == 'z')) return 0;
  int h = 0, m = 0;
  if (pos + 6 != s.size() || (s[pos] != '+' && s[pos] != '-') || !digits(s, pos + 1, 2, h) || s[pos + 3] != ':' ||
      !digits(s, pos + 4, 2, m) || h > 23 || m > 59)
    return std::nullopt;
  const int32_t off = h * 3600 + m * 60;
  return s[pos] == '-' ? -off : off;
}

}  // namespace

struct Time::Civil {
  int year, month, day, hour, minute, second;
  int64_t days;  // since 1970-01-01 in the time's offset
};

Time::Civil Time::civil() const {
  const int64_t local = sec_ + offset_;
  const int64_t days = floorDiv(local, 86400);
  const int64_t rest = local - days * 86400;
  Civil c{};
  civilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest % 3600 / 60);
  c.second = static_cast<int>(rest % 60);
  c.days = days;
  return c;
}

namespace {

int32_t zoneOffset(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

// The zone that tzset last loaded, as it names itself: its abbreviations
// (kept by the C library for good, so their addresses name them) and its
// standard offset.
struct zoneKey {
  const char* standard = nullptr;
  const char* summer = nullptr;
  long west = 0;
  int daylight = 0;
  bool operator==(const zoneKey&) const = default;
};

zoneKey currentZone() { return {tzname[0], tzname[1], timezone, daylight}; }

}  // namespace

// Stored times are read by the thousand, and localtime_r takes a lock and
// walks the zone's rules each time. Offsets change a few times a year, so
// the offset of a whole UTC day is remembered (per thread, for a few hundred
// days) when the day's first and last second have the same one; a day with a
// change is read second by second. Setting TZ and calling tzset loads
// another zone, which the memory sees by the zone's names and standard
// offset, and forgets the days it knew.
int32_t LocalOffset(int64_t unixSeconds) {
  struct dayOffset {
    int64_t day = std::numeric_limits<int64_t>::min();
    int32_t offset = 0;
  };
  struct memory {
    zoneKey zone;
    std::array<dayOffset, 256> days;
  };
  thread_local memory memo;
  const int64_t day = floorDiv(unixSeconds, 86400);
  dayOffset& known = memo.days[static_cast<uint64_t>(day) % memo.days.size()];
  if (known.day == day && memo.zone == currentZone()) return known.offset;
  const int32_t first = zoneOffset(day * 86400);
  const int32_t last = zoneOffset(day * 86400 + 86399);
  if (const zoneKey zone = currentZone(); !(memo.zone == zone)) {
    memo.days.fill({});
    memo.zone = zone;
  }
  if (last != first) return zoneOffset(unixSeconds);
  known = {day, first};
  return first;
}

Time Time::FromUnix(int64_t unixSeconds, int32_t nanos, int32_t offsetSeconds) {
  Time t;
  t.sec_ = unixSeconds + floorDiv(nanos, kSecond);
  t.nsec_ = static_cast<int32_t>(nanos - floorDiv(nanos, kSecond) * kSecond);
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::FromCivil(int year, int month, int day, int hour, int minute, int second, int32_t nanos,
                     int32_t offsetSeconds) {
  int64_t y = year, m = month - 1;
  y += floorDiv(m, 12);
  m -= floorDiv(m, 12) * 12;
  const int64_t days = daysFromCivil(y, m + 1, 1) + (day - 1);
  const int64_t local = days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  return FromUnix(local - offsetSeconds, nanos, offsetSeconds);
}

Time Time::Now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  const int64_t sec = floorDiv(ns, kSecond);
  return FromUnix(sec, static_cast<int32_t>(ns - sec * kSecond), LocalOffset(sec));
}

Time Time::NowRoundedToSecond() { return Now().RoundToSecond(); }

Time Time::RoundToSecond() const {
  if (IsZero()) return *this;
  Time t = *this;
  if (t.nsec_ >= kSecond / 2) ++t.sec_;
  t.nsec_ = 0;
  return t;
}

Time Time::Local() const {
  Time t = *this;
  t.offset_ = LocalOffset(sec_);
  return t;
}

Time Time::In(int32_t offsetSeconds) const {
  Time t = *this;
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::Add(int64_t nanoseconds) const {
  const int64_t carry = floorDiv(nanoseconds, kSecond);
  return FromUnix(sec_ + carry, static_cast<int32_t>(nsec_ + (nanoseconds - carry * kSecond)), offset_);
}

int64_t Time::Sub(const Time& earlier) const {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Whole seconds alone may overflow; check before multiplying.
  const int64_t secs = sec_ - earlier.sec_;  // fits: both lie within a few millennia of 1970
  const int64_t nanos = nsec_ - earlier.nsec_;
  if (secs > kMax / kSecond - 1) return kMax;
  if (secs < kMin / kSecond + 1) return kMin;
  return secs * kSecond + nanos;
}

int Time::Year() const { return civil().year; }
int Time::Month() const { return civil().month; }
int Time::Day() const { return civil().day; }
int Time::Hour() const { return civil().hour; }
int Time::Minute() const { return civil().minute; }
int Time::Second() const { return civil().second; }
int Time::YearDay() const {
  const Civil c = civil();
  return static_cast<int>(c.days - daysFromCivil(c.year, 1, 1)) + 1;
}
int Time::Weekday() const {
  const int64_t d = civil().days;  // 1970-01-01 was a Thursday
  return static_cast<int>(((d % 7) + 7 + 4) % 7);
}

std::string Time::RFC3339() const {
  const Civil c = civil();
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.year, c.month, c.day, c.hour,
                                c.minute, c.second);
  if (nsec_ != 0) {
    std::string frac = fmt::format("{:09d}", nsec_);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.' + frac;
  }
  if (offset_ == 0) {
    out += 'Z';
  } else {
    const int32_t a = offset_ < 0 ? -offset_ : offset_;
    out += fmt::format("{}{:02d}:{:02d}", offset_ < 0 ? '-' : '+', a / 3600, a % 3600 / 60);
  }
  return out;
}

std::optional<Time> Time::ParseRFC3339(std::string_view s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  int32_t ns = 0;
  const auto pos = readDateTime(s, false, y, mo, d, h, mi, se, ns);
  if (!pos) return std::nullopt;
  const auto off = readOffset(s, *pos);
  if (!off) return std::nullopt;
  return FromCivil(y, mo, d, h, mi, se, ns, *off);
}

namespace {

// The seconds from 0000-01-01 00:00:00 UTC to the Unix epoch, and those of
// the years 0000 to 9999.
constexpr int64_t kYearZero = 62167219200;
constexpr int64_t kYearsTo10000 = 315569520000;

// The civil date of a day counted from 0000-03-01 (day 0), for the days of
// the years 0000 to 9999: the calendar as affine functions of 32-bit
// numbers, with the year starting in March so that the leap day comes last.
void civilFromMarchDays(uint32_t n, int& year, int& month, int& day) {
  const uint32_t n1 = 4 * n + 3;
  const uint32_t century = n1 / 146097;
  const uint32_t ofCentury = n1 % 146097 / 4;
  const uint64_t p2 = uint64_t{2939745} * (4 * ofCentury + 3);
  const auto yearOfCentury = static_cast<uint32_t>(p2 >> 32);
  const uint32_t dayOfYear = static_cast<uint32_t>(p2) / 2939745 / 4;
  const uint32_t n3 = 2141 * dayOfYear + 197913;
  const bool january = dayOfYear >= 306;  // January or February: of the next year
  year = static_cast<int>(100 * century + yearOfCentury + january);
  month = static_cast<int>(january ? (n3 >> 16) - 12 : n3 >> 16);
  day = static_cast<int>((n3 & 65535) / 2141 + 1);
}

}  // namespace

bool Time::WriteDateTimeUTC(char (&out)[19]) const {
  // Pages write many of these: 32-bit arithmetic, and two digits at a time from a table.
  const int64_t sinceYearZero = sec_ + kYearZero;
  if (sinceYearZero < 0 || sinceYearZero >= kYearsTo10000) return false;
  const auto s = static_cast<uint64_t>(sinceYearZero);
  const auto days = static_cast<uint32_t>(s / 86400);
  const auto rest = static_cast<uint32_t>(s % 86400);
  int year = 0, month = 0, day = 0;
  if (days < 60) {  // January and February of the year 0000, before its first March
    month = days < 31 ? 1 : 2;
    day = static_cast<int>(days < 31 ? days + 1 : days - 30);
  } else {
    civilFromMarchDays(days - 60, year, month, day);
  }
  static constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
      t[2 * i] = static_cast<char>('0' + i / 10);
      t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
  }();
  auto two = [&out](std::size_t at, unsigned n) { std::memcpy(out + at, &kPairs[2 * n], 2); };
  two(0, static_cast<unsigned>(year) / 100);
  two(2, static_cast<unsigned>(year) % 100);
  out[4] = out[7] = '-';
  two(5, static_cast<unsigned>(month));
  two(8, static_cast<unsigned>(day));
  out[10] = ' ';
  two(11, rest / 3600);
  out[13] = out[16] = ':';
  two(14, rest % 3600 / 60);
  two(17, rest % 60);
  return true;
}

std::string Time::DateTimeUTC() const {
  char text[19];
  if (WriteDateTimeUTC(text)) return std::string(text, sizeof text);
  const Civil c = UTC().civil();
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", c.year, c.month, c.day, c.hour, c.minute,
                     c.second);
}

std::optional<Time> Time::ParseDateTime(std::string_view s) {
  if (s.empty()) return Time();
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  int32_t ns = 0;
  const auto pos = readDateTime(s, true, y, mo, d, h, mi, se, ns);
  if (!pos) return std::nullopt;
  int32_t off = 0;
  if (*pos < s.size()) {
    const auto o = readOffset(s, *pos);
    if (!o) return std::nullopt;
    off = *o;
  }
  const Time t = FromCivil(y, mo, d, h, mi, se, ns, off);
  return t.IsZero() ? t : t.Local();
}

}  // namespace vrn::platform::timeutil
