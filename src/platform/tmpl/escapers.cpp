#include "platform/tmpl/escapers.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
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
constexpr bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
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

// foreign is set when a record's own writer wrote part of the text.
bool appendJSON(const Value& v, std::string& out, int depth, bool& foreign) {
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
      for (std::size_t i = 0; i < v.ListSize(); ++i) {
        if (!first) out += ',';
        first = false;
        if (!appendJSON(v.ListAt(i), out, depth + 1, foreign)) return false;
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
        if (!appendJSON(e, out, depth + 1, foreign)) return false;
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
        foreign = true;
        return true;
      }
      out += '{';
      bool first = true;
      for (const auto& f : type.Fields()) {
        if (!first) out += ',';
        first = false;
        AppendJSONString(f.name, out);
        out += ':';
        if (!appendJSON(v.KeepingAlive(f.get(v.RecordPointer())), out, depth + 1, foreign)) return false;
      }
      out += '}';
      return true;
    }
  }
  return false;
}

// Escapes "<" and the line terminators U+2028 and U+2029 in out from start on.
void makeScriptSafe(std::string& out, std::size_t start) {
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
}

bool isJSIdentPart(char32_t r) {
  return r == '$' || r == '_' || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') ||
         r >= 0x80;
}

// Byte-wise escaping. Each byte has a replacement of at most seven bytes,
// kept in eight so that one store writes it; an empty one copies the byte.
// A writer asks the sink for the most its input can grow to and then writes
// without further checks. Where the processor has SSSE3, sixteen bytes are
// classified at once and stored as they are; the replacements are then
// written over them, each followed by the rest of the block.
struct Repl {
  char text[7] = {};
  uint8_t size = 0;
};
static_assert(sizeof(Repl) == 8);
using ReplTable = std::array<Repl, 256>;

constexpr Repl repl(std::string_view t) {
  Repl r;
  for (std::size_t i = 0; i < t.size(); ++i) r.text[i] = t[i];
  r.size = static_cast<uint8_t>(t.size());
  return r;
}

constexpr ReplTable htmlTable() {
  ReplTable t{};
  t[0] = repl("\uFFFD");
  t['"'] = repl("&#34;");
  t['&'] = repl("&amp;");
  t['\''] = repl("&#39;");
  t['+'] = repl("&#43;");
  t['<'] = repl("&lt;");
  t['>'] = repl("&gt;");
  return t;
}
constexpr ReplTable kHTML = htmlTable();

// Single quotes and parentheses are encoded so that a URL can stand in a
// single-quoted attribute; norm keeps the reserved characters of a path.
constexpr bool urlKeeps(char c, bool norm) {
  if (isAlnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':
      return true;
    case '!': case '#': case '$': case '&': case '*': case '+': case ',': case '/': case ':': case ';':
    case '=': case '?': case '@': case '[': case ']':
      return norm;
    default:
      return false;
  }
}

// '%' is encoded too, unless norm finds a valid escape after it.
constexpr ReplTable urlTable(bool norm, bool inAttr) {
  ReplTable t{};
  for (unsigned b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (!urlKeeps(c, norm)) {
      const char text[] = {'%', kHex[b >> 4], kHex[b & 0xF]};
      t[b] = repl(std::string_view(text, 3));
    } else if (inAttr && kHTML[b].size != 0) {
      t[b] = kHTML[b];
    }
  }
  return t;
}
constexpr ReplTable kURLNorm = urlTable(true, false);
constexpr ReplTable kURLNormInAttr = urlTable(true, true);
constexpr ReplTable kURLQuery = urlTable(false, false);

// JSON strings: quotes, backslashes, control characters and < > & (which
// could end a script or start an entity); bytes from 0x80 on are read as
// UTF-8 by the writer below.
constexpr ReplTable jsonTable() {
  ReplTable t{};
  for (unsigned b = 0; b < 0x20; ++b) {
    const char text[] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
    t[b] = repl(std::string_view(text, 6));
  }
  t['<'] = repl("\\u003c");
  t['>'] = repl("\\u003e");
  t['&'] = repl("\\u0026");
  t['"'] = repl("\\\"");
  t['\\'] = repl("\\\\");
  t['\n'] = repl("\\n");
  t['\r'] = repl("\\r");
  t['\t'] = repl("\\t");
  return t;
}
constexpr ReplTable kJSON = jsonTable();

