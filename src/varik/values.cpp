/*
 * Converts setting texts to truth values, integers, floating-point numbers and durations, and
 * formats the last two back to text. The parsers return a value together with an error text that
 * is empty on success; an integer out of range comes back as the nearest limit along with its
 * error. Signed and unsigned integers share one digit scanner, which knows the base prefixes and
 * the width limit. Durations are parsed from the front by helpers that consume a shared view, and
 * formatted from the back by putting ever larger units in front.
 */
#include "varik/values.h"

#include "platform/text/text.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace vrn::varik {
namespace {

namespace text = platform::text;

std::string syntaxError(std::string_view s) { return fmt::format("parsing {}: invalid syntax", text::Quote(s)); }
std::string rangeError(std::string_view s) { return fmt::format("parsing {}: value out of range", text::Quote(s)); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Above both 10 and 16, so the scanner's test against the base rejects any other character,
  // signs included.
  return 99;
}

enum class Fault { none, syntax, range };

struct Magnitude {
  std::uint64_t value;
  Fault fault;
};

// The digits without sign, with the base taken from their prefix. Scanning
// stops at the first fault: 0 for a bad digit, max once the value passes max.
Magnitude parseMagnitude(std::string_view s, std::uint64_t max) {
  if (s.empty()) return {0, Fault::syntax};
  unsigned base = 10;
  if (s[0] == '0') {
    if (s.size() > 1 && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s.remove_prefix(2);
      if (s.empty()) return {0, Fault::syntax};
    } else {
      // A leading zero means octal: "010" is 8, and "08" is a syntax fault. For "0" alone nothing
      // is left to scan and the result is 0.
      base = 8;
      s.remove_prefix(1);
    }
  }
  std::uint64_t n = 0;
  for (const char c : s) {
    const auto d = static_cast<unsigned>(digitValue(c));
    if (d >= base) return {0, Fault::syntax};
    // Tests before multiplying, so n * base + d cannot pass max or wrap. With max 255 and base 10,
    // n = 25 and d = 5 pass as 250 / 10 is 25, while d = 6 gives 249 / 10 = 24 and a range fault.
    // max must be at least base - 1, or max - d could wrap.
    if (n > (max - d) / base) return {max, Fault::range};
    n = n * base + d;
  }
  return {n, Fault::none};
}

// A shift by 64 is undefined for a 64-bit number, so the full width is handled apart. For 8 bits
// the result is 255.
std::uint64_t maxOfWidth(int bits) { return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1; }

// Accepts plain decimal notation and nothing around it, since strtod alone would also take leading
// blanks, "inf", "nan", hexadecimal and trailing text. "1." and ".5" pass; "." and "1e" do not.
bool isFloatText(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

constexpr std::uint64_t kNanosecond = 1;
constexpr std::uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;
constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // one past the largest duration

std::optional<std::uint64_t> unitOf(std::string_view u) {
  if (u == "ns") return kNanosecond;
  // Takes the micro sign U+00B5, the one FormatDuration writes, besides the plain "us".
  if (u == "us" || u == "\u00b5s") return kMicrosecond;
  if (u == "ms") return kMillisecond;
  if (u == "s") return kSecond;
  if (u == "m") return kMinute;
  if (u == "h") return kHour;
  return std::nullopt;
}

// The leading decimal digits of s, consumed; none when they pass kLimit.
std::optional<std::uint64_t> leadingInt(std::string_view& s) {
  std::uint64_t x = 0;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    // Keeps x * 10 + 9 within 64 bits, so the multiplication cannot wrap. The second test then
    // rejects what passes kLimit; kLimit itself is let through because the smallest negative
    // duration has that magnitude.
    if (x > kLimit / 10) return std::nullopt;
    x = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (x > kLimit) return std::nullopt;
  }
  // Without leading digits this removes nothing and the result is 0, so a caller has to compare
  // sizes to tell that from a written 0.
  s.remove_prefix(i);
  return x;
}

// The leading digits of a fraction, consumed; digits beyond what 64 bits hold
// only lose precision.
std::pair<std::uint64_t, double> leadingFraction(std::string_view& s) {
  std::uint64_t x = 0;
  double scale = 1;
  bool overflow = false;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    // Later digits are still stepped over, so that the unit comes next in s, but they no longer
    // change x or scale. For "25" the result is 25 with scale 100.
    if (overflow) continue;
    if (x > (kLimit - 1) / 10) {
      overflow = true;
      continue;
    }
    const std::uint64_t y = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (y > kLimit) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
  return {x, scale};
}

// Puts the fraction digits of v / 10^prec in front of out, without trailing
// zeros and without the point when the fraction is zero; returns the integer part.
std::uint64_t formatFraction(std::string& out, std::uint64_t v, int prec) {
  // With v = 1500, prec = 3 and out holding a unit, the two zeros are skipped, 5 and then the
  // point go in front, and 1 is returned: ".5" plus the unit, ready for the integer part.
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const char digit = static_cast<char>('0' + v % 10);
    print = print || digit != '0';
    if (print) out.insert(out.begin(), digit);
    v /= 10;
  }
  if (print) out.insert(out.begin(), '.');
  return v;
}

