/*
 * Builds the checks that decide whether an attribute value may stay, and cleans and judges
 * addresses. Each factory returns a function that holds its own copy of what it compares with and
 * changes nothing, so concurrent calls do not disturb each other. CheckURL returns a rewritten
 * address, and that string, not the input, is the one that was judged.
 */
#include "platform/sanitize/checks.h"

#include <algorithm>
#include <cctype>

namespace vrn::platform::sanitize {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// The cast matters because isxdigit is undefined for negative values, which bytes above 0x7f have
// where char is signed.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A run of 1 to max characters that pass the test, starting at pos.
std::size_t runOf(std::string_view s, std::size_t pos, std::size_t max, bool (*test)(char)) {
  std::size_t n = 0;
  while (pos + n < s.size() && test(s[pos + n])) ++n;
  // The run is counted to its end before it is compared with max, so eleven letters with a max of
  // 8 give 0, not 8.
  return n >= 1 && n <= max ? n : 0;
}

bool isLetterOrDigit(char c) { return isAsciiLetter(c) || isAsciiDigit(c); }

bool validScheme(std::string_view s) {
  if (s.empty() || !isAsciiLetter(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return isLetterOrDigit(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

ValueCheck OneOf(std::initializer_list<std::string_view> words) {
  // The array behind an initializer list ends with the caller's expression, so the words are
  // copied into strings the check can keep.
  std::vector<std::string> list(words.begin(), words.end());
  return [list](std::string_view v) {
    return std::any_of(list.begin(), list.end(), [v](const std::string& w) { return equalFold(v, w); });
  };
}

ValueCheck Exactly(std::string_view text) {
  return [want = std::string(text)](std::string_view v) { return v == want; };
}

ValueCheck Digits() {
  // For an empty value runOf gives 0, which equals the size, so emptiness needs its own test. Ten
  // digits also give 0, which is not 10.
  return [](std::string_view v) { return runOf(v, 0, 9, isAsciiDigit) == v.size() && !v.empty(); };
}

ValueCheck LanguageTag() {
  return [](std::string_view v) {
    std::size_t n = runOf(v, 0, 8, isAsciiLetter);
    if (n == 0) return false;
    // At the top of each round pos must be at a "-". "de-CH" has it at 2 and then a run of two; in
    // "en-" nothing follows, the run is 0 and the tag is refused.
    for (std::size_t pos = n; pos < v.size(); pos += n) {
      if (v[pos++] != '-') return false;
      n = runOf(v, pos, 8, isLetterOrDigit);
      if (n == 0) return false;
    }
    return true;
  };
}

ValueCheck Identifier() {
  return [](std::string_view v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
      return isLetterOrDigit(c) || c == '-' || c == '_' || c == ':' || c == '.';
    });
  };
}

ValueCheck PlainText() {
  return [](std::string_view v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      const auto c = static_cast<unsigned char>(v[i]);
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) return false;
      // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
      if (c == 0xc2 && i + 1 < v.size() && static_cast<unsigned char>(v[i + 1]) <= 0x9f) return false;
    }
    return true;
  };
}

ValueCheck DateTime() {
  return [](std::string_view v) {
    // Only the characters are tested, not their order, so "--T" passes.
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
      return isAsciiDigit(c) || c == '-' || c == ':' || c == '.' || c == '+' || c == 'T' || c == 'Z' ||
             c == ' ';
    });
  };
}

std::optional<std::string> CheckURL(std::string_view value, const std::vector<std::string>& schemes,
                                    bool allowRelative) {
  const auto ignorable = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!value.empty() && ignorable(value.front())) value.remove_prefix(1);
  while (!value.empty() && ignorable(value.back())) value.remove_suffix(1);

  std::string url;
  url.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Dropped before the scheme is read, so "java\tscript:" is judged as "javascript:".
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    // Needs two hex digits directly after the sign. In "100%" i is 3 and the size 4, so the bound
    // fails before anything past the end is read.
    if (c == '%' && !(i + 2 < value.size() && isHexDigit(value[i + 1]) && isHexDigit(value[i + 2]))) {
      return std::nullopt;
    }
    url += c;
  }

  // Whichever of the four comes first decides. "page.html#a:b" reaches "#" before the colon and is
  // relative; ":nothing" has a scheme of length 0, which validScheme refuses.
  const std::size_t end = url.find_first_of(":/?#");
  if (end == std::string::npos || url[end] != ':') {
    if (!allowRelative) return std::nullopt;
    return url;
  }
  const std::string_view scheme(url.data(), end);
  if (!validScheme(scheme)) return std::nullopt;
  const bool allowed = std::any_of(schemes.begin(), schemes.end(),
                                   [scheme](const std::string& s) { return equalFold(scheme, s); });
  if (!allowed) return std::nullopt;
  return url;
}

}  // namespace vrn::platform::sanitize