// The bytes of a set as two tables of 16 entries, for a classification by
// nibbles: byte b is in the set when lo[b & 15] & hi[b >> 4] is not 0.
// High nibbles with the same set of low nibbles share a bit; a set needs at
// most eight such groups.
struct NibbleSets {
  std::array<uint8_t, 16> lo{}, hi{};
};

constexpr NibbleSets nibbleSets(const std::array<bool, 256>& in) {
  NibbleSets n;
  std::array<uint16_t, 8> groups{};
  unsigned count = 0;
  for (unsigned h = 0; h < 16; ++h) {
    uint16_t lows = 0;
    for (unsigned l = 0; l < 16; ++l)
      if (in[h * 16 + l]) lows = static_cast<uint16_t>(lows | (1u << l));
    if (lows == 0) continue;
    unsigned g = 0;
    while (g < count && groups[g] != lows) ++g;
    if (g == count) {
      if (count == groups.size()) throw "more than eight groups of high nibbles";  // stops the constant evaluation
      groups[count++] = lows;
    }
    n.hi[h] = static_cast<uint8_t>(n.hi[h] | (1u << g));
    for (unsigned l = 0; l < 16; ++l)
      if (lows & (1u << l)) n.lo[l] = static_cast<uint8_t>(n.lo[l] | (1u << g));
  }
  return n;
}

// The bytes that the table replaces, and those from 0x80 on where they are
// read as UTF-8.
constexpr std::array<bool, 256> replaced(const ReplTable& t, bool utf8) {
  std::array<bool, 256> in{};
  for (unsigned b = 0; b < 256; ++b) in[b] = t[b].size != 0 || (utf8 && b >= 0x80);
  return in;
}

inline void put(const Repl& r, char*& d) {
  std::memcpy(d, r.text, sizeof r);
  d += r.size;
}

void appendU(char32_t r, char*& d) {
  const char text[] = {'\\', 'u', kHex[(r >> 12) & 0xF], kHex[(r >> 8) & 0xF], kHex[(r >> 4) & 0xF], kHex[r & 0xF]};
  std::memcpy(d, text, sizeof text);
  d += sizeof text;
}

// What each escaper does: kWidth is the most a byte can grow to, kSet the
// bytes that need more than a copy, and emit writes the replacement of the
// byte at p (looking ahead as far as end) and moves on.
struct htmlEscaper {
  static constexpr std::size_t kWidth = 5;
  static constexpr bool kOneByte = true;
  static constexpr std::array<bool, 256> kSet = replaced(kHTML, false);
  static void emit(const char*& p, const char*, char*& d) { put(kHTML[static_cast<unsigned char>(*p++)], d); }
};

template <bool kNorm, bool kInAttr>
struct urlEscaper {
  static constexpr std::size_t kWidth = kInAttr ? 5 : 3;
  static constexpr bool kOneByte = true;
  static constexpr const ReplTable& kTable = kNorm ? (kInAttr ? kURLNormInAttr : kURLNorm) : kURLQuery;
  static constexpr std::array<bool, 256> kSet = replaced(kTable, false);
  static void emit(const char*& p, const char* end, char*& d) {
    if (kNorm && *p == '%' && end - p > 2 && isHex(p[1]) && isHex(p[2])) {
      *d++ = *p++;
      return;
    }
    put(kTable[static_cast<unsigned char>(*p++)], d);
  }
};

struct jsonEscaper {
  static constexpr std::size_t kWidth = 6;
  static constexpr bool kOneByte = false;  // a UTF-8 character at once
  static constexpr std::array<bool, 256> kSet = replaced(kJSON, true);
  // Invalid UTF-8 becomes U+FFFD; the line and paragraph separators, which
  // end a line in older scripts, are escaped.
  static void emit(const char*& p, const char* end, char*& d) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      put(kJSON[static_cast<unsigned char>(*p++)], d);
      return;
    }
    const auto r = text::DecodeRune(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
    if ((r.value == 0xFFFD && r.width == 1) || r.value == 0x2028 || r.value == 0x2029) {
      appendU(r.value, d);
    } else {
      for (std::size_t i = 0; i < r.width; ++i) d[i] = p[i];
      d += r.width;
    }
    p += r.width;
  }
};

// Room the writers ask for beyond kWidth bytes per byte: the blocks stored
// ahead, the eight-byte replacements, and a character that starts before
// the end of a block and ends after it.
constexpr std::size_t kSlack = 32;

