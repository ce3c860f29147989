/*
 * Decodes and encodes UTF-8 one code point at a time, and builds trimming, validation and quoting
 * on that. The loops advance by the decoded width, which is at least 1 even for invalid bytes, so
 * they end on any input. An invalid byte is told from a genuine U+FFFD by its width. The number
 * and truth-value parsers work on plain bytes and accept a text only as a whole.
 */
#include "platform/text/text.h"

#include <array>
#include <charconv>

namespace vrn::platform::text {

// pos must lie inside s. The lead byte gives the number of continuation bytes and the first bits;
// each further byte adds six. For E2 82 AC, r goes 0x2, 0x82, 0x20AC.
Rune DecodeRune(std::string_view s, std::size_t pos) {
  constexpr Rune kInvalid{0xFFFD, 1};
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t r;
  char32_t min;
  // C0 and C1 could only start overlong forms, and bytes above F4 only values past U+10FFFF, so
  // neither is a lead byte here.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, r = b0 & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  // The last byte needed is at pos + need: E2 82 alone needs index 2 of a size of 2 and is
  // refused.
  if (pos + need >= s.size()) return kInvalid;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return kInvalid;
    r = (r << 6) | (b & 0x3F);
  }
  // min catches overlong forms that pass the lead byte check: E0 80 80 gives 0, below 0x800. ED A0
  // 80 gives the surrogate 0xD800.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return kInvalid;
  return {r, need + 1};
}

void AppendRune(std::string& out, char32_t r) {
  // Values that UTF-8 cannot carry are written as U+FFFD, so the appended bytes are valid.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool ValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    // A U+FFFD really present in the text takes three bytes; width 1 marks a failed decoding.
    if (r.value == 0xFFFD && r.width == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
    i += r.width;
  }
  return true;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // Ends at U+200A, so the zero width space U+200B is not white space.
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string Trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const Rune r = DecodeRune(s, begin);
    if (!IsSpace(r.value)) break;
    begin += r.width;
  }
  // Decoding goes forwards only, so the end is found by remembering where the last non-space
  // ended. For " a b ", begin is 1 and end goes 2, then 4, which leaves "a b". A text of blanks
  // leaves both at its size.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    i += r.width;
    if (!IsSpace(r.value)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

namespace {

// Code points that do not print: controls, format characters, separators
// other than the blank, private use, surrogates and non-characters.
bool isPrint(char32_t r) {
  if (r < 0x20 || r == 0x7F || (r >= 0x80 && r <= 0xA0) || r == 0xAD) return false;
  if (r == 0x1680 || (r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F)) return false;
  if ((r >= 0x205F && r <= 0x206F) || r == 0x3000 || r == 0xFEFF) return false;
  if ((r >= 0xD800 && r <= 0xF8FF) || (r >= 0xFFF9 && r <= 0xFFFB) || r == 0xFFFE || r == 0xFFFF) return false;
  if (r >= 0xF0000) return false;
  // Whatever is not listed above counts as printing, unassigned code points included.
  return true;
}

void appendHex(std::string& out, const char* prefix, char32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  // Fixed width with leading zeros: 0x1F in two digits takes shifts 4 and 0 and gives "1f".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    // Handled before AppendRune could replace the byte with U+FFFD, so the quoted text keeps its
    // value.
    if (r.value == 0xFFFD && r.width == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      appendHex(out, "\\x", static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    i += r.width;
    // The continue statements go on with the outer loop; i has already moved past the code point.
    switch (r.value) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (isPrint(r.value)) {
      AppendRune(out, r.value);
    } else if (r.value < 0x20 || r.value == 0x7F) {
      appendHex(out, "\\x", r.value, 2);
    } else if (r.value < 0x10000) {
      appendHex(out, "\\u", r.value, 4);
    } else {
      appendHex(out, "\\U", r.value, 8);
    }
  }
  out += '"';
  return out;
}

namespace {

// The plus is dropped only before a digit; otherwise "+-2" would be read as -2.
template <class Int>
std::optional<Int> parseDecimal(std::string_view s) {
  // from_chars takes a "-" but no "+".
  if (s.size() > 1 && s[0] == '+' && s[1] >= '0' && s[1] <= '9') s.remove_prefix(1);
  Int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first character that does not fit, so the end check refuses "1.5" and
  // "2 ". A value out of range sets ec.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> ParseInt32(std::string_view s) { return parseDecimal<int>(s); }
std::optional<int64_t> ParseInt64(std::string_view s) { return parseDecimal<int64_t>(s); }

// The comparison is exact: mixed forms such as "tRUE" and texts with blanks give none.
std::optional<bool> ParseBool(std::string_view s) {
  static constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "FALSE", "false", "False"};
  for (auto t : kTrue)
    if (s == t) return true;
  for (auto f : kFalse)
    if (s == f) return false;
  return std::nullopt;
}

}  // namespace vrn::platform::text
