/*
 * Encodes and decodes percent escapes and cleans paths, working on bytes without interpreting
 * UTF-8. The two encoders share one loop and differ only in the test for bytes that stay. Decoding
 * and cleaning are separate steps, and neither calls the other.
 */
#include "platform/http/escape.h"

#include <vector>

namespace vrn::platform::http {
namespace {

// The result -1 marks a character that is not a hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char c) {
  // The high half comes first: byte 0xE4 becomes %E4.
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

bool staysInSegment(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@': return true;
    default: return false;
  }
}

// Every byte for which stays is false becomes %XX.
template <typename Stays>
std::string escapeUnless(std::string_view s, Stays stays) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (stays(b)) {
      out += c;
    } else {
      appendEscaped(out, b);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> Unescape(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // A digit missing at the end of the text counts as a bad one, so "%2" fails just as "%zz"
      // does.
      const int hi = i + 1 < s.size() ? hexValue(s[i + 1]) : -1;
      const int lo = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi << 4 | lo);
      // With the loop's own step this skips the whole escape, so decoded bytes are not decoded
      // again: "%2541" gives "%41".
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string EscapeSegment(std::string_view segment) { return escapeUnless(segment, staysInSegment); }

std::string EscapeControlAndNonASCII(std::string_view s) {
  // "%" itself stays, so escapes already in the text are not encoded twice.
  return escapeUnless(s, [](unsigned char b) { return b >= 0x20 && b < 0x7F; });
}

bool HasControlByte(std::string_view s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

std::string CleanPath(std::string_view p) {
  // The segments are views into p and are copied only when out is built.
  std::vector<std::string_view> kept;
  std::size_t pos = 0;
  while (pos <= p.size()) {
    const std::size_t slash = p.find('/', pos);
    const std::size_t end = slash == std::string_view::npos ? p.size() : slash;
    const std::string_view seg = p.substr(pos, end - pos);
    if (seg == "..") {
      // At the root there is nothing to remove, so a surplus ".." has no effect.
      if (!kept.empty()) kept.pop_back();
    } else if (!seg.empty() && seg != ".") {
      kept.push_back(seg);
    }
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  std::string out;
  for (const auto seg : kept) {
    out += '/';
    out += seg;
  }
  // Only a final slash in the input counts: "/a/b/.." gives "/a", but "/a/b/../" gives "/a/".
  const bool trailing = !p.empty() && p.back() == '/';
  // One condition covers both cases, so the root gets a single slash.
  if (out.empty() || trailing) out += '/';
  return out;
}

}  // namespace vrn::platform::http