// Long texts go in blocks, so that the room asked for stays small.
constexpr std::size_t kBlock = 16 * 1024;
// A text up to this long is escaped in one pass; a longer one is first
// scanned for its first byte to replace, and what comes before is copied,
// so that the room asked for is only that of the rest.
constexpr std::size_t kShortText = 256;

// The escaping of a text with the writer W of blocks of bytes; put in place
// where it is used, so that the SSSE3 writer's calls are made in SSSE3 code.
template <class E, class W>
[[gnu::always_inline]] inline void escapeWith(std::string_view s, Sink& out) {
  const char* p = s.data();
  const char* const end = p + s.size();
  if (s.size() > kShortText) {
    const char* const first = W::template firstByte<E>(p, end);
    out.Append(std::string_view(p, static_cast<std::size_t>(first - p)));  // most texts: all of them
    p = first;
  }
  while (p < end) {
    // A character across the end of a block is read whole: the writers look
    // ahead as far as the text goes, and the slack holds what it writes.
    const char* const stop = end - p > static_cast<std::ptrdiff_t>(kBlock) ? p + kBlock : end;
    char* const d = out.Room(static_cast<std::size_t>(stop - p) * E::kWidth + kSlack);
    out.Wrote(W::template writeBytes<E>(p, stop, s.data(), end, d));
  }
}

// One byte at a time.
struct Narrow {
  template <class E>
  static const char* firstByte(const char* p, const char* end) {
    while (p != end && !E::kSet[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }
  template <class E>
  static char* writeBytes(const char*& p, const char* stop, const char*, const char* end, char* d) {
    while (p < stop) {
      if (E::kSet[static_cast<unsigned char>(*p)]) E::emit(p, end, d);
      else *d++ = *p++;
    }
    return d;
  }
};

#if defined(__x86_64__)
// Everything in this namespace is compiled for SSSE3 and called only once
// the processor was found to have it; clang takes the target through an attribute.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
namespace ssse3 {


inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(char* d, __m128i b) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), b); }

// The block's bytes from lane `from` on, moved down to lane 0 (0 <= from <= 16).
inline __m128i from(__m128i b, unsigned from) {
  static constexpr auto kLanes = [] {
    std::array<uint8_t, 32> t{};
    for (unsigned i = 0; i < 32; ++i) t[i] = i < 16 ? static_cast<uint8_t>(i) : 0x80;
    return t;
  }();
  return _mm_shuffle_epi8(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes.data() + from)));
}

// One bit per byte of the block that is in E's set.
template <class E>
unsigned mask(__m128i b) {
  static constexpr NibbleSets kSets = nibbleSets(E::kSet);
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSets.lo.data()));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSets.hi.data()));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i l = _mm_shuffle_epi8(lo, _mm_and_si128(b, nibble));
  const __m128i h = _mm_shuffle_epi8(hi, _mm_and_si128(_mm_srli_epi16(b, 4), nibble));
  const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(l, h), _mm_setzero_si128());
  return static_cast<unsigned>(_mm_movemask_epi8(none)) ^ 0xFFFF;
}

// Sixteen bytes from p, of which only n < 16 belong to the text [begin, end):
// read in place where the text holds 16 bytes from p or up to p + n; read
// from p where those 16 bytes lie in one page of memory, which can then be
// read as a whole (the bytes after the text are never used); else from a
// copy. The address sanitiser would take the read across the text's end for
// a fault, so it does not watch this one.
__attribute__((no_sanitize("address"))) inline __m128i loadTail(const char* p, unsigned n, const char* begin,
                                                                 const char* end) {
  constexpr std::uintptr_t kPage = 4096;
  if (end - p >= 16 || (reinterpret_cast<std::uintptr_t>(p) & (kPage - 1)) <= kPage - 16)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (p + n - begin >= 16) return from(load(p + n - 16), 16 - n);
  char padded[16] = {};
  CopyShort(padded, p, n);
  return load(padded);
}

// Sixteen bytes at a time.
struct Wide {
  template <class E>
  static const char* firstByte(const char* p, const char* end) {
    const char* const begin = p;
    for (; end - p >= 16; p += 16)
      if (const unsigned m = mask<E>(load(p))) return p + __builtin_ctz(m);
    if (p == end) return end;
    const auto n = static_cast<unsigned>(end - p);
    const unsigned m = mask<E>(loadTail(p, n, begin, end)) & ((1u << n) - 1);
    return m ? p + __builtin_ctz(m) : end;
  }

