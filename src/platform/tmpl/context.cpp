/*
 * Follows the literal text of an HTML template the way a browser would read it, so that the place
 * of each action is known as a Context. EscapeText repeatedly asks contextAfterText for the next
 * step; that function finds the limits of raw elements and attribute values and hands the text to
 * the function transitionFor picks for the state. A transition returns the new context and the
 * number of bytes it used, and ambiguous text ends in a ContextError through fail. Nothing is kept
 * between calls: the context returned for one text, passed through AfterAction where an action
 * follows, has to be handed on to the next.
 */
#include "platform/tmpl/context.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "platform/text/text.h"

namespace vrn::platform::tmpl::detail {
namespace {

using Transition = std::pair<Context, std::size_t> (*)(Context, std::string_view);

bool isHTMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool asciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiAlphaNum(char c) { return asciiAlpha(c) || (c >= '0' && c <= '9'); }
// Folds ASCII only, so the result does not depend on the locale and the bytes of multi-byte
// characters stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string toLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lower(c);
  return r;
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Returns s.size() when only blanks are left, which callers use as the sign that the text ran out.
std::size_t eatWhiteSpace(std::string_view s, std::size_t i) {
  while (i < s.size() && isHTMLSpace(s[i])) ++i;
  return i;
}

[[noreturn]] void fail(const std::string& msg) { throw ContextError(msg); }

// Cuts the excerpt to max bytes so that an error message does not carry the rest of the template.
std::string quoted(std::string_view s, std::size_t max = 32) { return text::Quote(s.substr(0, max)); }

Element elementOf(std::string_view name) {
  const std::string n = toLower(name);
  if (n == "script") return Element::Script;
  if (n == "style") return Element::Style;
  if (n == "textarea") return Element::Textarea;
  if (n == "title") return Element::Title;
  if (n == "svg") return Element::Svg;
  if (n == "math") return Element::Math;
  return Element::None;
}

// Elements whose content browsers read as raw text in HTML and as markup
// inside svg or math.
bool rawTextElement(Element e) {
  return e == Element::Script || e == Element::Style || e == Element::Textarea || e == Element::Title;
}

// The state right after a start tag. The foreign check has to come first: a style element inside
// svg is ForeignRaw, while the same element outside is CSS.
State contentState(Element e, uint8_t foreign) {
  if (foreign > 0 && rawTextElement(e)) return State::ForeignRaw;
  switch (e) {
    case Element::Script: return State::JS;
    case Element::Style: return State::CSS;
    case Element::Textarea:
    case Element::Title: return State::RCDATA;
    case Element::None:
    case Element::Svg:
    case Element::Math: break;
  }
  return State::Text;
}

// Deeper nesting of svg and math in one template is refused rather than counted.
constexpr uint8_t kMaxForeign = 16;

// The name to look for in the end tag. The empty result belongs to elements that are not raw text;
// contextAfterText asks rawTextElement before it searches with this name.
std::string_view endTagName(Element e) {
  switch (e) {
    case Element::Script: return "script";
    case Element::Style: return "style";
    case Element::Textarea: return "textarea";
    case Element::Title: return "title";
    case Element::None:
    case Element::Svg:
    case Element::Math: break;
  }
  return "";
}

// How the value of an attribute is read by the browser.
AttrKind attrKind(std::string name) {
  // The name must already be in lower case, as tTag passes it. The prefix is dropped before the
  // lookups, so data-href counts as href and data-onclick as a script.
  if (name.starts_with("data-")) {
    name = name.substr(5);
  } else if (auto colon = name.find(':'); colon != std::string::npos) {
    // Namespace declarations such as xmlns:foo hold an address whatever follows the colon, so they
    // are settled before the prefix is cut off.
    if (name.substr(0, colon) == "xmlns") return AttrKind::URL;
    name = name.substr(colon + 1);  // svg:href and xlink:href are href
  }
  static constexpr std::array<std::string_view, 17> kURL{
      "action", "archive", "background", "cite",   "classid", "codebase", "data",  "formaction", "href",
      "icon",   "longdesc", "manifest",  "poster", "profile", "src",      "usemap", "xmlns"};
  // The exact names go first; the search for src, uri and url inside a name is only a fallback.
  // Without this order srcset, which contains src, would be taken for a single URL.
  if (std::find(kURL.begin(), kURL.end(), name) != kURL.end()) return AttrKind::URL;
  if (name == "style") return AttrKind::Style;
  if (name == "srcset") return AttrKind::Srcset;
  if (name.starts_with("on")) return AttrKind::Script;
  // Custom attributes that carry addresses by their names.
  if (name.find("src") != std::string::npos || name.find("uri") != std::string::npos ||
      name.find("url") != std::string::npos)
    return AttrKind::URL;
  return AttrKind::None;
}

// Whether the content of a script of this type could run as script. An
// empty type is classic script; types with parameters are taken as their
// media type, which errs towards escaping as script.
bool isJSType(std::string_view mime) {
  // Without a semicolon find gives npos and substr keeps the whole string. "Text/JavaScript;
  // charset=utf-8" is cut here and becomes text/javascript below.
  mime = mime.substr(0, mime.find(';'));
  std::string m = toLower(mime);
  m = text::Trim(m);
  if (m.empty()) return true;
  static constexpr std::array<std::string_view, 22> kTypes{
      "application/ecmascript", "application/javascript", "application/json",   "application/ld+json",
      "application/x-ecmascript", "application/x-javascript", "module",         "text/ecmascript",
      "text/javascript",        "text/javascript1.0",     "text/javascript1.1", "text/javascript1.2",
      "text/javascript1.3",     "text/javascript1.4",     "text/javascript1.5", "text/jscript",
      "text/livescript",        "text/x-ecmascript",      "text/x-javascript",  "importmap",
      "speculationrules",       "text/json"};
  return std::find(kTypes.begin(), kTypes.end(), m) != kTypes.end();
}

// The end of a tag name starting at i, and the element it names. As in
// browsers, the name runs to a blank, '/' or '>'; a name holding a byte that
// makes it unclear where the tag goes on is refused.
std::pair<std::size_t, Element> eatTagName(std::string_view s, std::size_t i) {
  // Returning i unchanged tells tText that no tag starts here, as in "1 < 2". The caller must pass
  // an i of at least 1, because the error below quotes from the byte before the name.
  if (i == s.size() || !asciiAlpha(s[i])) return {i, Element::None};
  std::size_t j = i + 1;
  while (j < s.size() && !isHTMLSpace(s[j]) && s[j] != '/' && s[j] != '>') {
    if (std::string_view("\"'<=`").find(s[j]) != std::string_view::npos)
      fail(fmt::format("{} in tag name: {}", quoted(s.substr(j, 1)), quoted(s.substr(i - 1))));
    ++j;
  }
  return {j, elementOf(s.substr(i, j - i))};
}

// Returns the index of the byte that ends the name, or s.size() if the name runs to the end of the
// text, a case tTag records as AttrName.
std::size_t eatAttrName(std::string_view s, std::size_t i) {
  for (std::size_t j = i; j < s.size(); ++j) {
    switch (s[j]) {
      case ' ': case '\t': case '\n': case '\f': case '\r': case '/': case '=': case '>':
        return j;
      case '\'': case '"': case '<':
        fail(fmt::format("{} in attribute name: {}", quoted(s.substr(j, 1)), quoted(s)));
      default:
        break;
    }
  }
  return s.size();
}

// Looks for the first "<" that really opens a comment or a tag and skips those that do not. The
// returned position lies behind "<!--" or the tag name, so attributes are left to tTag.
std::pair<Context, std::size_t> tText(Context c, std::string_view s) {
  std::size_t k = 0;
  for (;;) {
    const std::size_t i = s.find('<', k);
    // A "<" at the very end leaves the state at Text, and EscapeText then writes it as &lt;.
    // Whatever is output next therefore cannot join it to form a tag.
    if (i == std::string_view::npos || i + 1 == s.size()) return {c, s.size()};
    if (s.substr(i).starts_with("<!--")) return {Context{.state = State::HTMLCmt, .foreign = c.foreign}, i + 4};
    std::size_t j = i + 1;
    bool end = false;
    if (s[j] == '/') {
      // A trailing "</" is plain text for the same reason.
      if (j + 1 == s.size()) return {c, s.size()};
      end = true, ++j;
    }
    auto [after, e] = eatTagName(s, j);
    if (after != j) {
      uint8_t foreign = c.foreign;
      // An end tag lowers the depth at its name, whereas a start tag raises it only at the ">" in
      // afterTag, because only there is it known whether the tag closes itself. The test for zero
      // keeps a stray end tag from wrapping the unsigned count.
      if (end && (e == Element::Svg || e == Element::Math) && foreign > 0) --foreign;
      // End tags carry no element, so their ">" leads back to Text. A name that touches the end of
      // the text gives TagName, and tNameEnd then checks how the next text begins.
      return {Context{.state = after == s.size() ? State::TagName : State::Tag, .element = end ? Element::None : e,
                      .foreign = foreign},
              after};
    }
    k = after;
  }
}

// The context after the '>' at s[i] that ends a start tag of c.element.
Context afterTag(Context c, std::string_view s, std::size_t i) {
  if (c.element == Element::Svg || c.element == Element::Math) {
    const bool selfClosing = i > 0 && s[i - 1] == '/';
    // A self-closed svg or math has no content, so the depth stays as it was.
    if (selfClosing) return Context{.foreign = c.foreign};
    if (c.foreign == kMaxForeign) fail(fmt::format("svg and math nested more than {} deep", kMaxForeign));
    return Context{.foreign = static_cast<uint8_t>(c.foreign + 1)};
  }
  // The element stays in the context, since contextAfterText needs it to find the matching end
  // tag.
  return Context{.state = contentState(c.element, c.foreign), .element = c.element, .foreign = c.foreign};
}

// Blanks and '/' separate attributes, as in browsers: <a/href=...> has an href.
std::size_t eatAttrSeparators(std::string_view s, std::size_t i) {
  while (i < s.size() && (isHTMLSpace(s[i]) || s[i] == '/')) ++i;
  return i;
}

// Handles one step inside a tag: the closing ">" or one attribute name. The value is left to the
// states AfterName and BeforeValue, after which control comes back here.
std::pair<Context, std::size_t> tTag(Context c, std::string_view s) {
  const std::size_t i = eatAttrSeparators(s, 0);
  if (i == s.size()) return {c, s.size()};
  if (s[i] == '>') return {afterTag(c, s, i), i + 1};
  const std::size_t j = eatAttrName(s, i);
  // After the separators and ">" are dealt with, an empty name means that s[i] is "=", as in <a
  // ="x">.
  if (i == j) fail(fmt::format("expected space, attr name, or end of tag, but got {}", quoted(s.substr(i))));
  const std::string name = toLower(s.substr(i, j - i));
  // Only on a script element does type decide how the content is read; elsewhere it is an ordinary
  // attribute.
  AttrKind attr = c.element == Element::Script && name == "type" ? AttrKind::ScriptType : attrKind(name);
  return {Context{.state = j == s.size() ? State::AttrName : State::AfterName, .attr = attr, .element = c.element,
                 .foreign = c.foreign},
          j};
}

// After a tag or attribute name that ran to the end of a text, the next text
// may not go on with the name: a browser would read the two parts as one
// name (<a hre{{/* */}}f="..."> has an href), of a kind that the escaping
// did not see.
std::pair<Context, std::size_t> tNameEnd(Context c, std::string_view s) {
  // Quotes, "=" and "<" are let through here although they may be wrong at this place; the state
  // that follows judges them with its own message.
  if (!s.empty() && !isHTMLSpace(s[0]) && std::string_view("/>=\"'<`").find(s[0]) == std::string_view::npos)
    fail(fmt::format("a tag or attribute name goes on after a comment, action or branch: {}", quoted(s)));
  c.state = c.state == State::TagName ? State::Tag : State::AfterName;
  // Uses no bytes. EscapeText accepts that because the state has changed, and the same text is
  // read again by tTag or tAfterName.
  return {c, 0};
}

// Blanks may stand before the "=", so href = "x" is one attribute. If only blanks are left the
// state is kept, and the next text may still bring the "=".
std::pair<Context, std::size_t> tAfterName(Context c, std::string_view s) {
  const std::size_t i = eatWhiteSpace(s, 0);
  if (i == s.size()) return {c, s.size()};
  if (s[i] != '=') {
    c.state = State::Tag;  // a valueless attribute, or the end of the tag
    return {c, i};
  }
  c.state = State::BeforeValue;
  return {c, i + 1};
}

State attrStartState(AttrKind a) {
  switch (a) {
    case AttrKind::Script: return State::JS;
    case AttrKind::Style: return State::CSS;
    case AttrKind::URL: return State::URL;
    case AttrKind::Srcset: return State::Srcset;
    case AttrKind::None:
    case AttrKind::ScriptType: break;
  }
  return State::Attr;
}

// Opens the value: a quote is used up and becomes the delimiter, while the first byte of an
// unquoted value is left for the value's own state. From here until the value ends, delim is not
// None, which sends contextAfterText down its attribute branch.
std::pair<Context, std::size_t> tBeforeValue(Context c, std::string_view s) {
  std::size_t i = eatWhiteSpace(s, 0);
  if (i == s.size()) return {c, s.size()};
  Delim delim = Delim::SpaceOrTagEnd;
  if (s[i] == '\'') {
    delim = Delim::SingleQuote, ++i;
  } else if (s[i] == '"') {
    delim = Delim::DoubleQuote, ++i;
  }
  c.state = attrStartState(c.attr);
  c.delim = delim;
  return {c, i};
}

std::pair<Context, std::size_t> tHTMLCmt(Context c, std::string_view s) {
  const std::size_t i = s.find("-->");
  if (i == std::string_view::npos) return {c, s.size()};
  // Back to Text with only the svg and math depth kept; the 3 is the length of "-->".
  return {Context{.foreign = c.foreign}, i + 3};
}

// Text whose meaning the escaper need not follow: RCDATA, plain and srcset
// attribute values, CSS (where actions are refused), unreachable text.
std::pair<Context, std::size_t> tNone(Context c, std::string_view s) { return {c, s.size()}; }

// The text up to the end tag must read the same as markup and as raw text.
std::pair<Context, std::size_t> tForeignRaw(Context c, std::string_view s) {
  if (const std::size_t i = s.find('<'); i != std::string_view::npos)
    fail(fmt::format("'<' inside <{}> within svg or math, where browsers read it as markup: {}",
                            endTagName(c.element), quoted(s.substr(i))));
  return {c, s.size()};
}

// Tracks how far into the address the text has come. "/search" gives PreQuery and "/search?q="
// gives QueryOrFrag; a later piece without "?" or "#" does not turn QueryOrFrag back. Text of
// blanks alone does not count as a start.
std::pair<Context, std::size_t> tURL(Context c, std::string_view s) {
  if (s.find_first_of("#?") != std::string_view::npos) {
    c.urlPart = URLPart::QueryOrFrag;
  } else if (eatWhiteSpace(s, 0) != s.size() && c.urlPart == URLPart::None) {
    c.urlPart = URLPart::PreQuery;
  }
  return {c, s.size()};
}

bool isJSIdentPart(char c) { return c == '$' || c == '_' || asciiAlphaNum(c); }

// Whether a "/" after s starts a regular expression or a division.
JSCtx nextJSCtx(std::string_view s, JSCtx preceding) {
  while (!s.empty()) {
    const char c = s.back();
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      s.remove_suffix(1);
    } else if (s.ends_with("\u2028") || s.ends_with("\u2029")) {
      // Both separators take three bytes in UTF-8.
      s.remove_suffix(3);
    } else {
      break;
    }
  }
  // Blank text says nothing about operands, so the earlier answer stands. That is how the DivOp
  // set by AfterAction survives the blank in front of a slash.
  if (s.empty()) return preceding;
  const char c = s.back();
  const std::size_t n = s.size();
  switch (c) {
    case '+':
    case '-': {
      // "++" and "--" end operands, a single "+" or "-" does not.
      std::size_t start = n - 1;
      while (start > 0 && s[start - 1] == c) --start;
      // The length of the run of equal signs decides. In "x++" it is 2, so a slash divides; in
      // "x+" it is 1 and in "x+++" 3, where an operand must still follow.
      return ((n - start) & 1) == 1 ? JSCtx::Regexp : JSCtx::DivOp;
    }
    case '.':
      // A dot after a digit ends a number such as "1.", which can be divided.
      if (n != 1 && s[n - 2] >= '0' && s[n - 2] <= '9') return JSCtx::DivOp;
      return JSCtx::Regexp;
    case ',': case '<': case '>': case '=': case '*': case '%': case '&': case '|': case '^': case '?':
    case '!': case '~': case '(': case '[': case ':': case ';': case '{': case '}':
      return JSCtx::Regexp;
    default: {
      std::size_t j = n;
      while (j > 0 && isJSIdentPart(s[j - 1])) --j;
      static constexpr std::array<std::string_view, 14> kKeywords{
          "break", "case", "continue", "delete", "do", "else", "finally", "in", "instanceof", "return",
          "throw", "try", "typeof", "void"};
      // The whole last word is compared, so "return" lets a regular expression follow but
      // "myreturn" does not. After ")" or "]" the word is empty, matches no keyword and counts as
      // an operand.
      const auto word = s.substr(j);
      if (std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end()) return JSCtx::Regexp;
      return JSCtx::DivOp;
    }
  }
}

// Moves to the next byte that can open a string, comment or regular expression, and first settles
// what a slash would mean there from the code before it.
std::pair<Context, std::size_t> tJS(Context c, std::string_view s) {
  const std::size_t i = s.find_first_of("\"'`/");
  if (i == std::string_view::npos) {
    c.jsCtx = nextJSCtx(s, c.jsCtx);
    return {c, s.size()};
  }
  c.jsCtx = nextJSCtx(s.substr(0, i), c.jsCtx);
  switch (s[i]) {
    // What stood before the quote no longer matters, since tJSDelimited sets DivOp when the string
    // closes.
    case '"': c.state = State::JSDqStr, c.jsCtx = JSCtx::Regexp; break;
    case '\'': c.state = State::JSSqStr, c.jsCtx = JSCtx::Regexp; break;
    case '`': c.state = State::JSBqStr, c.jsCtx = JSCtx::Regexp; break;
    case '/':
      if (i + 1 < s.size() && s[i + 1] == '/') {
        // The slash context is left alone in both kinds of comment, so code after the comment
        // continues from what stood before it.
        c.state = State::JSLineCmt;
        return {c, i + 2};
      }
      if (i + 1 < s.size() && s[i + 1] == '*') {
        c.state = State::JSBlockCmt;
        return {c, i + 2};
      }
      if (c.jsCtx == JSCtx::Regexp) {
        c.state = State::JSRegexp;
      } else if (c.jsCtx == JSCtx::DivOp) {
        // This slash divides, and a division needs an operand next, so in "a / /b/" the second
        // slash opens a regular expression.
        c.jsCtx = JSCtx::Regexp;
      } else {
        fail(fmt::format("'/' could start a division or regexp: {}", quoted(s.substr(i))));
      }
      break;
  }
  return {c, i + 1};
}

// Reads up to the closing delimiter of a string, template literal or regular expression. Square
// brackets are looked for only in a regular expression, where a slash in a class does not close
// it: /[/]/ ends at the last slash.
std::pair<Context, std::size_t> tJSDelimited(Context c, std::string_view s) {
  std::string_view specials = "\\\"";
  if (c.state == State::JSSqStr) specials = "\\'";
  if (c.state == State::JSBqStr) specials = "\\`";
  if (c.state == State::JSRegexp) specials = "\\/[]";
  bool inCharset = false;
  for (std::size_t k = 0;;) {
    const std::size_t i = s.find_first_of(specials, k);
    if (i == std::string_view::npos) break;
    switch (s[i]) {
      case '\\':
        // With the backslash as the last byte, the first character of what follows would be
        // escaped by it, so the context there is not settled.
        if (i + 1 == s.size()) fail(fmt::format("unfinished escape sequence in JS string: {}", quoted(s)));
        // Jumps over the backslash and the byte after it, so an escaped quote does not end the
        // string.
        k = i + 2;
        continue;
      case '[': inCharset = true; break;
      case ']': inCharset = false; break;
      default:
        if (!inCharset) {
          c.state = State::JS;
          // A finished string or regular expression is a value, so a slash after it divides.
          c.jsCtx = JSCtx::DivOp;
          return {c, i + 1};
        }
    }
    k = i + 1;
  }
  // The class is tracked only in a local variable and not in the context, so it may not stay open
  // across the end of a text.
  if (inCharset) fail(fmt::format("unfinished JS regexp charset: {}", quoted(s)));
  return {c, s.size()};
}

std::pair<Context, std::size_t> tBlockCmt(Context c, std::string_view s) {
  const std::size_t i = s.find("*/");
  if (i == std::string_view::npos) return {c, s.size()};
  c.state = State::JS;
  return {c, i + 2};
}

std::pair<Context, std::size_t> tLineCmt(Context c, std::string_view s) {
  std::size_t i = s.find_first_of("\n\r");
  // npos is the largest size_t, so min picks the earliest terminator found and stays npos if there
  // is none.
  for (auto sep : {"\u2028", "\u2029"}) i = std::min(i, s.find(sep));
  if (i == std::string_view::npos) return {c, s.size()};
  c.state = State::JS;
  return {c, i};  // the line terminator is not part of the comment
}

Transition transitionFor(State s) {
  switch (s) {
    case State::Text: return tText;
    case State::Tag: return tTag;
    case State::TagName:
    case State::AttrName: return tNameEnd;
    case State::AfterName: return tAfterName;
    case State::BeforeValue: return tBeforeValue;
    case State::HTMLCmt: return tHTMLCmt;
    case State::URL: return tURL;
    case State::JS: return tJS;
    case State::JSDqStr:
    case State::JSSqStr:
    case State::JSBqStr:
    case State::JSRegexp: return tJSDelimited;
    case State::JSBlockCmt: return tBlockCmt;
    case State::JSLineCmt: return tLineCmt;
    case State::ForeignRaw: return tForeignRaw;
    case State::RCDATA:
    case State::Attr:
    case State::Srcset:
    case State::CSS:
    case State::Dead: break;
  }
  return tNone;
}

// The start of "</name" followed by a separator, case-insensitively.
std::size_t indexTagEnd(std::string_view s, std::string_view tag) {
  for (std::size_t from = 0;;) {
    const std::size_t i = s.find("</", from);
    if (i == std::string_view::npos) return i;
    const std::size_t after = i + 2 + tag.size();
    if (after < s.size() && equalFold(s.substr(i + 2, tag.size()), tag) &&
        std::string_view("> \t\n\f/").find(s[after]) != std::string_view::npos)
      return i;
    from = i + 2;
  }
}

// Attribute values are read after the browser decoded their character
// references, so the state machine follows the decoded text.
std::string decodeEntities(std::string_view s) {
  // In onclick="f(&#39; the browser sees f(' and is inside a string, and after decoding tJS gives
  // JSSqStr as well. A reference this function does not know is copied as written.
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    const auto name = semi == std::string_view::npos ? std::string_view{} : s.substr(i + 1, semi - i - 1);
    // Zero means that no reference was recognised, so &#0; also stays literal text.
    char32_t r = 0;
    if (name == "quot") r = '"';
    else if (name == "apos") r = '\'';
    else if (name == "amp") r = '&';
    else if (name == "lt") r = '<';
    else if (name == "gt") r = '>';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      for (char d : name.substr(hex ? 2 : 1)) {
        int v = -1;
        if (d >= '0' && d <= '9') v = d - '0';
        else if (hex && lower(d) >= 'a' && lower(d) <= 'f') v = lower(d) - 'a' + 10;
        // The range test runs before each multiplication, so a long row of digits stops the loop
        // before r can overflow. For &#39; r goes 3, then 3 * 10 + 9 = 39, the single quote.
        if (v < 0 || r > 0x10FFFF) {
          r = 0;
          break;
        }
        r = r * (hex ? 16 : 10) + static_cast<char32_t>(v);
      }
    }
    if (r == 0) {
      // Only the "&" is copied; the scan goes on right behind it, so a reference that begins
      // before the next semicolon is still found.
      out += s[i++];
      continue;
    }
    text::AppendRune(out, r);
    i = semi + 1;
  }
  return out;
}

