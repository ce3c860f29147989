#include "platform/tmpl/escapers.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text/text.h"
#include "platform/tmpl/format.h"

namespace vrn::platform::tmpl::detail {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendU(char32_t r, std::string& out) {
  out += "\\u";
  out += kHex[(r >> 12) & 0xF];
  out += kHex[(r >> 8) & 0xF];
  out += kHex[(r >> 4) & 0xF];
  out += kHex[r & 0xF];
}

// Table-driven escaping: bytes whose entry is empty are copied.
using Table = std::array<std::string_view, 128>;

constexpr Table htmlTable() {
  Table t{};
  t[0] = "\uFFFD";
  t['"'] = "&#34;";
  t['&'] = "&amp;";
  t['\''] = "&#39;";
  t['+'] = "&#43;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  return t;
}
constexpr Table kHTML = htmlTable();

void appendJSEscaped(std::string_view s, std::string& out, bool regexp) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t width = 1;
    const char* repl = nullptr;
    char32_t code = 0;
    if (c < 0x20) {
      code = c;
    } else if (c < 0x80) {
      switch (c) {
        case '"': case '\'': case '`': case '<': case '>': case '&': case '\\': case '+':
          code = c;
          break;
        case '/':
          repl = "\\/";
          break;
        case '$': case '(': case ')': case '*': case '-': case '.': case '?': case '[': case ']':
        case '^': case '{': case '|': case '}':
          if (regexp) {
            out.append(s.substr(written, i - written));
            out += '\\';
            out += static_cast<char>(c);
            written = i + 1;
          }
          break;
        default:
          break;
      }
    } else {
      const auto r = text::DecodeRune(s, i);
      width = r.width;
      if (r.value == 0x2028 || r.value == 0x2029) code = r.value;
    }
    if (code != 0 || c == 0 || repl) {
      out.append(s.substr(written, i - written));
      if (repl) out += repl;
      else appendU(code, out);
      written = i + width;
    }
    i += width;
  }
  out.append(s.substr(written));
}

bool isHTMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void appendSrcsetElement(std::string_view s, std::string& out) {
  std::size_t start = 0;
  while (start < s.size() && isHTMLSpace(s[start])) ++start;
  std::size_t end = start;
  while (end < s.size() && !isHTMLSpace(s[end])) ++end;
  const auto url = s.substr(start, end - start);
  bool metadataOK = true;
  for (char c : s.substr(end))
    if (!isHTMLSpace(c) && !isAlnum(c)) metadataOK = false;
  if (!IsSafeURL(url) || !metadataOK) {
    out += kUnsafeURL;
    return;
  }
  out += s.substr(0, start);
  AppendURLEscaped(url, true, out);
  out += s.substr(end);
}

bool appendJSON(const Value& v, std::string& out, int depth) {
  using Kind = Value::Kind;
  if (depth > 100) return false;
  switch (v.kind()) {
    case Kind::Missing:
    case Kind::Null:
      out += "null";
      return true;
    case Kind::Bool:
      out += v.AsBool() ? "true" : "false";
      return true;
    case Kind::Int:
      out += std::to_string(v.AsInt());
      return true;
    case Kind::Double:
      return AppendJSONFloat(v.AsDouble(), out);
    case Kind::String:
    case Kind::HTML:
      AppendJSONString(v.AsString(), out);
      return true;
    case Kind::Time:
      AppendJSONString(v.AsTime().RFC3339(), out);
      return true;
    case Kind::Func:
      return false;
    case Kind::List: {
      out += '[';
      bool first = true;
      for (const auto& e : v.AsList()) {
        if (!first) out += ',';
        first = false;
        if (!appendJSON(e, out, depth + 1)) return false;
      }
      out += ']';
      return true;
    }
    case Kind::Map: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.AsMap()) {
        if (!first) out += ',';
        first = false;
        AppendJSONString(k, out);
        out += ':';
        if (!appendJSON(e, out, depth + 1)) return false;
      }
      out += '}';
      return true;
    }
    case Kind::Record: {
      if (v.RecordPointer() == nullptr) {
        out += "null";
        return true;
      }
      const RecordType& type = v.Type();
      if (type.HasJSONWriter()) {
        type.WriteJSON(v.RecordPointer(), out);
        return true;
      }
      out += '{';
      bool first = true;
      for (const auto& f : type.Fields()) {
        if (!first) out += ',';
        first = false;
        AppendJSONString(f.name, out);
        out += ':';
        if (!appendJSON(v.KeepingAlive(f.get(v.RecordPointer())), out, depth + 1)) return false;
      }
      out += '}';
      return true;
    }
  }
  return false;
}

bool isJSIdentPart(char32_t r) {
  return r == '$' || r == '_' || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') ||
         r >= 0x80;
}

}  // namespace

namespace {

constexpr std::array<bool, 256> htmlSpecial() {
  std::array<bool, 256> t{};
  for (std::size_t c = 0; c < 128; ++c) t[c] = !kHTML[c].empty();
  return t;
}
constexpr std::array<bool, 256> kHTMLSpecial = htmlSpecial();

// The first byte from p on that HTML escaping replaces, or end. Most values
// have none or few, so whole blocks are tested at once where the processor
// allows.
const char* nextHTMLSpecial(const char* p, const char* const end) {
#if defined(__SSE2__)
  const __m128i quot = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&'), apos = _mm_set1_epi8('\'');
  const __m128i plus = _mm_set1_epi8('+'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  const __m128i nul = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(b, quot), _mm_cmpeq_epi8(b, amp));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(b, apos), _mm_cmpeq_epi8(b, plus)));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(b, lt), _mm_cmpeq_epi8(b, gt)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, nul));
    if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; p != end; ++p)
    if (kHTMLSpecial[static_cast<unsigned char>(*p)]) return p;
  return end;
}

}  // namespace

