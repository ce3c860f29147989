#include "platform/jsonform/jsonform.h"
#include "platform/text/text.h"

namespace vrn::platform::jsonform {
namespace {

constexpr char kHex[] = "0123456789abcdef";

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
  out_ += std::to_string(n);
}

void Writer::Uint(uint64_t n) {
  beforeValue();
  out_ += std::to_string(n);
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
void Writer::quoted(std::string_view s) {
  out_ += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        case '<': case '>': case '&': appendUnicodeEscape(out_, c); break;
        default:
          if (c < 0x20) appendUnicodeEscape(out_, c);
          else out_ += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const text::Rune r = text::DecodeRune(s, i);
    if (r.value == 0xFFFD && r.width == 1) {
      appendUnicodeEscape(out_, 0xFFFD);
    } else if (r.value == 0x2028 || r.value == 0x2029) {
      appendUnicodeEscape(out_, r.value);
    } else {
      out_.append(s.substr(i, r.width));
    }
    i += r.width;
  }
  out_ += '"';
}

}  // namespace vrn::platform::jsonform