void prependInt(std::string& out, std::uint64_t v) { out.insert(0, std::to_string(v)); }

}  // namespace

Parsed<bool> ParseTruth(std::string_view s) {
  const auto parsed = text::ParseBool(s);
  if (!parsed) return {false, syntaxError(s)};
  return {*parsed, ""};
}

Parsed<std::int64_t> ParseSigned(std::string_view s, int bits) {
  if (s.empty()) return {0, syntaxError(s)};
  std::string_view digits = s;
  const bool negative = digits[0] == '-';
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  // Scans against the full unsigned width, not the signed limit. A range fault then yields a value
  // above cutoff, so the two tests below catch it and the fault needs no test of its own. For 8
  // bits cutoff is 128: "200" gives 127 with an error, "-129" gives -128 with an error, and "-128"
  // is accepted because the negative test is strict.
  const Magnitude m = parseMagnitude(digits, maxOfWidth(bits));
  if (m.fault == Fault::syntax) return {0, syntaxError(s)};
  const std::uint64_t cutoff = std::uint64_t{1} << (bits - 1);
  if (!negative && m.value >= cutoff) return {static_cast<std::int64_t>(cutoff - 1), rangeError(s)};
  if (negative && m.value > cutoff) return {static_cast<std::int64_t>(0 - cutoff), rangeError(s)};
  // Negating as unsigned avoids signed overflow for the smallest value, whose magnitude has no
  // positive signed counterpart.
  return {negative ? static_cast<std::int64_t>(0 - m.value) : static_cast<std::int64_t>(m.value), ""};
}

Parsed<std::uint64_t> ParseUnsigned(std::string_view s, int bits) {
  const Magnitude m = parseMagnitude(s, maxOfWidth(bits));
  switch (m.fault) {
    case Fault::syntax:
      return {0, syntaxError(s)};
    case Fault::range:
      // On a range fault the value is the largest number of that width.
      return {m.value, rangeError(s)};
    case Fault::none:
      break;
  }
  return {m.value, ""};
}

Parsed<double> ParseFloat(std::string_view s) {
  if (!isFloatText(s)) return {0, syntaxError(s)};
  // strtod needs a terminated string, which a view does not promise.
  const std::string copy(s);
  // strtod sets errno on a failure but does not clear it, so an older ERANGE would be mistaken for
  // one of this call.
  errno = 0;
  const double v = std::strtod(copy.c_str(), nullptr);
  // Results too small for a double come back as 0 or a subnormal, and are kept.
  if (errno == ERANGE && std::isinf(v)) return {v, rangeError(s)};
  return {v, ""};
}