  // [p, stop) in blocks of sixteen bytes: a block is classified once and
  // written in the pieces between the bytes it replaces. An escaper whose
  // emit may take more than one byte (UTF-8) goes back to the byte after it.
  template <class E>
  static char* writeBytes(const char*& pos, const char* stop, const char* begin, const char* end, char* d) {
    const char* p = pos;  // a copy: pos could be reached by the writes through d, and be read again after each
    while (p < stop) {
      const auto n = static_cast<unsigned>(stop - p < 16 ? stop - p : 16);
      const __m128i b = n == 16 ? load(p) : loadTail(p, n, begin, end);
      unsigned m = mask<E>(b) & (n == 16 ? 0xFFFFu : (1u << n) - 1);
      store(d, b);
      if (m == 0) {
        p += n;
        d += n;
        continue;
      }
      if constexpr (!E::kOneByte) {
        const auto k = static_cast<unsigned>(__builtin_ctz(m));
        p += k;
        d += k;
        E::emit(p, end, d);
        continue;
      }
      unsigned done = 0;  // the lanes written
      do {
        const auto k = static_cast<unsigned>(__builtin_ctz(m));
        d += k - done;
        const char* at = p + k;
        E::emit(at, end, d);
        done = k + 1;
        store(d, from(b, done));
        m &= m - 1;
      } while (m);
      d += n - done;
      p += n;
    }
    pos = p;
    return d;
  }
};

template <class E>
void writeEscaped(std::string_view s, Sink& out) {
  escapeWith<E, Wide>(s, out);
}

}  // namespace ssse3
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Static initialisers may run before the processor is probed: probe first.
bool hasSSSE3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}

#endif

// Set when this file's statics are made; a text escaped by another file's
// static initialiser before then takes the byte loop, with the same result.
#if defined(__x86_64__)
bool wide = hasSSSE3();
#else
bool wide = false;
#endif

template <class E>
void writeEscaped(std::string_view s, Sink& out) {
#if defined(__x86_64__)
  if (wide) return ssse3::writeEscaped<E>(s, out);
#endif
  escapeWith<E, Narrow>(s, out);
}

}  // namespace

bool UseWideEscapers(bool on) {
  const bool was = wide;
#if defined(__x86_64__)
  wide = on && hasSSSE3();
#else
  static_cast<void>(on);
  wide = false;
#endif
  return was;
}

void WriteHTMLEscaped(std::string_view s, Sink& out) { writeEscaped<htmlEscaper>(s, out); }

void AppendHTMLEscaped(std::string_view s, std::string& out) {
  Sink sink(out);
  WriteHTMLEscaped(s, sink);
}

void WriteURLEscaped(std::string_view s, bool norm, bool inAttr, Sink& out) {
  if (!norm) writeEscaped<urlEscaper<false, false>>(s, out);  // leaves nothing that HTML would escape
  else if (inAttr) writeEscaped<urlEscaper<true, true>>(s, out);
  else writeEscaped<urlEscaper<true, false>>(s, out);
}

void AppendURLEscaped(std::string_view s, bool norm, std::string& out) {
  Sink sink(out);
  WriteURLEscaped(s, norm, false, sink);
}

void WriteJSONString(std::string_view s, Sink& out) {
  out.Append('"');
  writeEscaped<jsonEscaper>(s, out);
  out.Append('"');
}

void AppendJSONString(std::string_view s, std::string& out) {
  Sink sink(out);
  WriteJSONString(s, sink);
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

void AppendJSValue(const Value& v, std::string& out) {
  const std::size_t start = out.size();
  bool foreign = false;
  if (!appendJSON(v, out, 0, foreign)) {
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
  // "<" must not end the script or the string. The strings written here
  // have them escaped already.
  if (foreign) makeScriptSafe(out, start);
  // Keep a number or a word from running into a neighbouring keyword.
  const char32_t first = text::DecodeRune(out, start).value;
  const char32_t last = static_cast<unsigned char>(out.back());
  if (isJSIdentPart(first) || isJSIdentPart(last)) {
    out.insert(start, 1, ' ');
    out += ' ';
  }
}

}  // namespace vrn::platform::tmpl::detail
