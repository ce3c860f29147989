// The escapers read sixteen bytes at a time and write through a pointer into
// room they asked for; these tests hold them to the plain byte-by-byte rules
// wherever a byte falls: at the start, inside and at the end of a block, in
// the short tail, in texts shorter than a block, across the blocks that long
// texts are cut into, and behind what the output already held. Each test
// runs on the sixteen-byte writers and on the byte loop that processors
// without them take.

#include "platform/tmpl/escapers.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vrn::platform::tmpl::detail {
namespace {

// The rules, one byte at a time.
std::string htmlRule(std::string_view s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '\0': out += "\xEF\xBF\xBD"; break;
      case '"': out += "&#34;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '+': out += "&#43;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool isHexDigit(char c) { return std::string_view("0123456789abcdefABCDEF").find(c) != std::string_view::npos; }

std::string urlRule(std::string_view s, bool norm) {
  const std::string_view unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  const std::string_view reserved = "!#$&*+,/:;=?@[]";
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool validEscape = c == '%' && i + 2 < s.size() && isHexDigit(s[i + 1]) && isHexDigit(s[i + 2]);
    if (unreserved.find(c) != std::string_view::npos || (norm && (reserved.find(c) != std::string_view::npos || validEscape))) {
      out += c;
    } else {
      const char* hex = "0123456789abcdef";
      out += '%';
      out += hex[static_cast<unsigned char>(c) >> 4];
      out += hex[static_cast<unsigned char>(c) & 0xF];
    }
  }
  return out;
}

// JSON of ASCII text (the UTF-8 rules have cases of their own below).
std::string jsonRule(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (b < 0x20 || c == '<' || c == '>' || c == '&') {
      const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[b >> 4];
      out += hex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Escaper {
  const char* name;
  std::function<void(std::string_view, std::string&)> fast;
  std::function<std::string(std::string_view)> rule;
  bool asciiOnly;  // the rule above covers only ASCII
};

void urlInAttr(std::string_view s, std::string& out) {
  Sink sink(out);
  WriteURLEscaped(s, true, true, sink);
}

void queryInAttr(std::string_view s, std::string& out) {
  Sink sink(out);
  WriteURLEscaped(s, false, true, sink);
}

const std::vector<Escaper>& escapers() {
  static const std::vector<Escaper> all = {
      {"html", AppendHTMLEscaped, htmlRule, false},
      {"url path", [](std::string_view s, std::string& out) { AppendURLEscaped(s, true, out); },
       [](std::string_view s) { return urlRule(s, true); }, false},
      {"url query", [](std::string_view s, std::string& out) { AppendURLEscaped(s, false, out); },
       [](std::string_view s) { return urlRule(s, false); }, false},
      // In a quoted attribute the URL is HTML-escaped as well, in one pass.
      {"url path in attribute", urlInAttr, [](std::string_view s) { return htmlRule(urlRule(s, true)); }, false},
      {"url query in attribute", queryInAttr, [](std::string_view s) { return htmlRule(urlRule(s, false)); }, false},
      {"json", AppendJSONString, jsonRule, true},
  };
  return all;
}

std::string fast(const Escaper& e, std::string_view s, std::string prefix = "") {
  e.fast(s, prefix);
  return prefix;
}

class Escapers : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { was_ = UseWideEscapers(GetParam()); }
  void TearDown() override { UseWideEscapers(was_); }

 private:
  bool was_ = true;
};

INSTANTIATE_TEST_SUITE_P(Writers, Escapers, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Bytewise"; });

TEST_P(Escapers, EveryByteAtEveryPlaceOfABlock) {
  for (const Escaper& e : escapers()) {
    SCOPED_TRACE(e.name);
    for (int b = 0; b < (e.asciiOnly ? 128 : 256); ++b) {
      const char c = static_cast<char>(b);
      for (const std::size_t length : {1, 2, 7, 15, 16, 17, 31, 32, 33, 47}) {
        for (std::size_t at = 0; at < length; ++at) {
          std::string s(length, 'a');
          s[at] = c;
          if (fast(e, s) != e.rule(s)) {
            ADD_FAILURE() << "byte " << b << " at " << at << " of " << length << ": " << fast(e, s);
            break;
          }
        }
      }
    }
  }
}

TEST_P(Escapers, TextsThatNeedMuchOrNothing) {
  std::vector<std::string> texts = {"", "a", "plain words and digits 0123456789", std::string(100, 'x'),
                                    std::string(300, 'x') + "<\"%" + std::string(20, 'y')};  // long: copied up to the "<"
  for (const char* crowd : {"<>&\"'+", "%", "%%41%4g%4", "\"\\\n\r\t\x01", " ?#[]@!$&'()*+,;="}) {
    std::string s;
    for (int i = 0; i < 12; ++i) s += crowd;
    texts.push_back(s);
  }
  for (const Escaper& e : escapers()) {
    SCOPED_TRACE(e.name);
    for (const std::string& s : texts) {
      SCOPED_TRACE(s);
      EXPECT_EQ(fast(e, s), e.rule(s));
      EXPECT_EQ(fast(e, s, "kept|"), "kept|" + e.rule(s));
    }
  }
}

// Texts longer than the 16 KiB blocks that the room is asked for in.
TEST_P(Escapers, LongTextsAcrossTheirBlocks) {
  for (const Escaper& e : escapers()) {
    SCOPED_TRACE(e.name);
    for (const std::size_t length : {16 * 1024 - 1, 16 * 1024, 16 * 1024 + 1, 40000}) {
      std::string s(length, 'q');
      for (std::size_t i = 0; i < length; i += 997) s[i] = '<';
      for (const std::size_t edge : {std::size_t{16 * 1024 - 2}, std::size_t{16 * 1024 - 1}, std::size_t{16 * 1024}}) {
        if (edge < length) s[edge] = '"';
      }
      s[length - 1] = '&';
      EXPECT_EQ(fast(e, s), e.rule(s)) << length;
      const std::string all(length, '"');  // every byte grows
      EXPECT_EQ(fast(e, all), e.rule(all)) << length;
    }
  }
}

TEST_P(Escapers, PercentSignsOfAPath) {
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"%41", "%41"},
           {"%4", "%254"},
           {"%", "%25"},
           {"a%zz", "a%25zz"},
           {"%4G1", "%254G1"},
           {std::string(15, 'a') + "%2f", std::string(15, 'a') + "%2f"},  // the escape starts a block's last byte
           {std::string(14, 'a') + "%2", std::string(14, 'a') + "%252"},
           {std::string(30, 'a') + "%41b", std::string(30, 'a') + "%41b"},
       }) {
    SCOPED_TRACE(in);
    std::string out;
    AppendURLEscaped(in, true, out);
    EXPECT_EQ(out, want);
    out.clear();
    AppendURLEscaped(in, false, out);  // a query value encodes every "%"
    EXPECT_EQ(out, urlRule(in, false));
  }
}

