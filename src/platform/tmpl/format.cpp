/*
 * Turns template values into text: what an action writes and what print, println and printf build.
 * AppendText and AppendPrint start the same recursive walk and differ only in how a null at the
 * top comes out. Sprintf reads the format from left to right, fills a Spec for each directive and
 * hands it with the next operand to formatOne, which builds a body and pads it. A verb that does
 * not suit its operand leaves a marker in the output, while a width or precision that is too large
 * throws. AppendFloat and AppendJSONFloat share the code that finds the shortest digits.
 */
#include "platform/tmpl/format.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/text/text.h"
#include "platform/tmpl/builtins.h"
#include "platform/tmpl/value.h"

namespace vrn::platform::tmpl::detail {
namespace {

using Kind = Value::Kind;

void appendValue(const Value& v, std::string& out, bool nilText, int depth) {
  switch (v.kind()) {
    case Kind::Missing:
    case Kind::Null:
      if (nilText) out += "<nil>";
      return;
    case Kind::Bool:
      out += v.AsBool() ? "true" : "false";
      return;
    case Kind::Int:
      fmt::format_to(std::back_inserter(out), "{}", v.AsInt());
      return;
    case Kind::Double:
      AppendFloat(v.AsDouble(), 'g', -1, out);
      return;
    case Kind::String:
    case Kind::HTML:
      out += v.AsString();
      return;
    case Kind::Time:
      out += v.AsTime().RFC3339();
      return;
    case Kind::Func:
      out += "func";
      return;
    default:
      break;
  }
  // Containers print their elements in print form, one level of records deep.
  if (depth > 8) {
    // Containers at depths 0 to 8 print, and one at depth 9 becomes "...". Scalars return from the
    // switch before this test, so they still print at depth 9.
    out += "...";
    return;
  }
  if (v.kind() == Kind::List) {
    out += '[';
    bool first = true;
    for (std::size_t i = 0; i < v.ListSize(); ++i) {
      if (!first) out += ' ';
      first = false;
      // Elements are passed true, so a null inside a list shows even when the list came through
      // AppendText: 1 and null give "[1 <nil>]".
      appendValue(v.ListAt(i), out, true, depth + 1);
    }
    out += ']';
  } else if (v.kind() == Kind::Map) {
    out += "map[";
    bool first = true;
    for (const auto& [k, e] : v.AsMap()) {
      if (!first) out += ' ';
      first = false;
      out += k;
      out += ':';
      appendValue(e, out, true, depth + 1);
    }
    out += ']';
  } else if (v.RecordPointer() == nullptr) {
    // A record value can hold a null pointer; it prints like null and never reaches the field
    // getters below.
    if (nilText) out += "<nil>";
  } else {
    out += '{';
    bool first = true;
    for (const auto& f : v.Type().Fields()) {
      if (!first) out += ' ';
      first = false;
      appendValue(f.get(v.RecordPointer()), out, true, depth + 1);
    }
    out += '}';
  }
}

bool isText(const Value& v) { return v.kind() == Kind::String || v.kind() == Kind::HTML; }

// Shortest digits and decimal exponent of a finite, non-zero |d|: d = 0.DIGITS * 10^dp.
void shortestDigits(double d, std::string& digits, int& dp) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
  (void)ec;
  const std::string_view s(buf, static_cast<std::size_t>(end - buf));
  const auto e = s.find('e');
  digits.clear();
  for (char c : s.substr(0, e))
    if (c != '.') digits += c;
  // The text has one digit before the point while dp assumes none, hence the + 1: 1234.5 is
  // "1.2345e+03", so digits is "12345" and dp is 4. The copy into a std::string gives atoi the
  // terminating null that the view lacks.
  dp = std::atoi(std::string(s.substr(e + 1)).c_str()) + 1;
}

void appendExponent(int exp, std::string& out, bool pad) {
  out += 'e';
  out += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (pad && exp < 10) out += '0';
  out += std::to_string(exp);
}

void appendShortest(double d, bool exponent, bool padExp, std::string& out) {
  std::string digits;
  int dp = 0;
  shortestDigits(d, digits, dp);
  if (std::signbit(d)) out += '-';
  if (exponent) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    appendExponent(dp - 1, out, padExp);
    return;
  }
  // Three layouts, by where the point falls. 0.00012 has digits "12" and dp -3, so three zeros
  // follow "0."; 1200 has digits "12" and dp 4, so two zeros go at the end; 1234.5 has five digits
  // and dp 4, so it is split after the fourth.
  if (dp <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-dp), '0');
    out += digits;
  } else if (static_cast<std::size_t>(dp) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(dp) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(dp));
    out += '.';
    out.append(digits, static_cast<std::size_t>(dp));
  }
}

