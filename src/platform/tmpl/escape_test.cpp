// Contextual escaping: each action is escaped for the place where it lands.

#include <gtest/gtest.h>

#include "platform/tmpl/render_test_util.h"

namespace vrn::platform::tmpl {
namespace {

using test::Render;

struct Row {
  std::string Name;
  int64_t Count;
};

}  // namespace

template <>
const RecordType& RecordTypeOf<Row>() {
  // The Scripts test expects the fields of a record in this order, Name before Count.
  static const RecordType type = RecordType::Of<Row>("Row")
                                     .Field("Name", [](const Row& r) { return Value::Ref(r.Name); })
                                     .Field("Count", [](const Row& r) { return Value(r.Count); });
  return type;
}

namespace {

// data() returns its map by value, so a Row local to it would be gone before a template runs; this
// one lasts for the whole program.
const Row kRow{"a<b", 2};

// S holds characters that HTML escapes, U a scheme that is refused in URLs, P a blank, a slash and
// a question mark, which path and query treat differently, and Web an accepted scheme in capitals.
// H is typed as HTML, unlike the plain strings. The name Missing, used in a script below, is
// absent and comes out as null.
Value data() {
  return Value(Map{
      {"S", Value("<a href=\"x\">'&+</a>")},
      {"U", Value("javascript:alert(1)")},
      {"P", Value("/a b/c?d")},
      {"Mail", Value("mailto:a@b.c")},
      {"Web", Value("HTTPS://x.y/z")},
      {"H", Value(HTML{"<b>bold</b>"})},
      {"N", Value(7)},
      {"F", Value(0.5)},
      {"Rec", Value::Record(kRow)},
      {"L", Value(List{Value(1), Value("x")})},
      {"Time", Value(timeutil::Time::FromCivil(2026, 12, 16, 8, 0, 0, 0, 3600))},
      {"Empty", Value("")},
  });
}

void check(const std::vector<test::Case>& cases) { test::Check(cases, data()); }

// The one form of S for text, RCDATA and both kinds of quoted attribute. Both quote characters are
// replaced, so the value can close neither delimiter.
constexpr const char* kEscapedS = "&lt;a href=&#34;x&#34;&gt;&#39;&amp;&#43;&lt;/a&gt;";

TEST(Escape, HTMLTextRCDATAAndAttributes) {
  check({
      {"<p>{{.S}}</p>", std::string("<p>") + kEscapedS + "</p>"},
      {"<p title=\"{{.S}}\" class='{{.S}}'>", std::string("<p title=\"") + kEscapedS + "\" class='" + kEscapedS + "'>"},
      {"<textarea>{{.S}}</textarea><title>{{.S}}</title>",
       std::string("<textarea>") + kEscapedS + "</textarea><title>" + kEscapedS + "</title>"},
      {"{{.H}}|<p title=\"{{.H}}\">|<title>{{.H}}</title>",
       "<b>bold</b>|<p title=\"&lt;b&gt;bold&lt;/b&gt;\">|<title>&lt;b&gt;bold&lt;/b&gt;</title>"},
      {"a < b, {{.N}} > 1 <{{.N}}", "a &lt; b, 7 > 1 &lt;7"},  // stray "<" in the text is escaped too
      {"<!DOCTYPE html><P ID=\"{{.N}}\">", "<!DOCTYPE html><P ID=\"7\">"},
      {"<input checked {{if .N}}disabled{{end}} value=\"{{.N}}\">", "<input checked disabled value=\"7\">"},
      // A name that ends where a comment or branch starts is whole.
      {"<a href{{/* c */}}=\"{{.U}}\"><a{{/* c */}} href=\"{{.U}}\">", "<a href=\"#ZgotmplZ\"><a href=\"#ZgotmplZ\">"},
      {"<p{{if .N}} class=\"x\"{{end}}><p{{if .N}} hidden{{end}} title=\"{{.S}}\">",
       std::string("<p class=\"x\"><p hidden title=\"") + kEscapedS + "\">"},
  });
}

// The scheme is checked at the start of a URL: there U becomes #ZgotmplZ, but after a literal host
// it keeps its text with the parentheses encoded, as it can no longer set the scheme. An action
// that follows another one at the start is still checked, as the row with P and U shows.
TEST(Escape, URLs) {
  // In a query the slash of P is data and becomes %2f; in a path it stays. S in href is encoded
  // for the URL first and for HTML after that, so its "&" ends as &amp; and its "+" as &#43;. In
  // srcset each candidate is judged alone: Web stays, U is replaced.
  check({
      {"<a href=\"{{.U}}\">", "<a href=\"#ZgotmplZ\">"},
      {"<a href=\"{{.P}}\">", "<a href=\"/a%20b/c?d\">"},
      {"<a href='{{.Mail}}'><a href=\"{{.Web}}\">", "<a href='mailto:a@b.c'><a href=\"HTTPS://x.y/z\">"},
      {"<a href=\"/x?q={{.P}}&amp;r={{.S}}#{{.P}}\">",
       "<a href=\"/x?q=%2fa%20b%2fc%3fd&amp;r=%3ca%20href%3d%22x%22%3e%27%26%2b%3c%2fa%3e#%2fa%20b%2fc%3fd\">"},
      {"<a href=\"https://x/{{.U}}\">", "<a href=\"https://x/javascript:alert%281%29\">"},
      {"<a href=\"{{.P}}{{.U}}\">", "<a href=\"/a%20b/c?d#ZgotmplZ\">"},
      {"<img src=\"{{.U}}\"><form action=\"{{.U}}\"><button formaction=\"{{.U}}\"><q cite=\"{{.U}}\">"
       "<video poster=\"{{.U}}\"><object data=\"{{.U}}\"><a data-url=\"{{.U}}\"><a xlink:href=\"{{.U}}\">",
       "<img src=\"#ZgotmplZ\"><form action=\"#ZgotmplZ\"><button formaction=\"#ZgotmplZ\"><q cite=\"#ZgotmplZ\">"
       "<video poster=\"#ZgotmplZ\"><object data=\"#ZgotmplZ\"><a data-url=\"#ZgotmplZ\"><a xlink:href=\"#ZgotmplZ\">"},
      {"<img srcset=\"{{.Web}} 2x, {{.U}}\">", "<img srcset=\"HTTPS://x.y/z 2x, #ZgotmplZ\">"},
      {"<a href=\"{{.S}}\">", "<a href=\"%3ca%20href=%22x%22%3e%27&amp;&#43;%3c/a%3e\">"},
  });
}

TEST(Escape, Scripts) {
  // In onclick the JSON is HTML-escaped once more, so its quotes read &#34;. A script element of
  // type text/template does not hold script, and its content is escaped as HTML text.
  check({
      {"<script>var v = {{.S}};</script>",
       "<script>var v = \"\\u003ca href=\\\"x\\\"\\u003e'\\u0026+\\u003c/a\\u003e\";</script>"},
      {"<script>var s = \"{{.S}}\", t = '{{.S}}';</script>",
       "<script>var s = \"\\u003ca href=\\u0022x\\u0022\\u003e\\u0027\\u0026\\u002b\\u003c\\/a\\u003e\", "
       "t = '\\u003ca href=\\u0022x\\u0022\\u003e\\u0027\\u0026\\u002b\\u003c\\/a\\u003e';</script>"},
      {"<script>var r = /{{.P}}/;</script>", "<script>var r = /\\/a b\\/c\\?d/;</script>"},
      {"<script>var n = {{.N}}, f = {{.F}}, l = {{.L}}, h = {{.H}}, e = {{.Missing}};</script>",
       "<script>var n =  7 , f =  0.5 , l = [1,\"x\"], h = \"\\u003cb\\u003ebold\\u003c/b\\u003e\", e =  null ;</script>"},
      {"<script>var o = {{.Rec}}, t = {{.Time}};</script>",
       "<script>var o = {\"Name\":\"a\\u003cb\",\"Count\":2}, t = \"2026-12-16T08:00:00+01:00\";</script>"},
      {"<button onclick=\"go({{.S}}, '{{.N}}')\">",
       "<button onclick=\"go(&#34;\\u003ca href=\\&#34;x\\&#34;\\u003e&#39;\\u0026&#43;\\u003c/a\\u003e&#34;, '7')\">"},
      {"<script type=\"text/template\"><b>{{.S}}</b></script>",
       std::string("<script type=\"text/template\"><b>") + kEscapedS + "</b></script>"},
      {"<script type=\"module\">x({{.N}})</script>", "<script type=\"module\">x( 7 )</script>"},
      {"<script>a = b / {{.N}} / 2; c = /x/.test({{.N}})</script>", "<script>a = b /  7  / 2; c = /x/.test( 7 )</script>"},
  });
}

// A block comment in script shrinks to one blank, or to a newline if it held one, so the tokens
// around it stay apart and automatic semicolon insertion still sees the line break. A line comment
// leaves its newline. Inside an attribute value comment marks are plain text and stay.
TEST(Escape, CommentsAreDropped) {
  check({
      {"a<!-- {{.S}} secret -->b<!---->c", "abc"},
      {"<script>x = 1; // {{.S}} note\ny = 2; /* c */ z /* a\nb */ w</script>",
       "<script>x = 1; \ny = 2;   z \n w</script>"},
      {"<p title=\"<!-- kept -->\">", "<p title=\"<!-- kept -->\">"},
  });
}

// The one template "v" is planned three times, for text, URL and script. "path" starts at the
// beginning of a URL and ends further in, so the {{.U}} after the call is encoded but not checked
// for its scheme. "list" calls itself with the list shortened by one, [1, "x"], ["x"], [], until
// the empty one fails the if.
TEST(Escape, TemplateCallsAreEscapedInTheCallersContext) {
  check({
      {"{{define \"v\"}}{{.}}{{end}}<p>{{template \"v\" .S}}</p><a href=\"{{template \"v\" .U}}\">"
       "<script>var x = {{template \"v\" .N}};</script>",
       std::string("<p>") + kEscapedS + "</p><a href=\"#ZgotmplZ\"><script>var x =  7 ;</script>"},
      // a callee may end elsewhere in a URL than where it started
      {"{{define \"path\"}}/{{.}}/{{end}}<a href=\"{{template \"path\" .U}}{{.U}}\">",
       "<a href=\"/javascript:alert%281%29/javascript:alert%281%29\">"},
      {"{{define \"list\"}}{{if .}}<i>{{index . 0}}</i>{{template \"list\" slice . 1}}{{end}}{{end}}"
       "{{template \"list\" .L}}",
       "<i>1</i><i>x</i>"},
  });
}

TEST(Escape, EscapingBuiltinsAreNotAppliedTwice) {
  check({
      {"{{.S | html}}", kEscapedS},
      {"<a href=\"/?q={{.P | urlquery}}\">", "<a href=\"/?q=%2fa%20b%2fc%3fd\">"},
      {"<script>var s = \"{{.S | html}}\"</script>",
       "<script>var s = \"\\u0026lt;a href=\\u0026#34;x\\u0026#34;\\u0026gt;\\u0026#39;\\u0026amp;\\u0026#43;\\u0026lt;\\/a\\u0026gt;\"</script>"},
  });
}

// Both sides of a branch are followed whatever the data holds. After x= a slash starts a regular
// expression and after y it divides, so the slash behind that {{end}} cannot be read either way.
TEST(Escape, RefusesUnsafePlaces) {
  const std::string pre = "error: template: page.tmpl:";
  // An action is placed by its own position, a text by its start even when the fault lies further
  // in, and an open end by the start of the template. The range row therefore names column 13,
  // where its text begins, and a callee that changes the context is reported at the call, column
  // 33.
  check({
      {"<a {{.S}}>", pre + "1:6: in \"page.tmpl\": {{.S}} appears in a tag or attribute name, where actions are not allowed"},
      {"<a on{{.S}}=\"x\">", pre + "1:8: in \"page.tmpl\": {{.S}} appears in a tag or attribute name, where actions are not allowed"},
      {"<a href={{.P}}>", pre + "1:11: in \"page.tmpl\": {{.P}} appears in an unquoted attribute value: quote the value"},
      {"<a title=x{{.P}}>", pre + "1:13: in \"page.tmpl\": {{.P}} appears in an unquoted attribute value: quote the value"},
      {"<style>p { color: {{.S}} }</style>",
       pre + "1:21: in \"page.tmpl\": {{.S}} appears in CSS (a style element or attribute), where actions are not allowed"},
      {"<p style=\"color: {{.S}}\">",
       pre + "1:20: in \"page.tmpl\": {{.S}} appears in CSS (a style element or attribute), where actions are not allowed"},
      {"<script>var s = `{{.S}}`;</script>", pre + "1:20: in \"page.tmpl\": {{.S}} appears in a JS template literal"},
      {"{{if .N}}<a href=\"{{end}}x\">", pre + "1:3: in \"page.tmpl\": {{if}} branches end in different contexts: "
                                               "{URL delimDoubleQuote attrURL}, {Text}"},
      {"{{range .L}}<b{{end}}", pre + "1:13: in \"page.tmpl\": \"<\" in attribute name: \"<b\""},  // on re-entry
      {"<a href=\"{{if .N}}?{{end}}{{.P}}\">",
       pre + "1:29: in \"page.tmpl\": {{.P}} appears in an ambiguous context within a URL"},
      {"<script>{{if .N}}x={{else}}y{{end}}/1/</script>",
       pre + "1:36: in \"page.tmpl\": '/' could start a division or regexp: \"/1/\""},
      {"<a href=\"x", pre + "1:1: in \"page.tmpl\": ends in a non-text context: {URL delimDoubleQuote urlPartPreQuery attrURL}"},
      {"{{template \"nope\"}}", pre + "1:3: in \"page.tmpl\": no such template \"nope\""},
      {"{{.S | html | printf \"%s\"}}", pre + "1:3: in \"page.tmpl\": predefined escaper \"html\" disallowed in template"},
      {"<a href=\"x\" \"y>", pre + "1:1: in \"page.tmpl\": \"\\\"\" in attribute name: \" \\\"y>\""},
      // A browser reads the two parts of a name cut by a comment or branch
      // as one name, here a URL attribute and a script element.
      {"<a hre{{/* c */}}f=\"{{.U}}\">",
       pre + "1:18: in \"page.tmpl\": a tag or attribute name goes on after a comment, action or branch: \"f=\\\"\""},
      {"<scri{{if .N}}{{end}}pt>{{.S}}</script>",
       pre + "1:22: in \"page.tmpl\": a tag or attribute name goes on after a comment, action or branch: "
             "\"pt>\""},
      {"<p{{if .N}} class=\"x\"{{end}}x>",
       pre + "1:29: in \"page.tmpl\": a tag or attribute name goes on after a comment, action or branch: \"x>\""},
      {"<!-- open {{.N}}", pre + "1:1: in \"page.tmpl\": ends in a non-text context: {HTMLCmt}"},
      {"{{define \"t\"}}<a href=\"{{end}}{{template \"t\"}}{{.N}}\">",
       pre + "1:33: in \"page.tmpl\": template \"t\" ends in another context than it started in: "
             "{URL delimDoubleQuote attrURL}, started in {Text}"},
  });
}

}  // namespace
}  // namespace vrn::platform::tmpl