// Takes one step from c. Without a delimiter the state's transition runs on the text, cut off at
// the end tag of a raw element. With one, the text is part of an attribute value and the closing
// delimiter is looked for first.
std::pair<Context, std::size_t> contextAfterText(Context c, std::string_view s) {
  if (c.delim == Delim::None) {
    std::size_t end = s.size();
    if (rawTextElement(c.element)) {
      if (const std::size_t i = indexTagEnd(s, endTagName(c.element)); i != std::string_view::npos) {
        // The first call stops in front of the end tag and the next one arrives here. No bytes are
        // used, so tText then reads the "</" as a tag.
        if (i == 0) return {Context{.foreign = c.foreign}, 0};  // the element ends here
        end = i;
      }
    }
    return transitionFor(c.state)(c, s.substr(0, end));
  }
  std::string_view ends = c.delim == Delim::DoubleQuote ? "\"" : c.delim == Delim::SingleQuote ? "'" : " \t\n\f\r>";
  // min turns a delimiter that was not found, npos, into the length of the text.
  const std::size_t i = std::min(s.find_first_of(ends), s.size());
  if (c.delim == Delim::SpaceOrTagEnd) {
    // Browsers disagree on where such a value ends.
    if (const std::size_t j = s.substr(0, i).find_first_of("\"'<=`"); j != std::string_view::npos)
      fail(fmt::format("{} in unquoted attr: {}", quoted(s.substr(j, 1)), quoted(s.substr(0, i))));
  }
  // The text ends inside the value, so the exact state is needed for what comes next. If the value
  // closes in this text, its remainder is skipped undecoded, because the delimiter ends it
  // whatever the state inside.
  if (i == s.size()) {
    const std::string u = decodeEntities(s);
    std::string_view rest = u;
    while (!rest.empty()) {
      // A transition may use no bytes as long as it changes the state, as tLineCmt does in front
      // of a line break.
      auto [c1, n] = transitionFor(c.state)(c, rest);
      c = c1;
      rest.remove_prefix(n);
    }
    return {c, s.size()};
  }
  Element element = c.element;
  // The content of a script whose type is no script type is not script.
  if (c.state == State::Attr && c.element == Element::Script && c.attr == AttrKind::ScriptType &&
      !isJSType(s.substr(0, i)))
    element = Element::None;
  // A closing quote is used up, but the blank or ">" after an unquoted value is left, since tTag
  // must see the ">" to end the tag.
  return {Context{.state = State::Tag, .element = element, .foreign = c.foreign},
          c.delim == Delim::SpaceOrTagEnd ? i : i + 1};
}

