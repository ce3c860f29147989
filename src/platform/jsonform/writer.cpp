#include <array>
#include <charconv>

#include "platform/jsonform/jsonform.h"
#include "platform/text/text.h"

namespace vrn::platform::jsonform {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The bytes that a JSON text of ours holds as they are: printable ASCII
// (and DEL) but for the quote, the backslash and what a page would read as
// markup.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
  for (const char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

// A whole number as decimal digits.
template <class N>
void appendNumber(std::string& out, N n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void appendUnicodeEscape(std::string& out, char32_t r) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
}

}  // namespace

void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasMembers_.empty()) return;
  if (hasMembers_.back()) out_ += ',';
  hasMembers_.back() = true;
}

void Writer::Null() {
  beforeValue();
  out_ += "null";
}

void Writer::Bool(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void Writer::Int(int64_t n) {
  beforeValue();
  appendNumber(out_, n);
}

void Writer::Uint(uint64_t n) {
  beforeValue();
  appendNumber(out_, n);
}

void Writer::String(std::string_view s) {
  beforeValue();
  quoted(s);
}

void Writer::BeginObject() {
  beforeValue();
  out_ += '{';
  hasMembers_.push_back(false);
}

void Writer::Key(std::string_view key) {
  beforeValue();
  quoted(key);
  out_ += ':';
  afterKey_ = true;
}

void Writer::EndObject() {
  hasMembers_.pop_back();
  out_ += '}';
}

void Writer::BeginArray() {
  beforeValue();
  out_ += '[';
  hasMembers_.push_back(false);
}

void Writer::EndArray() {
  hasMembers_.pop_back();
  out_ += ']';
}

// Escapes what JSON requires, and also "<", ">", "&" and the line and
// paragraph separators, so that the text is safe inside HTML and scripts.
// Runs of bytes that stand for themselves are copied at once.
void Writer::quoted(std::string_view s) {
  out_ += '"';
  std::size_t run = 0;  // where the bytes not yet copied begin
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (kPlain[c]) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      out_.append(s.data() + run, i - run);
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default: appendUnicodeEscape(out_, c);  // "<", ">", "&" and the other controls
      }
      run = ++i;
      continue;
    }
    const text::Rune r = text::DecodeRune(s, i);
    if ((r.value == 0xFFFD && r.width == 1) || r.value == 0x2028 || r.value == 0x2029) {
      out_.append(s.data() + run, i - run);
      appendUnicodeEscape(out_, r.value);
      i += r.width;
      run = i;
      continue;
    }
    i += r.width;
  }
  out_.append(s.data() + run, s.size() - run);
  out_ += '"';
}

}  // namespace vrn::platform::jsonform
