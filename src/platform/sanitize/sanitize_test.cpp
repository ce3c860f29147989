/*
 * Feeds HTML strings through Sanitize and Text and compares the result with an expected string, or
 * searches it for what must or must not be there. Table-driven tests hand pairs of input and
 * output to expectAll, which runs them against one built policy. A policy comes out of a builder
 * by Build and is used as const from then on, so cases can share it without affecting one another.
 * Tests of depth and size build policies of their own with small limits, so that short inputs
 * already reach the caps.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sanitize/policy.h"

namespace vrn::platform::sanitize {
namespace {

// The order of the fields matters: the tables fill them by position, and the loops unpack them the
// same way.
struct Case {
  std::string in;
  std::string want;
};

// Built at the first call and kept until the process ends, so the tests that call it share one
// policy and the returned reference stays valid.
const Policy& userContent() {
  static const Policy policy = UserContentPolicy().Build();
  return policy;
}

// EXPECT_EQ lets the remaining cases run after a mismatch, and the trace names the input, since
// the failing line is the same for each case.
void expectAll(const Policy& policy, const std::vector<Case>& cases) {
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(policy.Sanitize(in), want);
  }
}

// The scheme check has to see an address as a browser does: in any letter case, with character
// references decoded, and with tabs, newlines and leading control characters removed. A link whose
// href is refused is dropped and leaves its text, hence the many results of "x".
TEST(UserContentPolicy, MakesHostileInputInert) {
  // An image that loses its src stays if its alt is left. Content of script and style goes with
  // the element, while that of iframe and textarea comes out as escaped text.
  expectAll(userContent(), {
      {"<a href=\"JaVaScRiPt:alert(1)\">x</a>", "x"},
      {"<a href=\"&#106;avascript:alert(1)\">x</a>", "x"},
      {"<a href=\"javascript&colon;alert(1)\">x</a>", "x"},
      {"<a href=\"java&#x09;script:alert(1)\">x</a>", "x"},
      {"<a href=\" java\nscript:alert(1)\">x</a>", "x"},
      {"<a href=\"&#1;javascript:alert(1)\">x</a>", "x"},
      {"<img src=\"data:image/svg+xml;base64,PHN2Zz4=\" alt=\"a\">", "<img alt=\"a\">"},
      {"<a href=\"vbscript:msgbox(1)\">v</a>", "v"},
      {"<svg><script>alert(1)</script><circle onload=alert(1)></circle></svg>after", "after"},
      {"<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>", "x"},
      {"<svg/onload=alert(1)>s", "s"},
      {"<b onclick=\"alert(1)\" onmouseover=alert(2)>b</b>", "<b>b</b>"},
      {"<p style=\"background:url(javascript:alert(1))\">s</p><style>p{}</style>", "<p>s</p>"},
      {"<script>alert(1)</script>after", "after"},
      {"<b><i>x</b>y</i>", "<b><i>x</i></b><i>y</i>"},
      {"<div><p>unclosed", "<div><p>unclosed</p></div>"},
      {"<!-- <script>alert(1)</script> -->t", "t"},
      {"<![CDATA[<script>alert(1)</script>]]>t", "alert(1)]]&gt;t"},
      {"<p class=\"m-0 x\">a</p>", "<p>a</p>"},
      {"<scr<script>ipt>alert(1)</script>", "ipt&gt;alert(1)"},
      {"<form action=\"/x\"><input name=a><button>go</button></form>", "go"},
      {"<iframe src=\"http://x\">in <b>frame</b></iframe>", "in &lt;b&gt;frame&lt;/b&gt;"},
      {"<a href=\"http://x.org\" rel=\"opener\" target=\"_blank\">l</a>",
       "<a href=\"http://x.org\" rel=\"nofollow\">l</a>"},
      {"<a href=\"%zz\">bad escape</a>", "bad escape"},
      {"<p title=\"a&#1;b\" id=\"not an id\" dir=\"up\" lang=\"en_US\">p</p>", "<p>p</p>"},
      {"<img src=x onerror=alert(1)>", "<img src=\"x\">"},
      {"<a title=\"</a><script>alert(1)</script>\">t</a>",
       "<a title=\"&lt;/a&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">t</a>"},
      {"<textarea><script>alert(1)</script></textarea>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
  });
}

// Permitted markup comes back normalised, not verbatim: void tags lose their slash, a table gains
// its tbody, links gain rel, and a tab inside an address is removed.
TEST(UserContentPolicy, KeepsFormattedText) {
  // HTML ignores the first newline after a pre tag, so both newlines have to be in the output for
  // a browser to show one. "&#13;" stays a reference because a raw carriage return would become a
  // line feed when the output is parsed again.
  expectAll(userContent(), {
      {"<h1 id=\"intro\">T</h1><h2 dir=\"rtl\" lang=\"en-US\" title=\"A title\">U</h2>",
       "<h1 id=\"intro\">T</h1><h2 dir=\"rtl\" lang=\"en-US\" title=\"A title\">U</h2>"},
      {"<p>a<br />b</p><hr/>", "<p>a<br>b</p><hr>"},
      {"<blockquote><p><em>e</em> <strong>s</strong> <del>d</del> <code>c</code></p></blockquote>",
       "<blockquote><p><em>e</em> <strong>s</strong> <del>d</del> <code>c</code></p></blockquote>"},
      {"<ol start=\"3\"><li>a</li></ol><ul><li>b</li></ul>", "<ol start=\"3\"><li>a</li></ol><ul><li>b</li></ul>"},
      {"<dl><dt>t</dt><dd>d</dd></dl>", "<dl><dt>t</dt><dd>d</dd></dl>"},
      {"<table><tr><th align=\"center\">h</th></tr><tr><td align=\"right\">1</td></tr></table>",
       "<table><tbody><tr><th align=\"center\">h</th></tr><tr><td align=\"right\">1</td></tr></tbody></table>"},
      {"<a href=\"/rel\">r</a> <a href=\"mailto:a@b.c\">m</a> <a href=\"HTTPS://x.org/?a=1&amp;b=2\">h</a>",
       "<a href=\"/rel\" rel=\"nofollow\">r</a> <a href=\"mailto:a@b.c\" rel=\"nofollow\">m</a> "
       "<a href=\"HTTPS://x.org/?a=1&amp;b=2\" rel=\"nofollow\">h</a>"},
      {"<a href=\"http://x.org/a\tb\">tab</a>", "<a href=\"http://x.org/ab\" rel=\"nofollow\">tab</a>"},
      {"<img src=\"a.png\" alt=\"An image\" title=\"t\" />", "<img src=\"a.png\" alt=\"An image\" title=\"t\">"},
      {"<pre><code class=\"language-go\">x := 1\n</code></pre>", "<pre><code>x := 1\n</code></pre>"},
      {"<pre>\n\nleading</pre>", "<pre>\n\nleading</pre>"},
      {"<a>no address</a>", "no address"},
      {"x&#13;y '\"&lt;&amp;&gt;", "x&#13;y &#39;&#34;&lt;&amp;&gt;"},
  });
}

TEST(UserContentPolicy, ClassIsRefusedUnlessAllowed) {
  // The rule binds one attribute to one element and one exact value. "m-0 x" fails as a whole
  // instead of being cut down to its permitted part, "M-0" fails by case, and div is not among the
  // elements.
  const Policy withClass = UserContentPolicy().AllowAttributes({"class"}, {"p"}, Exactly("m-0")).Build();
  expectAll(withClass, {
      {"<p class=\"m-0\">a</p>", "<p class=\"m-0\">a</p>"},
      {"<p class=\"m-0 x\">a</p>", "<p>a</p>"},
      {"<p class=\"M-0\">a</p>", "<p>a</p>"},
      {"<div class=\"m-0\">a</div>", "<div>a</div>"},
  });
  // The extra rule stays with the builder it was added to; the shared policy still refuses the
  // same input.
  EXPECT_EQ(userContent().Sanitize("<p class=\"m-0\">a</p>"), "<p>a</p>");
}

// Nothing takes the place of a removed tag, so text parted only by a br runs together. The result
// is still HTML: quotes and a bare "<" are escaped, while an "&amp;" in the input is not escaped
// twice.
TEST(StrictPolicy, KeepsOnlyTheText) {
  static const Policy strict = StrictPolicy().Build();
  expectAll(strict, {
      {"<p>“Quoted &amp; title” –</p>", "“Quoted &amp; title” –"},
      {"a<br>b<b>c</b>", "abc"},
      {"<script>alert(1)</script><style>p{}</style>x", "x"},
      {"<h1>T</h1>\n<p>p</p>", "T\np"},
      {"it's \"q\" 1 < 2", "it&#39;s &#34;q&#34; 1 &lt; 2"},
      {"<!-- c -->t<x-y>u</x-y>", "tu"},
  });
}

// Text returns decoded characters, so "1 &lt; 2" becomes "1 < 2" and has to be escaped again
// before it goes into a page.
TEST(Policy, TextIsWhatAReaderSees) {
  static const Policy strict = StrictPolicy().Build();
  // Both policies must agree on each input although they keep different tags. Inside a textarea
  // references are decoded but tags are not parsed, which is why its b tags count as text.
  for (const auto& [in, want] : std::vector<Case>{
           {"<p>“Quoted &amp; title” –</p>", "“Quoted & title” –"},
           {"it's \"q\" 1 &lt; 2 &gt; 0", "it's \"q\" 1 < 2 > 0"},
           {"a<br>b<b>c</b>", "abc"},
           {"<script>alert(1)</script><style>p{}</style>x", "x"},
           {"<textarea><b>&amp;</b></textarea>", "<b>&</b>"},
           {"<a href=\"javascript:x\">link</a><img src=x alt=\"none\">", "link"},
           {"<!-- c -->t<x-y>u</x-y>", "tu"},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(strict.Text(in), want);
    EXPECT_EQ(userContent().Text(in), want);
  }
  // Tags beyond the caps, which Sanitize keeps as text, are no text.
  const Policy shallow = StrictPolicy().WithLimits({.maxInputBytes = 1 << 20, .maxDepth = 2}).Build();
  // With a cap of 2 the first two divs are elements, which this policy strips. The third is over
  // the cap, so its opening tag appears as text.
  EXPECT_EQ(shallow.Sanitize("<div><div><div>x</div></div></div>"), "&lt;div&gt;x");
  EXPECT_EQ(shallow.Text("<div><div><div>x</div></div></div>"), "x");
}

// Debian's gumbo aborts on this input (an assertion in close_current_cell)
// unless foreign content is kept from the parser.
TEST(Sanitize, SurvivesForeignContentInTables) {
  for (const std::string& in : std::vector<std::string>{
           "<table><math><td><mi><select></table>",
           "<table><svg><td><foreignObject><select></table>",
           "<table><tr><td><svg><desc><td></svg>",
           "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
       }) {
    SCOPED_TRACE(in);
    // Getting this far is already a result, since an abort would end the whole test program. The
    // search also proves that the handler in the last input is gone even as escaped text.
    EXPECT_EQ(userContent().Sanitize(in).find("onerror"), std::string::npos);
  }
  // The td is still parsed as part of the table, with the tbody and tr that HTML implies around
  // it, while math, mi and select leave nothing.
  EXPECT_EQ(userContent().Sanitize("<table><math><td><mi><select></table>"),
            "<table><tbody><tr><td></td></tr></tbody></table>");
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Sanitize, DeepNestingBecomesText) {
  const Policy policy = UserContentPolicy().WithLimits({.maxInputBytes = 1 << 20, .maxDepth = 3}).Build();
  // Four divs meet a cap of 3: the fourth opening tag is written as text and its closing tag
  // leaves no trace.
  EXPECT_EQ(policy.Sanitize("<div><div><div><div>x</div></div></div></div>"),
            "<div><div><div>&lt;div&gt;x</div></div></div>");
  // Closing tags the parser ignores must not make room for deeper nesting.
  EXPECT_EQ(policy.Sanitize("<span><div></span><span><div></span>"),
            "<span><div><span>&lt;div&gt;</span></div></span>");
  // HTML ignores td tags outside a table, so the spans between them nest instead of standing side
  // by side. One stays an element and the other three become text.
  EXPECT_EQ(policy.Sanitize("<td><span></td><td><span></td><td><span></td><td><span></td>"),
            "<span>&lt;span&gt;&lt;span&gt;&lt;span&gt;</span>");
}

// An element closed around open formatting elements leaves them to be opened
// again at every later tag; left unchecked the tree grows with the square of
// the input.
TEST(Sanitize, FormattingElementsOpenAgainAreCapped) {
  std::string in;
  // Each b is still open when its div closes. The titles differ because HTML keeps at most three
  // identical formatting elements for reopening, which would hide the growth.
  for (int i = 0; i < 3000; ++i) in += "<div><b title=\"" + std::to_string(i) + "\"></div>";
  const std::string out = userContent().Sanitize(in);
  // A linear bound: reopening all earlier elements in each of 3000 rounds would make about 4.5
  // million b elements, far beyond 20 times the input.
  EXPECT_LT(out.size(), 20 * in.size());
  // Proves that the cap was reached, and that tags over it turn into text instead of vanishing.
  EXPECT_NE(out.find("&lt;b title"), std::string::npos);
}

TEST(Sanitize, InputPastTheSizeCapIsDropped) {
  const Policy policy = StrictPolicy().WithLimits({.maxInputBytes = 8}).Build();
  EXPECT_EQ(policy.Sanitize("abcdefgh<b>ijk</b>"), "abcdefgh");
  // In UTF-8 the last letter takes bytes 8 and 9, so a plain cut at 8 would split it; the whole
  // letter goes and seven bytes remain.
  EXPECT_EQ(policy.Sanitize("abcdefgä"), "abcdefg");  // never half a character
}

TEST(Sanitize, CommentsAndRawTextDoNotHideTags) {
  // A closing tag inside a comment, a script or an attribute value closes nothing. A depth count
  // that took it for a real one would let a third nested div through this cap of 2.
  const Policy policy = UserContentPolicy().WithLimits({.maxInputBytes = 1 << 20, .maxDepth = 2}).Build();
  // In the last input "<!-->" is a complete, empty comment by the HTML rules, so the closing tag
  // after it does count.
  for (const std::string& in : std::vector<std::string>{
           repeat("<div><!--</div>-->", 3),
           repeat("<div><script></div></script>", 3),
           repeat("<div title=\"</div>\">", 3),
           repeat("<div><!-->x</div>", 1) + repeat("<div>", 2),
       }) {
    SCOPED_TRACE(in);
    const std::string out = policy.Sanitize(in);
    EXPECT_EQ(out.find("<div><div><div>"), std::string::npos) << out;
  }
}

TEST(PolicyBuilder, RefusesElementsItCannotAllow) {
  // The first name is no HTML element, while the others are known to HTML and refused all the
  // same. The throw may come from AllowElements or Build, as the expression holds both.
  for (const std::string_view name : {"blink2", "script", "style", "svg", "math", "textarea", "title"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(PolicyBuilder().AllowElements({name}).Build(), std::invalid_argument);
  }
}

}  // namespace
}  // namespace vrn::platform::sanitize