std::string FormatFloat(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  const auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string scientific(buf, sci.ptr);
  // Reads the decimal exponent out of the scientific text, so rounding to the shortest digits is
  // already included. From -4 to 5 the fixed form is used: 100000 is printed as "100000", but
  // 1000000 as "1e+06".
  const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
  if (exponent < -4 || exponent >= 6) return scientific;
  const auto fixed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

Parsed<Duration> ParseDuration(std::string_view s) {
  // Quoted up front, because s is consumed below while the messages have to show the whole text.
  const std::string original = text::Quote(s);
  const Parsed<Duration> invalid{Duration::zero(), "invalid duration " + original};
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number accepted without a unit, with or without a sign.
  if (s == "0") return {};
  if (s.empty()) return invalid;
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return invalid;
    const std::size_t before = s.size();
    const auto whole = leadingInt(s);
    if (!whole) return invalid;
    std::uint64_t v = *whole;
    // Tells a written 0 from no digits at all. One side of the point may be empty, as in ".5s",
    // but not both.
    const bool hasWhole = s.size() != before;
    std::uint64_t fraction = 0;
    double scale = 1;
    bool hasFraction = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      const std::size_t at = s.size();
      std::tie(fraction, scale) = leadingFraction(s);
      hasFraction = s.size() != at;
    }
    if (!hasWhole && !hasFraction) return invalid;
    // A unit runs to the next digit or point, which splits "1h30m" into two parts. A sign in the
    // middle ends up in the unit: "1h-30m" fails with the unknown unit "h-".
    std::size_t i = 0;
    while (i < s.size() && s[i] != '.' && !isDigit(s[i])) ++i;
    if (i == 0) return {Duration::zero(), "missing unit in duration " + original};
    const std::string_view unitText = s.substr(0, i);
    s.remove_prefix(i);
    const auto unit = unitOf(unitText);
    if (!unit) {
      return {Duration::zero(), fmt::format("unknown unit {} in duration {}", text::Quote(unitText), original)};
    }
    // Divides instead of multiplying, so the product below cannot wrap. For hours the quotient is
    // 2562047, the largest whole number of them accepted.
    if (v > kLimit / *unit) return invalid;
    v *= *unit;
    if (fraction > 0) {
      // For "1.5h" fraction is 5 and scale 10, which adds half an hour in nanoseconds. Parts below
      // one nanosecond are cut off.
      v += static_cast<std::uint64_t>(static_cast<double>(fraction) * (static_cast<double>(*unit) / scale));
      if (v > kLimit) return invalid;
    }
    total += v;
    if (total > kLimit) return invalid;
  }
  // A negative duration may have the magnitude kLimit, which is the smallest 64-bit value; a
  // positive one has to stay one below, hence the extra test after this.
  if (negative) return {Duration(static_cast<std::int64_t>(0 - total)), ""};
  if (total > kLimit - 1) return invalid;
  return {Duration(static_cast<std::int64_t>(total)), ""};
}

std::string FormatDuration(Duration d) {
  const std::int64_t n = d.count();
  if (n == 0) return "0s";
  std::uint64_t u = static_cast<std::uint64_t>(n);
  const bool negative = n < 0;
  // Negating as unsigned also gives the right magnitude for the smallest duration.
  if (negative) u = 0 - u;
  std::string out;
  if (u < kSecond) {
    // Below one second the largest unit that keeps an integer part is used.
    int prec = 0;
    if (u < kMicrosecond) {
      out = "ns";
    } else if (u < kMillisecond) {
      prec = 3;
      out = "\u00b5s";
    } else {
      prec = 6;
      out = "ms";
    }
    // 1500 ns takes the microsecond branch with prec 3: ".5" goes in front of the unit and u
    // becomes 1, for "1.5" and the unit.
    u = formatFraction(out, u, prec);
    prependInt(out, u);
  } else {
    out = "s";
    // Nine digits split off the nanoseconds and leave u in whole seconds. For 90.5 s out becomes
    // ".5s" and u 90, then "30.5s" with u 1, and last "1m30.5s". Smaller units stay even when
    // zero, so one hour is "1h0m0s".
    u = formatFraction(out, u, 9);
    prependInt(out, u % 60);
    u /= 60;
    if (u > 0) {
      out.insert(out.begin(), 'm');
      prependInt(out, u % 60);
      u /= 60;
      if (u > 0) {
        out.insert(out.begin(), 'h');
        prependInt(out, u);
      }
    }
  }
  // Comes last, because every earlier step inserts at the front.
  if (negative) out.insert(out.begin(), '-');
  return out;
}

}  // namespace vrn::varik
