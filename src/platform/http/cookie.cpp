/*
 * Turns a cookie into its Set-Cookie text and finds a cookie's value in request headers. Both
 * directions use the same test for value bytes, but writing drops the bytes that fail it, while
 * reading rejects the whole value.
 */
#include "platform/http/cookie.h"

#include "platform/http/date.h"

namespace vrn::platform::http {
namespace {

// Blanks and commas pass here; String() puts a value that holds one in quotes.
bool validValueByte(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != ';' && c != '\\'; }
bool validPathByte(unsigned char c) { return c >= 0x20 && c < 0x7F && c != ';'; }

template <typename Valid>
std::string keepOnly(std::string_view s, Valid valid) {
  std::string out;
  for (const char c : s) {
    if (valid(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

std::string_view trimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string> parseValue(std::string_view raw) {
  // The size check keeps a lone quote from serving as both ends; it then fails the byte test
  // below.
  if (raw.size() > 1 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
  for (const char c : raw) {
    if (!validValueByte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::string(raw);
}

}  // namespace

std::string Cookie::String() const {
  if (!IsToken(name)) return "";
  std::string v = keepOnly(value, validValueByte);
  // The quotes are added after the filter, which would have dropped them.
  if (v.find_first_of(" ,") != std::string::npos) v = '"' + v + '"';
  std::string out = name + "=" + v;
  if (!path.empty()) out += "; Path=" + keepOnly(path, validPathByte);
  // RFC 6265 has clients ignore a date before 1601, so it is left out.
  if (!expires.IsZero() && expires.UTC().Year() >= 1601) out += "; Expires=" + FormatDate(expires);
  if (maxAge > 0) {
    out += "; Max-Age=" + std::to_string(maxAge);
  } else if (maxAge < 0) {
    out += "; Max-Age=0";
  }
  if (httpOnly) out += "; HttpOnly";
  if (secure) out += "; Secure";
  switch (sameSite) {
    case SameSite::Default: break;
    case SameSite::Lax: out += "; SameSite=Lax"; break;
    case SameSite::Strict: out += "; SameSite=Strict"; break;
    case SameSite::None: out += "; SameSite=None"; break;
  }
  return out;
}

std::optional<std::string> ReadCookie(const Headers& headers, std::string_view name) {
  for (const auto& line : headers.Values("Cookie")) {
    std::string_view rest = line;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      const std::string_view part = trimBlanks(rest.substr(0, semi));
      // Moves on before any continue below, or the loop would not end.
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      if (part.empty()) continue;
      // Without "=" the whole part is the name and the value is empty.
      const std::size_t eq = part.find('=');
      const std::string_view n = trimBlanks(part.substr(0, eq));
      if (n != name || !IsToken(n)) continue;
      auto v = parseValue(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1));
      // A bad value does not end the search: in s="a; s=b the first value holds an unpaired quote,
      // so the result is b.
      if (v) return v;
    }
  }
  return std::nullopt;
}

}  // namespace vrn::platform::http
