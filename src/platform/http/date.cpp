/*
 * Writes and reads the dates of HTTP headers. Writing converts to UTC and fills one fixed form.
 * Reading tries three patterns in turn through a small matcher, whose helpers advance a shared
 * position as they consume text; a pattern counts only if it matches the whole text and its fields
 * are in range.
 */
#include "platform/http/date.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

namespace vrn::platform::http {
namespace {

// FormatDate uses Weekday() as the index, so Sunday must stay first; the months are likewise in
// calendar order.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads a text against a pattern: %W weekday name, %w long weekday name,
// %D day, %_ day padded with a blank, %M month name, %Y four-digit year, %y
// two-digit year, %h %m %s clock; every other byte must match itself.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Takes exactly n digits. The position moves only on success, but out may hold a partial number
// after a failure.
bool readDigits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

template <std::size_t N>
bool readName(std::string_view s, std::size_t& pos, const std::array<std::string_view, N>& names, int& index) {
  for (std::size_t i = 0; i < N; ++i) {
    // The comparison is case-sensitive. The position never passes the end of the text, so substr
    // cannot throw; near the end it yields a shorter piece that does not match.
    if (s.substr(pos, names[i].size()) == names[i]) {
      pos += names[i].size();
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

std::optional<Fields> readPattern(std::string_view s, std::string_view pattern) {
  Fields f;
  std::size_t pos = 0;
  int ignored = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    bool ok = true;
    const char p = pattern[i];
    if (p != '%') {
      if (pos >= s.size() || s[pos++] != p) return std::nullopt;
      continue;
    }
    switch (pattern[++i]) {
      // The weekday must be a known name but is not compared with the date.
      case 'W': ok = readName(s, pos, kDays, ignored); break;
      case 'w': ok = readName(s, pos, kLongDays, ignored); break;
      case 'M':
        ok = readName(s, pos, kMonths, f.month);
        // Turns the index 0 to 11 into the month 1 to 12; after a failed read the value is not
        // used.
        ++f.month;
        break;
      case 'D': ok = readDigits(s, pos, 2, f.day); break;
      case '_':
        // A blank stands for the missing first digit: " 2" gives 2, while "12" is read as two
        // digits.
        if (pos < s.size() && s[pos] == ' ') {
          ++pos;
          ok = readDigits(s, pos, 1, f.day);
        } else {
          ok = readDigits(s, pos, 2, f.day);
        }
        break;
      case 'Y': ok = readDigits(s, pos, 4, f.year); break;
      case 'y':
        ok = readDigits(s, pos, 2, f.year);
        // Picks the century: 06 becomes 2006, 68 becomes 2068 and 69 becomes 1969.
        f.year += f.year < 69 ? 2000 : 1900;
        break;
      case 'h': ok = readDigits(s, pos, 2, f.hour); break;
      case 'm': ok = readDigits(s, pos, 2, f.minute); break;
      case 's': ok = readDigits(s, pos, 2, f.second); break;
      default: ok = false; break;
    }
    if (!ok) return std::nullopt;
  }
  // Text left over after the pattern makes the date invalid.
  if (pos != s.size()) return std::nullopt;
  // Second 60 is let through for leap seconds. Hours, minutes and seconds need no lower bound,
  // since only digits are read.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 || f.second > 60) {
    return std::nullopt;
  }
  return f;
}

}  // namespace

std::string FormatDate(const timeutil::Time& t) {
  // The text ends in a literal GMT, so the fields must come from the UTC time.
  const timeutil::Time u = t.UTC();
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[u.Weekday()], u.Day(), kMonths[u.Month() - 1],
                     u.Year(), u.Hour(), u.Minute(), u.Second());
}

std::optional<timeutil::Time> ParseDate(std::string_view s) {
  // The patterns already differ right after the weekday ("Mon,", "Monday,", "Mon "), so no text
  // fits two of them and their order does not affect the result.
  for (const std::string_view pattern :
       {"%W, %D %M %Y %h:%m:%s GMT", "%w, %D-%M-%y %h:%m:%s GMT", "%W %M %_ %h:%m:%s %Y"}) {
    if (const auto f = readPattern(s, pattern)) {
      return timeutil::Time::FromCivil(f->year, f->month, f->day, f->hour, f->minute, f->second);
    }
  }
  return std::nullopt;
}

}  // namespace vrn::platform::http