const char* name(State s) {
  // Indexed by the number of the state, so the names must stay in the order of the enum; the
  // tables in Context::String depend on their enums in the same way.
  static constexpr std::array<const char*, 21> kNames{
      "Text", "Tag", "TagName", "AttrName", "AfterName", "BeforeValue", "HTMLCmt", "RCDATA", "Attr", "URL", "Srcset",
      "JS", "JSDqStr", "JSSqStr", "JSBqStr", "JSRegexp", "JSBlockCmt", "JSLineCmt", "CSS", "ForeignRaw", "Dead"};
  return kNames[static_cast<std::size_t>(s)];
}

}  // namespace

bool IsComment(State s) {
  return s == State::HTMLCmt || s == State::JSBlockCmt || s == State::JSLineCmt;
}

// Writes the state and then only the fields that differ from their defaults, for example {JS
// delimDoubleQuote jsCtxDivOp attrScript}. A slash context of Regexp is not shown.
std::string Context::String() const {
  std::string r = fmt::format("{{{}", name(state));
  static constexpr std::array<const char*, 4> kDelim{"", "DoubleQuote", "SingleQuote", "SpaceOrTagEnd"};
  static constexpr std::array<const char*, 4> kURL{"", "PreQuery", "QueryOrFrag", "Unknown"};
  static constexpr std::array<const char*, 6> kAttr{"", "Script", "ScriptType", "Style", "URL", "Srcset"};
  static constexpr std::array<const char*, 7> kElem{"", "Script", "Style", "Textarea", "Title", "Svg", "Math"};
  if (delim != Delim::None) r += fmt::format(" delim{}", kDelim[static_cast<std::size_t>(delim)]);
  if (urlPart != URLPart::None) r += fmt::format(" urlPart{}", kURL[static_cast<std::size_t>(urlPart)]);
  if (jsCtx == JSCtx::DivOp) r += " jsCtxDivOp";
  if (jsCtx == JSCtx::Unknown) r += " jsCtxUnknown";
  if (attr != AttrKind::None) r += fmt::format(" attr{}", kAttr[static_cast<std::size_t>(attr)]);
  if (element != Element::None) r += fmt::format(" element{}", kElem[static_cast<std::size_t>(element)]);
  if (foreign != 0) r += fmt::format(" foreign{}", foreign);
  return r + "}";
}