TEST_P(Escapers, JSONStringsOfUTF8) {
  const std::string euro = "\xE2\x82\xAC";          // U+20AC, kept
  const std::string clef = "\xF0\x9D\x84\x9E";      // U+1D11E, kept
  const std::string umlaut = "\xC3\xA4";            // U+00E4, kept
  const std::string separator = "\xE2\x80\xA8";     // U+2028, escaped
  const std::string paragraph = "\xE2\x80\xA9";     // U+2029, escaped
  const std::string pad(14, 'a');                   // puts what follows on a block's edge
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {euro + umlaut + clef, euro + umlaut + clef},
           {pad + euro + pad, pad + euro + pad},
           {pad + clef, pad + clef},
           {pad + "a" + clef + pad, pad + "a" + clef + pad},
           {separator + "x" + paragraph, "\\u2028x\\u2029"},
           {pad + separator, pad + "\\u2028"},
           {"\xFF", "\\ufffd"},                            // never UTF-8
           {"a\x80" "b", "a\\ufffdb"},                     // a continuation byte alone
           {"\xE2\x82", "\\ufffd\\ufffd"},                 // cut short at the end
           {pad + "\xE2\x82", pad + "\\ufffd\\ufffd"},
           {"\xC0\xAF", "\\ufffd\\ufffd"},                 // an overlong form
           {"\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},      // a surrogate
           {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},               // U+FFFD itself is kept
       }) {
    SCOPED_TRACE(in);
    std::string out;
    AppendJSONString(in, out);
    EXPECT_EQ(out, "\"" + want + "\"");
  }
  // A character on the edge of the 16 KiB blocks is read whole.
  for (std::size_t shift = 0; shift < 4; ++shift) {
    const std::string head(16 * 1024 - shift, 'a');
    std::string out;
    AppendJSONString(head + clef + separator + "z", out);
    EXPECT_EQ(out, "\"" + head + clef + "\\u2028z\"") << shift;
  }
}

// Short texts are read sixteen bytes at a time where those bytes lie in one
// page; a text that ends where readable memory ends (here: before a page that
// may not be read) is escaped without reading on.
TEST_P(Escapers, TextsThatEndWhereMemoryEnds) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* const map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* const base = static_cast<char*>(map);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  const std::string crowd = "a<b\"c&d'e+f%g h\x01/";  // something for every escaper
  for (const Escaper& e : escapers()) {
    SCOPED_TRACE(e.name);
    for (std::size_t length = 1; length <= 40; ++length) {
      std::string s;
      while (s.size() < length) s += crowd;
      s.resize(length);
      for (const std::size_t before : {std::size_t{0}, std::size_t{40}}) {  // the text alone, or behind others
        char* const text = base + page - length;
        std::memset(base + page - 128, 'x', 128 - length);
        std::memcpy(text, s.data(), length);
        const std::string_view in(text - before, length + before);
        EXPECT_EQ(fast(e, in), e.rule(in)) << length;
      }
    }
  }
  munmap(map, 2 * page);
}

}  // namespace
}  // namespace vrn::platform::tmpl::detail