void AppendHTMLEscaped(std::string_view s, std::string& out) {
  const char* p = s.data();
  const char* const end = p + s.size();
  const char* written = p;
  for (; (p = nextHTMLSpecial(p, end)) != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    out.append(written, static_cast<std::size_t>(p - written));
    out += kHTML[c];
    written = p + 1;
  }
  out.append(written, static_cast<std::size_t>(end - written));
}

void AppendJSStrEscaped(std::string_view s, std::string& out) { appendJSEscaped(s, out, false); }

void AppendJSRegexpEscaped(std::string_view s, std::string& out) {
  if (s.empty()) {
    out += "(?:)";  // an empty regexp literal would be a comment
    return;
  }
  appendJSEscaped(s, out, true);
}

bool IsSafeURL(std::string_view s) {
  const auto colon = s.find(':');
  if (colon == std::string_view::npos) return true;
  const auto scheme = s.substr(0, colon);
  if (scheme.find('/') != std::string_view::npos) return true;  // the colon is in the path
  auto is = [&](std::string_view want) {
    if (scheme.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i)
      if ((scheme[i] | 0x20) != want[i]) return false;
    return true;
  };
  return is("http") || is("https") || is("mailto");
}

void AppendURLEscaped(std::string_view s, bool norm, std::string& out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      // Single quotes and parentheses are left to the escaping below so the
      // URL can stand in single-quoted attributes.
      case '!': case '#': case '$': case '&': case '*': case '+': case ',': case '/': case ':': case ';':
      case '=': case '?': case '@': case '[': case ']':
        if (norm) continue;
        break;
      case '-': case '.': case '_': case '~':
        continue;
      case '%':
        if (norm && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) continue;
        break;
      default:
        if (isAlnum(c)) continue;
        break;
    }
    out.append(s.data() + written, i - written);
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
    written = i + 1;
  }
  out.append(s.data() + written, s.size() - written);
}

void AppendQueryEscaped(std::string_view s, std::string& out) {
  static constexpr char kUpper[] = "0123456789ABCDEF";
  for (const char c : s) {
    if (isAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kUpper[b >> 4];
      out += kUpper[b & 0xF];
    }
  }
}

void AppendSrcsetEscaped(std::string_view s, std::string& out) {
  std::size_t from = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ',') {
      appendSrcsetElement(s.substr(from, i - from), out);
      if (i < s.size()) out += ',';
      from = i + 1;
    }
  }
}

void AppendJSONString(std::string_view s, std::string& out) {
  out += '"';
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const auto r = text::DecodeRune(s, i);
      if (r.value == 0xFFFD && r.width == 1) {
        out.append(s.substr(written, i - written));
        out += "\\ufffd";
        written = i + 1;
      } else if (r.value == 0x2028 || r.value == 0x2029) {
        out.append(s.substr(written, i - written));
        appendU(r.value, out);
        written = i + r.width;
      }
      i += r.width;
      continue;
    }
    const char* repl = nullptr;
    switch (c) {
      case '"': repl = "\\\""; break;
      case '\\': repl = "\\\\"; break;
      case '\n': repl = "\\n"; break;
      case '\r': repl = "\\r"; break;
      case '\t': repl = "\\t"; break;
      default: break;
    }
    if (repl || c < 0x20 || c == '<' || c == '>' || c == '&') {
      out.append(s.substr(written, i - written));
      if (repl) out += repl;
      else appendU(c, out);
      written = i + 1;
    }
    ++i;
  }
  out.append(s.substr(written));
  out += '"';
}

bool AppendJSON(const Value& v, std::string& out) { return appendJSON(v, out, 0); }

void AppendJSValue(const Value& v, std::string& out) {
  const std::size_t start = out.size();
  if (!AppendJSON(v, out)) {
    out.resize(start);
    out += " /* ";
    out += v.TypeName();
    out += " has no JSON form */null ";
    return;
  }
  if (out.size() == start) {
    out += " null ";
    return;
  }
  // A record's own writer may put anything here: its line terminators and
  // "<" must not end the script or the string.
  std::string safe;
  std::size_t written = start;
  for (std::size_t i = start; i < out.size();) {
    if (const auto c = static_cast<unsigned char>(out[i]); c < 0x80 && c != '<') {
      ++i;
      continue;
    }
    const auto r = text::DecodeRune(out, i);
    if (r.value == 0x2028 || r.value == 0x2029 || r.value == '<') {
      safe.append(out, written, i - written);
      appendU(r.value, safe);
      written = i + r.width;
    }
    i += r.width;
  }
  if (written != start) {
    safe.append(out, written);
    out.resize(start);
    out += safe;
  }
  // Keep a number or a word from running into a neighbouring keyword.
  const char32_t first = text::DecodeRune(out, start).value;
  const char32_t last = static_cast<unsigned char>(out.back());
  if (isJSIdentPart(first) || isJSIdentPart(last)) {
    out.insert(start, 1, ' ');
    out += ' ';
  }
}

}  // namespace vrn::platform::tmpl::detail