// Returns the context after s and, if something was changed, the new text; nullopt means that s
// can be used as it is. Everything before written has been copied to b or dropped, so each rewrite
// first appends the part from written up to its own position.
TextResult EscapeText(Context c, std::string_view s) {
  std::string b;
  std::size_t written = 0;
  for (std::size_t i = 0; i != s.size();) {
    auto [c1, nread] = contextAfterText(c, s.substr(i));
    const std::size_t i1 = i + nread;
    if (c.state == State::Text || c.state == State::RCDATA) {
      std::size_t end = i1;
      // In "1 < 2 <b>" the step ends behind "<b". Searching backwards finds that tag's "<", so
      // only the first one is replaced and the result is "1 &lt; 2 <b>".
      if (c1.state != c.state) {
        // The "<" that opens the tag or comment stays.
        for (std::size_t j = i1; j > i; --j)
          if (s[j - 1] == '<') {
            end = j - 1;
            break;
          }
      }
      for (std::size_t j = i; j < end; ++j) {
        if (s[j] == '<' && !equalFold(s.substr(j, 9), "<!DOCTYPE")) {
          b.append(s.substr(written, j - written));
          b += "&lt;";
          written = j + 1;
        }
      }
    } else if (IsComment(c.state) && c.delim == Delim::None) {
      if (c.state == State::JSBlockCmt) {
        // A block comment with a line break in it separates like a line break.
        const auto body = s.substr(written, i1 - written);
        const bool multiline = body.find_first_of("\n\r") != std::string_view::npos ||
                               body.find("\u2028") != std::string_view::npos ||
                               body.find("\u2029") != std::string_view::npos;
        b += multiline ? '\n' : ' ';
      }
      written = i1;
    }
    if (c.state != c1.state && IsComment(c1.state) && c1.delim == Delim::None) {
      const std::size_t cs = i1 - (c1.state == State::HTMLCmt ? 4 : 2);
      b.append(s.substr(written, cs - written));
      written = i1;
    }
    // Neither a byte used nor a changed context would repeat this step forever. A step that uses
    // no bytes is fine if the context changed.
    if (i == i1 && c == c1) throw ContextError(fmt::format("no progress from {} on {}", c.String(), quoted(s.substr(i))));
    c = c1;
    i = i1;
  }
  if (written == 0) return {c, std::nullopt};
  if (!IsComment(c.state) || c.delim != Delim::None) b.append(s.substr(written));
  return {c, std::move(b)};
}

// Only script code is affected; other states pass through unchanged. After {{.N}} in a script, the
// slash in " / 2" is then read as a division and not as the start of a regular expression.
Context AfterAction(Context c) {
  if (c.state == State::JS) c.jsCtx = JSCtx::DivOp;  // a "/" after a value divides
  return c;
}

}  // namespace vrn::platform::tmpl::detail