// Width and precision beyond this would only fill memory with padding.
constexpr int kMaxPadding = 10000;

[[noreturn]] void tooWide() { throw Failure(fmt::format("printf width or precision over {}", kMaxPadding)); }

// One printf directive: flags, width and precision.
struct Spec {
  bool minus = false, plus = false, space = false, zero = false, sharp = false;
  // -1 means not given, which is not the same as 0: "%.f" sets prec to 0 and prints no decimals,
  // "%f" leaves -1 and gets six.
  int width = -1, prec = -1;
};

void pad(std::string_view body, const Spec& s, std::string& out, bool numeric) {
  const int n = static_cast<int>(body.size());
  if (s.width <= n) {
    out += body;
    return;
  }
  const std::size_t fill = static_cast<std::size_t>(s.width - n);
  if (s.minus) {
    out += body;
    out.append(fill, ' ');
  } else if (s.zero && numeric) {
    // Zeros go between the sign and the digits: "-5" at width 5 becomes "-0005".
    std::size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out += body.substr(0, sign);
    out.append(fill, '0');
    out += body.substr(sign);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

// Marks a verb that does not suit its operand: %d with the text hi writes "%!d(", the type name
// and "=hi)". formatOne returns right after it, so no width is applied.
void bad(char verb, const Value& v, std::string& out) {
  out += "%!";
  out += verb;
  out += '(';
  out += v.TypeName();
  out += '=';
  AppendPrint(v, out);
  out += ')';
}

std::string integer(int64_t i, char verb, const Spec& s) {
  std::string digits;
  // Negating after the cast to unsigned also works for the lowest int64_t, whose magnitude has no
  // int64_t form.
  const uint64_t u = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
  switch (verb) {
    case 'x': digits = fmt::format("{:x}", u); break;
    case 'X': digits = fmt::format("{:X}", u); break;
    case 'o': digits = fmt::format("{:o}", u); break;
    case 'b': digits = fmt::format("{:b}", u); break;
    default: digits = std::to_string(u); break;
  }
  // Precision is the least number of digits. It comes before the prefix and the sign, so neither
  // counts: -255 with "%#.4x" gives "-0x00ff".
  if (s.prec >= 0 && static_cast<int>(digits.size()) < s.prec)
    digits.insert(0, static_cast<std::size_t>(s.prec) - digits.size(), '0');
  if (s.sharp) {
    if (verb == 'x') digits.insert(0, "0x");
    if (verb == 'X') digits.insert(0, "0X");
    if (verb == 'o') digits.insert(0, "0");
    if (verb == 'b') digits.insert(0, "0b");
  }
  if (i < 0) return "-" + digits;
  if (s.plus) return "+" + digits;
  if (s.space) return " " + digits;
  return digits;
}

void formatOne(char verb, const Spec& s, const Value& v, std::string& out) {
  std::string body;
  bool numeric = false;
  const Kind k = v.kind();
  switch (verb) {
    case 'v':
      if (k == Kind::Int) {
        body = integer(v.AsInt(), 'd', s), numeric = true;
      } else if (k == Kind::Double) {
        AppendFloat(v.AsDouble(), 'g', s.prec, body);
        if (s.plus && v.AsDouble() >= 0) body.insert(0, "+");
        numeric = true;
      } else {
        AppendPrint(v, body);
      }
      break;
    case 's':
      if (k == Kind::Int || k == Kind::Double || k == Kind::Bool) return bad(verb, v, out);
      AppendPrint(v, body);
      if (s.prec >= 0) {
        // Precision counts runes here, and i moves by whole runes, so the cut does not split a
        // character.
        std::size_t i = 0;
        for (int n = 0; n < s.prec && i < body.size(); ++n) i += text::DecodeRune(body, i).width;
        body.resize(i);
      }
      break;
    case 'q':
      if (!isText(v)) return bad(verb, v, out);
      body = text::Quote(v.AsString());
      break;
    case 'd': case 'o': case 'b':
      if (k != Kind::Int) return bad(verb, v, out);
      body = integer(v.AsInt(), verb, s), numeric = true;
      break;
    case 'x': case 'X':
      if (k == Kind::Int) {
        body = integer(v.AsInt(), verb, s), numeric = true;
      } else if (isText(v)) {
        for (unsigned char c : v.AsString()) body += verb == 'x' ? fmt::format("{:02x}", c) : fmt::format("{:02X}", c);
      } else {
        return bad(verb, v, out);
      }
      break;
    case 'c':
      if (k != Kind::Int) return bad(verb, v, out);
      text::AppendRune(body, static_cast<char32_t>(v.AsInt()));
      break;
    case 'U':
      if (k != Kind::Int) return bad(verb, v, out);
      body = fmt::format("U+{:04X}", v.AsInt());
      break;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
      double d = 0;
      if (k == Kind::Double) d = v.AsDouble();
      else return bad(verb, v, out);
      // Without a precision e and f get six decimals, while g and G pass -1 on, which asks
      // AppendFloat for the shortest form.
      AppendFloat(d, verb == 'F' ? 'f' : verb, s.prec < 0 && verb != 'g' && verb != 'G' ? 6 : s.prec, body);
      if (s.plus && !std::signbit(d)) body.insert(0, "+");
      else if (s.space && !std::signbit(d)) body.insert(0, " ");
      numeric = true;
      break;
    }
    case 't':
      if (k != Kind::Bool) return bad(verb, v, out);
      body = v.AsBool() ? "true" : "false";
      break;
    case 'T':
      body = v.TypeName();
      break;
    default:
      return bad(verb, v, out);
  }
  pad(body, s, out, numeric);
}

}  // namespace
}  // namespace vrn::platform::tmpl::detail

