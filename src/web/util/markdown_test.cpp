/*
 * Pins the exact output of both conversions, to page HTML and to plain text, and of the sanitiser
 * behind them. Tables of input and expected output cover the dialect. Further tests build texts
 * just within and just beyond each limit (table cells, reference links, text size, HTML size) and
 * check which side still converts. The expected HTML is what is left after rendering, sanitising
 * and trimming, so a change in any of these steps can break a row here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "web/util/markdown.h"
#include "web/util/sanitize.h"

namespace vrn::web::util {
namespace {

// One row for either conversion; want is the complete output, not a part of it.
struct Case {
  std::string in;
  std::string want;
};

// The rows show the sanitiser at work as well: links gain rel="nofollow", a javascript: link keeps
// just its text, script goes with its content, and the language of a fenced block leaves no class.
// A raw paragraph loses its class "x" and gets no "m-0", since the pass marks parsed paragraphs
// and not raw HTML.
TEST(ParseMarkdown, WritesTheExtensionSet) {
  for (const auto& [in, want] : std::vector<Case>{
           {"Just **bold** text", "<p class=\"m-0\">Just <strong>bold</strong> text</p>"},
           {"- tight a\n- tight b",
            "<ul>\n<li>\n<p class=\"m-0\">tight a</p>\n</li>\n<li>\n<p class=\"m-0\">tight b</p>\n</li>\n</ul>"},
           {"> quoted\n\n1. one", "<blockquote>\n<p class=\"m-0\">quoted</p>\n</blockquote>\n<ol>\n<li>\n"
                                  "<p class=\"m-0\">one</p>\n</li>\n</ol>"},
           {"foo_bar_baz and _emph_", "<p class=\"m-0\">foo_bar_baz and <em>emph</em></p>"},
           {"~one~ ~~two~~ ~~~three~~~", "<p class=\"m-0\">~one~ <del>two</del> ~~~three~~~</p>"},
           {"#nospace", "<p class=\"m-0\">#nospace</p>"},
           {"## Title", "<h2>Title</h2>"},
           {"# Title {#intro}", "<h1 id=\"intro\">Title</h1>"},
           {"## Emph *x* {#with-emph}", "<h2 id=\"with-emph\">Emph <em>x</em></h2>"},
           {"# Not {#an id}", "<h1>Not {#an id}</h1>"},
           {"line\\\nnext", "<p class=\"m-0\">line<br>\nnext</p>"},
           {"soft\nbreak", "<p class=\"m-0\">soft\nbreak</p>"},
           {"| a | b |\n|:-:|--:|\n| 1 | 2 |",
            "<table>\n<thead>\n<tr>\n<th align=\"center\">a</th>\n<th align=\"right\">b</th>\n</tr>\n</thead>\n"
            "<tbody>\n<tr>\n<td align=\"center\">1</td>\n<td align=\"right\">2</td>\n</tr>\n</tbody>\n</table>"},
           {"```go\nx := 1\n```", "<pre><code>x := 1\n</code></pre>"},
           {"\tindented", "<pre><code>indented\n</code></pre>"},
           {"see http://x.org/a_b, (https://w.org/x) and mailto:a@b.org.",
            "<p class=\"m-0\">see <a href=\"http://x.org/a_b\" rel=\"nofollow\">http://x.org/a_b</a>, "
            "(<a href=\"https://w.org/x\" rel=\"nofollow\">https://w.org/x</a>) and "
            "<a href=\"mailto:a@b.org\" rel=\"nofollow\">mailto:a@b.org</a>.</p>"},
           {"www.example.org and me@example.org", "<p class=\"m-0\">www.example.org and me@example.org</p>"},
           {"[http://in.link](http://q) <http://angle.org>",
            "<p class=\"m-0\"><a href=\"http://q\" rel=\"nofollow\">http://in.link</a> "
            "<a href=\"http://angle.org\" rel=\"nofollow\">http://angle.org</a></p>"},
           {"![img](a.png \"t\")", "<p class=\"m-0\"><img src=\"a.png\" alt=\"img\" title=\"t\"></p>"},
           {"[x](javascript:alert(1))", "<p class=\"m-0\">x</p>"},
           {"<p class=\"x\">raw</p>\n\n<script>alert(1)</script>", "<p>raw</p>"},
           {"a <b onclick=\"x()\">b</b>", "<p class=\"m-0\">a <b>b</b></p>"},
           {"Tom & \"Jerry\" 'x' -- 1/2 (c)", "<p class=\"m-0\">Tom &amp; &#34;Jerry&#34; &#39;x&#39; -- 1/2 (c)</p>"},
           {"  \n\n", ""},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(ParseMarkdown(in), want);
  }
}

// Where the converter differs from the dialect of the pages; these rows
// record what it does.
TEST(ParseMarkdown, KeepsTheConvertersDialect) {
  // "a\n:-\nb" becomes a table without a single pipe: one column needs none, and for the same
  // reason the table guard counts a line of just ":" and "-" as a possible delimiter row.
  for (const auto& [in, want] : std::vector<Case>{
           {"foo*bar*baz", "<p class=\"m-0\">foo<em>bar</em>baz</p>"},
           {"para\n- item", "<p class=\"m-0\">para</p>\n<ul>\n<li>\n<p class=\"m-0\">item</p>\n</li>\n</ul>"},
           {"Term\n: Definition", "<p class=\"m-0\">Term\n: Definition</p>"},
           {"a\n:-\nb", "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
                        "<td align=\"left\">b</td>\n</tr>\n</tbody>\n</table>"},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(ParseMarkdown(in), want);
  }
}

// The second and third "intro" take the suffixes 1 and 2. The last heading asks for "intro-1",
// which the second already holds, and so starts a count of its own for that id: "intro-1-1".
TEST(ParseMarkdown, HeadingIDsAreUniqueWithinOneText) {
  const std::string text = "# Title {#intro}\n## Again {#intro}\n### Third {#intro}\n#### Taken {#intro-1}";
  const std::string want =
      "<h1 id=\"intro\">Title</h1>\n<h2 id=\"intro-1\">Again</h2>\n<h3 id=\"intro-2\">Third</h3>\n"
      "<h4 id=\"intro-1-1\">Taken</h4>";
  EXPECT_EQ(ParseMarkdown(text), want);
  EXPECT_EQ(ParseMarkdown(text), want);  // a second text starts afresh
}

TEST(ParseMarkdown, ConversionsShareNoState) {
  const std::string text = "# A {#a}\n\n| x |\n|---|\n| y |\n\n## B {#a}\n\nsee http://example.org";
  // This first conversion runs before any thread exists, so the extensions are registered and the
  // shared policy is built by then; the threads exercise the conversion itself.
  const std::string want = ParseMarkdown(text);
  // The size is fixed before the threads start: each writes to its own element through a
  // reference, which a reallocation would leave dangling.
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (std::string& g : got) {
    threads.emplace_back([&text, &g] {
      for (int i = 0; i < 50; ++i) g = ParseMarkdown(text);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& g : got) EXPECT_EQ(g, want);
}

// A row of n columns has n + 1 pipes, the outer ones included: tableOf(2, 1) is "|h|h|", "|-|-|"
// and "|c|c|". With 0 rows it ends after the delimiter row, so that a test can append rows of its
// own.
std::string tableOf(std::size_t columns, std::size_t rows) {
  std::string header = "|", delimiter = "|", row = "|";
  for (std::size_t i = 0; i < columns; ++i) {
    header += "h|";
    delimiter += "-|";
    row += "c|";
  }
  std::string md = header + "\n" + delimiter + "\n";
  for (std::size_t i = 0; i < rows; ++i) md += row + "\n";
  return md;
}

TEST(ParseMarkdown, TablesBeyondTheLimitsStayText) {
  // 100 columns is the widest table allowed and 101 the first refused. rfind with position 0
  // matches at the start of the string or not at all, so these lines test a prefix.
  EXPECT_EQ(ParseMarkdown(tableOf(100, 1)).rfind("<table>", 0), 0u);
  EXPECT_EQ(ParseMarkdown(tableOf(101, 1)).rfind("<p class=\"m-0\">|h|", 0), 0u);
  // Rows that are short are filled up to the width of the table.
  EXPECT_EQ(ParseMarkdown(tableOf(50, 1) + std::string(999, 'x') + "\n").rfind("<table>", 0), 0u);
  // Each "x" line counts as 50 cells, the width of the table: 1000 of them with header and
  // delimiter row make 1002 * 50 = 50100 cells, just over the limit of 50000. Counted as written
  // they would be 1100.
  std::string shortRows = tableOf(50, 0);
  for (int i = 0; i < 1000; ++i) shortRows += "x\n";
  EXPECT_EQ(ParseMarkdown(shortRows).rfind("<p class=\"m-0\">|h|", 0), 0u);
  // A wide line in the rows of a narrow table, inside a quote too.
  EXPECT_EQ(ParseMarkdown("> |a|\n> |-|\n> " + tableOf(200, 0)).find("<table>"), std::string::npos);
  // A lone "\r" ends a line too, so the rows of 200 cells fall into the same block as the narrow
  // table and break the column limit.
  EXPECT_EQ(ParseMarkdown("|a|\r|-|\r" + tableOf(200, 0)).find("<table>"), std::string::npos);
}

TEST(ParseMarkdown, ReferenceLinksCannotMultiplyTheText) {
  // The text is 13026 bytes with 2001 "]", and the definition spans 5025 bytes up to the blank
  // line. The budget of 8 * 13026 + 262144 = 366352 bytes pays for 72 uses of that length, so the
  // definition is made plain text.
  std::string md = "[a]: http://example.org/" + std::string(5000, 'y') + "\n\n";
  for (int i = 0; i < 2000; ++i) md += "[a] ";
  const std::string html = ParseMarkdown(md);
  EXPECT_LT(html.size(), 2 * md.size());
  // The uses stay in the output as typed, since no definition is left for them to refer to.
  EXPECT_NE(html.find("[a] [a]"), std::string::npos);
  // Few uses expand as usual.
  EXPECT_EQ(ParseMarkdown("[a]: http://example.org\n\n[a] [b][a]"),
            "<p class=\"m-0\"><a href=\"http://example.org\" rel=\"nofollow\">a</a> "
            "<a href=\"http://example.org\" rel=\"nofollow\">b</a></p>");
}

// What the PDF of a protocol prints and a card line shows: the text as the
// tester typed it, without the markup.
TEST(CutMarkdown, WritesTheTextAsTyped) {
  // White space is trimmed at the ends only: the line breaks between the tags of the table stay,
  // which gives the five between "a" and "b". An image adds no text, not even its alternative
  // text, so "and" ends its row.
  for (const auto& [in, want] : std::vector<Case>{
           {"Tom & Jerry, AT&T", "Tom & Jerry, AT&T"},
           {"a < b > c, x<y && y>z", "a < b > c, x<y && y>z"},
           {"&amp; &lt;b&gt; &copy; &#8364; &#x41;", "& <b> © € A"},
           {"run --force, then ---all", "run --force, then ---all"},
           {"Wait... and then....", "Wait... and then...."},
           {"\"double\" and 'single', it's", "\"double\" and 'single', it's"},
           {"*em* **strong** _under_ ~~gone~~ \\*not\\*", "em strong under gone *not*"},
           {"`a && b < c` and ``x `<tag>` y``", "a && b < c and x `<tag>` y"},
           {"`&amp;` as written in code", "&amp; as written in code"},
           {"```\nif (a < b) --i;\n```", "if (a < b) --i;"},
           {"1/2 1/4 3/4 (c) (r) (tm)", "1/2 1/4 3/4 (c) (r) (tm)"},
           {"[the link](http://x.org) and ![an image](a.png)", "the link and"},
           {"# Head {#intro}\n\npara <b>x</b><script>alert(1)</script>", "Head\npara x"},
           {"| a |\n|---|\n| ~~b~~ |", "a\n\n\n\n\nb"},
           {"  \n *trimmed*  \n", "trimmed"},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(CutMarkdown(in), want);
  }
}

std::string repeated(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The tags of the HTML, each once; <br> is none.
std::set<std::string> tagsOf(const std::string& html) {
  std::set<std::string> tags;
  // Escaped text holds "&lt;" in place of "<", so markup shown as written adds nothing to the set.
  // Attributes are part of the tag: a paragraph without its class would be another entry.
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    const std::string tag = html.substr(at, html.find('>', at) + 1 - at);
    if (tag != "<br>") tags.insert(tag);
  }
  return tags;
}

// Texts up to the cap convert as any text does, the worst of them too; one
// unit more and the text is shown as written.
TEST(ParseMarkdown, ConvertsTextsUpToTheCap) {
  // One unit of input and the HTML it adds when repeated; what surrounds all units together, such
  // as the list tags, is added below.
  struct Unit {
    std::string markdown, html;
  };
  for (const auto& [markdown, html] : std::vector<Unit>{
           {"Open the **settings** page & check `timeout`.\n\n",
            "<p class=\"m-0\">Open the <strong>settings</strong> page &amp; check <code>timeout</code>.</p>\n"},
           {"> A quote with a [link](https://example.org).\n\n",
            "<blockquote>\n<p class=\"m-0\">A quote with a <a href=\"https://example.org\" rel=\"nofollow\">link</a>."
            "</p>\n</blockquote>\n"},
           {"- item *one*\n", "<li>\n<p class=\"m-0\">item <em>one</em></p>\n</li>\n"},
           {"*a* ", "<em>a</em> "},
       }) {
    SCOPED_TRACE(markdown);
    // The division rounds down, so n units fit and n + 1 do not. "- item *one*\n" has 13 bytes:
    // 5041 units make 65533 bytes, one more makes 65546, and the cap is 65536.
    const std::size_t n = kMaxMarkdownBytes / markdown.size();
    const std::string text = repeated(markdown, n);
    std::string want = repeated(html, n);
    // The repeated items form one list, so its tags appear once around all of them.
    if (markdown.starts_with("- ")) want = "<ul>\n" + want + "</ul>";
    // These units run on in a single paragraph, and the space after the last one is not part of
    // its content.
    if (markdown.starts_with("*a*")) want = "<p class=\"m-0\">" + want.substr(0, want.size() - 1) + "</p>";
    while (!want.empty() && want.back() == '\n') want.pop_back();
    EXPECT_EQ(ParseMarkdown(text), want);

    const std::string longer = text + markdown;
    ASSERT_GT(longer.size(), kMaxMarkdownBytes);
    // With just the paragraph tags left, none of the unit's markup was converted; line breaks show
    // up as <br>, which tagsOf leaves out.
    EXPECT_EQ(tagsOf(ParseMarkdown(longer)), std::set<std::string>({"<p class=\"m-0\">", "</p>"}));
  }
}

TEST(ParseMarkdown, TextsItDoesNotConvertAreShownAsWritten) {
  const std::string head = "**not** <b>bold</b> & \"more\"\r\nsecond\rthird\n";
  // Head and tail together are one byte over the cap without the white space put around them
  // below. That matters for CutMarkdown, which trims before it measures; ParseMarkdown measures
  // the text as it is given.
  const std::string tail(kMaxMarkdownBytes + 1 - head.size(), 'x');
  EXPECT_EQ(ParseMarkdown("\n " + head + tail + " \n"),
            "<p class=\"m-0\">**not** &lt;b&gt;bold&lt;/b&gt; &amp; &#34;more&#34;<br>\nsecond<br>\nthird<br>\n" +
                tail + "</p>");
  EXPECT_EQ(CutMarkdown("\n " + head + tail + " \n"), head + tail);
  // Within the cap, but its HTML is beyond what the sanitiser takes.
  const std::string quotes(kMaxMarkdownBytes, '>');
  // Each ">" opens a further nested quote, whose tags and line breaks take 27 bytes of HTML for
  // one byte of text.
  EXPECT_EQ(ParseMarkdown(quotes), "<p class=\"m-0\">" + repeated("&gt;", kMaxMarkdownBytes) + "</p>");
  EXPECT_EQ(CutMarkdown(quotes), quotes);
  // Too long to convert, but empty once trimmed: the result is then an empty string and not an
  // empty paragraph.
  EXPECT_EQ(ParseMarkdown(std::string(kMaxMarkdownBytes + 1, ' ')), "");
}

// With a bound, a text whose HTML would be longer is shown as written; one
// whose HTML fits is converted as without it.
TEST(ParseMarkdown, ABoundOnTheHTMLKeepsLongerConversionsAsWritten) {
  // The rows "x" and "y" have one cell of three; filling them up makes the HTML much longer than
  // the text.
  const std::string text = "| a | b | c |\n|---|---|---|\nx\ny\n";
  const std::string html = ParseMarkdown(text);
  // The bounds below are taken from the length of this HTML, so the test stops here if the short
  // rows were not filled.
  ASSERT_NE(html.find("<td></td>"), std::string::npos) << html;
  struct Row {
    std::size_t bound;
    std::string want;
  };
  // The bound applies to the rendered HTML before it is sanitised and trimmed, whereas html is the
  // finished result. The two lengths can differ, and the 40 bytes leave room for that. A bound of
  // 0 refuses any HTML that is not empty.
  for (const auto& [bound, want] : std::vector<Row>{
           {html.size() + 40, html},
           {html.size() / 2, "<p class=\"m-0\">| a | b | c |<br>\n|---|---|---|<br>\nx<br>\ny</p>"},
           {0, "<p class=\"m-0\">| a | b | c |<br>\n|---|---|---|<br>\nx<br>\ny</p>"},
       }) {
    SCOPED_TRACE(bound);
    EXPECT_EQ(ParseMarkdownWithin(text, bound), want);
  }
}

// The space in front and the line break at the end survive, unlike in ParseMarkdown. The class
// "m-0 x" is dropped whole, not reduced to "m-0", because the policy compares the complete value.
TEST(Sanitize, UsesTheSharedPolicyWithoutTrimming) {
  EXPECT_EQ(Sanitize(" <p class=\"m-0\">a</p><p class=\"m-0 x\">b</p><a href=\"/x\">l</a>\n"),
            " <p class=\"m-0\">a</p><p>b</p><a href=\"/x\" rel=\"nofollow\">l</a>\n");
}

}  // namespace
}  // namespace vrn::web::util
