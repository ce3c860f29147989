// Hostile values in every context come out inert: they cannot close the
// string, attribute, element or script they land in, cannot start markup,
// and cannot turn a URL into script. Where the browser decodes what we wrote
// (entities, JSON, JS escapes) the decoded text is the value itself.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/tmpl/render_test_util.h"

namespace vrn::platform::tmpl {
namespace {

// Each entry runs through every TEST_P below, so a srcset candidate also lands in script strings
// and a quote breaker in URLs. Most checks compare the decoded output with the entry, so a new one
// has to pass in all of those contexts.
const std::vector<std::string> kPayloads = {
    "<script>alert(1)</script>",
    "\"><script>alert(1)</script>",
    "'><img src=x onerror=alert(1)>",
    "</script><script>alert(1)</script>",
    "</ScRiPt >",
    "<!-- -->",
    "javascript:alert(1)",
    "JaVaScRiPt:alert(1)",
    "JAVASCRIPT:alert(1)",
    "java&#x09;script:alert(1)",
    "javascript&colon;alert(1)",
    " javascript:alert(1)",
    "java\tscript:alert(1)",
    "\njavascript:alert(1)",
    "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==",
    "vbscript:msgbox(1)",
    "\" onmouseover=\"alert(1)",
    "' onfocus='alert(1)",
    "x onclick=alert(1)",
    "line\u2028sep\u2029para\nnl\rcr",
    "\\\"; alert(1); //",
    "\\'; alert(1); //",
    "`${alert(1)}`",
    "*/ alert(1) /*",
    "&amp;&lt;&#34;",
    // Image candidates, where a srcset takes them.
    "javascript:alert(1) 2x",
    "/ok.png 1x, javascript:alert(1) 2x",
    "/ok.png 1x,JavaScript:alert(1)",
    "/ok.png 1x onerror=alert(1)",
    "/ok.png 100w, data:image/svg+xml,<svg onload=alert(1)> 2x",
};

// The entities the escaper writes, decoded as a browser would.
std::string decodeEntities(std::string s) {
  // The loop makes one pass and does not read decoded text again: "&amp;lt;" gives "&lt;" and not
  // "<". Otherwise a payload that itself contains entities would not compare equal to its own
  // escaped form.
  const std::vector<std::pair<std::string, std::string>> entities = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&#34;", "\""}, {"&#39;", "'"}, {"&#43;", "+"}, {"&amp;", "&"}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool matched = false;
    for (const auto& [e, c] : entities) {
      if (s.compare(i, e.size(), e) == 0) {
        out += c;
        i += e.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += s[i++];
  }
  return out;
}

bool has(const std::string& s, std::string_view what) { return s.find(what) != std::string::npos; }

bool hasLineTerminator(const std::string& s) {
  return has(s, "\n") || has(s, "\r") || has(s, "\u2028") || has(s, "\u2029");
}

// The part of the output that the action wrote.
std::string inserted(const std::string& prefix, const std::string& suffix, const std::string& payload) {
  const std::string out = test::Render(prefix + "{{.}}" + suffix, Value(payload));
  // The template's own text has to come out unchanged around the value. An error text from Render
  // fails here too, since it does not start with the prefix.
  EXPECT_TRUE(out.starts_with(prefix) && out.ends_with(suffix)) << out;
  // EXPECT_TRUE does not stop the test, and for a shorter output the subtraction below would wrap
  // around to a huge count. With "<p>" and "</p>" an output of 12 characters leaves 12 - 3 - 4 =
  // 5.
  if (out.size() < prefix.size() + suffix.size()) return out;
  return out.substr(prefix.size(), out.size() - prefix.size() - suffix.size());
}

// parse throws on text that is not one whole JSON value, and get throws when that value is not a
// string; either way the test fails.
std::string jsonText(const std::string& s) { return nlohmann::json::parse(s).get<std::string>(); }

class Injection : public ::testing::TestWithParam<std::string> {};

// In a textarea or title a browser decodes entities and looks for no tag but the element's own end
// tag, so the same two checks serve all three elements: no angle bracket, and nothing of the value
// lost.
TEST_P(Injection, HTMLTextAndRCDATA) {
  const std::string& p = GetParam();
  for (const auto& [pre, post] : std::vector<std::pair<std::string, std::string>>{
           {"<p>", "</p>"}, {"<textarea>", "</textarea>"}, {"<title>", "</title>"}}) {
    SCOPED_TRACE(pre);
    const std::string got = inserted(pre, post, p);
    EXPECT_FALSE(has(got, "<") || has(got, ">")) << got;
    EXPECT_EQ(decodeEntities(got), p);
  }
}

TEST_P(Injection, QuotedAttributes) {
  const std::string& p = GetParam();
  for (const auto& [pre, post] : std::vector<std::pair<std::string, std::string>>{
           {"<p title=\"", "\">"}, {"<p title='", "'>"}, {"<input value=\"", "\">"}}) {
    SCOPED_TRACE(pre);
    const std::string got = inserted(pre, post, p);
    EXPECT_FALSE(has(got, "\"") || has(got, "'") || has(got, "<")) << got;
    EXPECT_EQ(decodeEntities(got), p);
  }
}

TEST_P(Injection, URLAttributes) {
  const std::string& p = GetParam();
  for (const auto& attr : {"href", "src", "action", "formaction", "cite", "poster", "data"}) {
    SCOPED_TRACE(attr);
    const std::string pre = std::string("<a ") + attr + "=\"";
    // A browser decodes entities before it reads the URL, so the checks look at the decoded text,
    // where a quote written as "&#34;" counts as a quote.
    const std::string got = decodeEntities(inserted(pre, "\">", p));
    EXPECT_FALSE(has(got, "\"") || has(got, "<") || has(got, " ") || hasLineTerminator(got)) << got;
    // The part before the first colon is taken as a scheme only if it holds no slash: in "/a:b"
    // the colon belongs to a path.
    const std::string scheme = got.substr(0, got.find(':'));
    if (got.find(':') != std::string::npos && scheme.find('/') == std::string::npos) {
      std::string lower;
      for (char c : scheme) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(lower == "http" || lower == "https" || lower == "mailto") << got;
    }
  }
  // After a query mark only unreserved characters and escapes remain.
  const std::string query = inserted("<a href=\"/s?q=", "\">", p);
  // This output is checked without decoding. '&' is not in the set, so an entity would fail as
  // well.
  EXPECT_EQ(query.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789%-._~"),
            std::string::npos)
      << query;
}

// Each image candidate of a srcset is a URL that runs no script, followed by
// descriptors of letters and digits only; nothing closes the attribute.
TEST_P(Injection, SrcsetCandidates) {
  const std::string& p = GetParam();
  for (const auto& [pre, post] : std::vector<std::pair<std::string, std::string>>{
           {"<img srcset=\"", "\">"}, {"<img srcset=\"/a.png 1x, ", "\">"}, {"<source srcset='", "'>"}}) {
    SCOPED_TRACE(pre);
    const std::string got = decodeEntities(inserted(pre, post, p));
    EXPECT_FALSE(has(got, "\"") || has(got, "'") || has(got, "<")) << got;
    // A comma left in the output starts a new candidate, so each piece is split off and its first
    // word is checked as a URL of its own.
    std::istringstream candidates(got);
    for (std::string candidate; std::getline(candidates, candidate, ',');) {
      std::istringstream words(candidate);
      std::string url, descriptor;
      words >> url;
      const std::string scheme = url.substr(0, url.find(':'));
      if (url.find(':') != std::string::npos && scheme.find('/') == std::string::npos) {
        std::string lower;
        for (char c : scheme) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(lower == "http" || lower == "https" || lower == "mailto") << got;
      }
      // "1x" and "100w" pass, while "onerror=alert(1)" would fail at the '='.
      while (words >> descriptor) {
        EXPECT_TRUE(std::all_of(descriptor.begin(), descriptor.end(),
                                [](unsigned char c) { return std::isalnum(c) != 0; }))
            << got;
      }
    }
  }
}

TEST_P(Injection, ScriptValues) {
  const std::string& p = GetParam();
  const std::string got = inserted("<script>var v = ", ";</script>", p);
  // Without a '<' the value can form neither an end tag nor "<!--", which the HTML parser looks
  // for in a script whatever the JavaScript around it says.
  EXPECT_FALSE(has(got, "<") || hasLineTerminator(got)) << got;
  // The action stands where an expression is expected, so its output has to bring its own quotes;
  // jsonText accepts only a complete literal.
  EXPECT_EQ(jsonText(got), p);
  // In an event handler attribute the browser decodes the entities first.
  const std::string attr = inserted("<button onclick=\"f(", ")\">", p);
  EXPECT_FALSE(has(attr, "\"") || has(attr, "'") || has(attr, "<")) << attr;
  EXPECT_EQ(jsonText(decodeEntities(attr)), p);
}

TEST_P(Injection, ScriptStringsAndRegexps) {
  const std::string& p = GetParam();
  for (const auto& [pre, post] : std::vector<std::pair<std::string, std::string>>{
           {"<script>var s = \"", "\";</script>"},
           {"<script>var s = '", "';</script>"},
           {"<a onclick=\"f('", "')\">"},
       }) {
    SCOPED_TRACE(pre);
    // A browser decodes nothing inside a script element, but decoding there too makes the test
    // stricter: a '&' left raw in front of "lt;" would turn into '<' and fail.
    const std::string got = decodeEntities(inserted(pre, post, p));
    EXPECT_FALSE(has(got, "\"") || has(got, "'") || has(got, "`") || has(got, "<") || has(got, ">") ||
                 hasLineTerminator(got))
        << got;
    EXPECT_EQ(jsonText("\"" + got + "\""), p);  // the escapes read back as the value
  }
  const std::string re = inserted("<script>var r = /", "/;</script>", p);
  EXPECT_FALSE(has(re, "<") || hasLineTerminator(re)) << re;
  for (std::size_t i = 0; i < re.size(); ++i) {
    if (re[i] == '/') {
      EXPECT_TRUE(i > 0 && re[i - 1] == '\\') << re;  // no "/" ends the literal
    }
  }
}

// The number in a test's name is the position in kPayloads, so an entry added in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Payloads, Injection, ::testing::ValuesIn(kPayloads));

TEST(InjectionRefused, ActionsInNamesAndUnquotedValues) {
  // In these places a value could name an attribute, run on into a new one, or write CSS. Render
  // returns the refusal as text that begins with "error: ".
  for (const char* text : {"<a {{.}}>", "<a on{{.}}>", "<a href={{.}}>", "<a title={{.}}>",
                           "<p style=\"{{.}}\">", "<style>{{.}}</style>"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(test::Render(text, Value("onmouseover=alert(1)")).starts_with("error: ")) << text;
  }
  // A tag cannot be opened by a value either.
  EXPECT_EQ(test::Render("<{{.}}>", Value("script")), "&lt;script>");
}

// Shapes where browsers read a tag differently from a simple reading of it;
// each hostile value once passed. An empty forbidden text means the template
// must be refused.
TEST(InjectionShapes, TagsAreReadAsBrowsersReadThem) {
  // The forbidden text is chosen to tell contexts apart. "alert(1)" together with its quotes
  // appears only when the value fills the attribute as plain text; written as a script string it
  // has escaped quotes of its own in between.
  struct Case {
    std::string text, value, forbidden;
  };
  for (const auto& [text, value, forbidden] : std::vector<Case>{
           {"<a/href=\"{{.}}\">x</a>", "javascript:alert(1)", "javascript:"},
           {"<a title=\"t\"/href=\"{{.}}\">x</a>", "javascript:alert(1)", "javascript:"},
           {"<img/onerror=\"{{.}}\">", "alert(1)", "\"alert(1)\""},
           {"<p title/onclick=\"{{.}}\">", "alert(1)", "\"alert(1)\""},
           {"<a\xc3\xa9title=\"{{.}}\">", "x onmouseover=alert(1) y", ""},
           {"<a\xc3\xa9 title=\"{{.}}\">", "x onmouseover=alert(1) y", "\" on"},
           {"<svg><script>var s = \"<img src=x title={{.}}>\"</script></svg>", "x onerror=alert(1)", ""},
           {"<svg><g><script>var s = \"{{.}}\";</script></g></svg>", "x", ""},
           {"<math><style>{{.}}</style></math>", "x", ""},
           {"<svg><title><a href=\"{{.}}\">x</a></title></svg>", "javascript:alert(1)", ""},
           {"<svg><svg></svg><script>{{.}}</script></svg>", "alert(1)", ""},
           {"<svg></svg><script>var v = {{.}};</script>", "alert(1)", "= alert(1)"},
           {"<svg/><p title=\"{{.}}\">", "\"><script>", "<script>"},
           {"<svg><text>{{.}}</text></svg>", "<img src=x onerror=alert(1)>", "<img"},
           {"<script type=\"\">var s = \"{{.}}\";</script>", "\";alert(1);\"", "\";alert"},
           {"<script type=\" Text/JavaScript \">var s = \"{{.}}\";</script>", "\";alert(1);\"", "\";alert"},
           {"<script type=\"text/jscript\">var s = \"{{.}}\";</script>", "\";alert(1);\"", "\";alert"},
           {"<script type=\"application/x-javascript\">var s = \"{{.}}\";</script>", "\";alert(1);\"", "\";alert"},
           {"<script type=\"{{.}}\">alert(1)</script>", "text/javascript", ""},
       }) {
    SCOPED_TRACE(text);
    const std::string out = test::Render(text, Value(value));
    // This asks for more than the "error: " of the test above: the message has to go on with
    // "template: ".
    if (forbidden.empty()) {
      EXPECT_TRUE(out.starts_with("error: template: ")) << out;
    } else {
      // An error message would lack the forbidden text as well, so without this line a template
      // refused by mistake would pass.
      EXPECT_FALSE(out.starts_with("error: ")) << out;
      EXPECT_FALSE(has(out, forbidden)) << out;
    }
  }
}

}  // namespace
}  // namespace vrn::platform::tmpl