namespace vrn::platform::tmpl {

void AppendText(const Value& v, std::string& out) { detail::appendValue(v, out, false, 0); }
void AppendPrint(const Value& v, std::string& out) { detail::appendValue(v, out, true, 0); }

}  // namespace vrn::platform::tmpl

namespace vrn::platform::tmpl::detail {

// For 1, 2, "a", 3 this gives "1 2a3": only the pair 1 and 2 has no text in it.
std::string Sprint(Args args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0 && !isText(args[i]) && !isText(args[i - 1])) out += ' ';
    AppendPrint(args[i], out);
  }
  return out;
}

std::string Sprintln(Args args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    AppendPrint(args[i], out);
  }
  out += '\n';
  return out;
}

std::string Sprintf(std::string_view f, Args args) {
  std::string out;
  std::size_t arg = 0;
  for (std::size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      const std::size_t next = f.find('%', i);
      out += f.substr(i, next - i);
      i = next == std::string_view::npos ? f.size() : next;
      continue;
    }
    ++i;
    Spec s;
    // A '0' at this point is a flag, so "%05d" sets zero first and then reads 5 as the width.
    for (; i < f.size(); ++i) {
      const char c = f[i];
      if (c == '-') s.minus = true;
      else if (c == '+') s.plus = true;
      else if (c == ' ') s.space = true;
      else if (c == '0') s.zero = true;
      else if (c == '#') s.sharp = true;
      else break;
    }
    // Reads a width or precision from digits, or from an operand for '*', and leaves n alone when
    // neither is there. A '*' uses up its operand even if that is not an integer.
    auto number = [&](int& n) {
      if (i < f.size() && f[i] == '*') {
        ++i;
        if (arg < args.size() && args[arg].kind() == Value::Kind::Int) {
          const int64_t v = args[arg].AsInt();
          if (v > kMaxPadding || v < -kMaxPadding) tooWide();
          n = static_cast<int>(v);
        }
        ++arg;
        return;
      }
      if (i == f.size() || f[i] < '0' || f[i] > '9') return;
      // The loop holds v at 10001 at most, so a long run of digits cannot overflow and still
      // reaches the throw below.
      int64_t v = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') v = std::min<int64_t>(v * 10 + (f[i++] - '0'), kMaxPadding + 1);
      if (v > kMaxPadding) tooWide();
      n = static_cast<int>(v);
    };
    number(s.width);
    if (i < f.size() && f[i] == '.') {
      ++i;
      s.prec = 0;
      number(s.prec);
    }
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    const auto r = text::DecodeRune(f, i);
    i += r.width;
    if (r.value == '%') {
      out += '%';
      continue;
    }
    if (arg >= args.size()) {
      out += "%!";
      text::AppendRune(out, r.value);
      out += "(MISSING)";
      continue;
    }
    // formatOne takes its verb as a char, which cannot hold such a rune, so the marker that bad
    // would write is built here.
    if (r.value >= 0x80) {
      out += "%!";
      text::AppendRune(out, r.value);
      out += '(' + args[arg].TypeName() + '=';
      AppendPrint(args[arg++], out);
      out += ')';
      continue;
    }
    formatOne(static_cast<char>(r.value), s, args[arg++], out);
  }
  // Operands left over are listed at the end: "%d" with 1 and 2 gives "1%!(EXTRA ", the type name
  // and "=2)".
  if (arg < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = arg; k < args.size(); ++k) {
      if (k > arg) out += ", ";
      out += args[k].TypeName() + '=';
      AppendPrint(args[k], out);
    }
    out += ')';
  }
  return out;
}

void AppendFloat(double d, char fmt, int prec, std::string& out) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "+Inf" : "-Inf";
    return;
  }
  if ((fmt == 'g' || fmt == 'G') && prec < 0) {
    // shortestDigits needs a non-zero value. signbit tells -0 from 0, which compare as equal.
    if (d == 0) {
      out += std::signbit(d) ? "-0" : "0";
      return;
    }
    std::string digits;
    int dp = 0;
    shortestDigits(d, digits, dp);
    const int exp = dp - 1;
    const std::size_t start = out.size();
    // 123456 has exponent 5 and stays plain, 1000000 has 6 and becomes "1e+06"; 0.0001 has -4 and
    // stays plain, 0.00001 becomes "1e-05".
    appendShortest(d, exp < -4 || exp >= 6, true, out);
    if (fmt == 'G')
      for (std::size_t i = start; i < out.size(); ++i)
        if (out[i] == 'e') out[i] = 'E';
    return;
  }
  char spec[16];
  std::snprintf(spec, sizeof spec, "%%.%d%c", prec < 0 ? 6 : prec, fmt);
  // snprintf returns the full length even when it had to cut the text, so the test on n detects a
  // result that did not fit. The largest double has 309 digits before the point, so six decimals
  // still fit.
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, spec, d);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
  } else {
    out += fmt::format("{}", d);
  }
}

bool AppendJSONFloat(double d, std::string& out) {
  if (!std::isfinite(d)) return false;
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return true;
  }
  const double a = std::fabs(d);
  // 1e20 is written out with its 20 zeros, 1e21 becomes "1e+21", and 1e-7 becomes "1e-7" with no
  // padding zero in the exponent.
  appendShortest(d, a < 1e-6 || a >= 1e21, false, out);
  return true;
}

}  // namespace vrn::platform::tmpl::detail
