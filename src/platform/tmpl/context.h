#pragma once
// Where in an HTML document a point of the template output lies, and how
// template text moves it: the state machine of the auto-escaper.

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vrn::platform::tmpl::detail {

enum class State : uint8_t {
  Text,         // HTML text
  Tag,          // inside a tag, before an attribute name
  TagName,      // after a tag name that ran to the end of a text
  AttrName,     // after an attribute name that ran to the end of a text
  AfterName,    // after an attribute name, before any "="
  BeforeValue,  // after "=", before the value
  HTMLCmt,      // inside <!-- -->
  RCDATA,       // text of <title> and <textarea>
  Attr,         // a plain attribute value
  URL,          // a URL attribute value
  Srcset,       // a srcset attribute value
  JS,           // script: <script> content and on* attribute values
  JSDqStr,      // a "" string in script
  JSSqStr,      // a '' string in script
  JSBqStr,      // a `` template literal in script
  JSRegexp,     // a regular expression literal in script
  JSBlockCmt,   // /* */ in script
  JSLineCmt,    // // in script
  CSS,          // <style> content and style attribute values
  ForeignRaw,   // <script>, <style>, <textarea> or <title> inside <svg> or <math>
  Dead,         // after {{break}} or {{continue}}: never reached
};

enum class Delim : uint8_t { None, DoubleQuote, SingleQuote, SpaceOrTagEnd };
enum class URLPart : uint8_t { None, PreQuery, QueryOrFrag, Unknown };
// Whether a "/" in script would start a regular expression or divide.
enum class JSCtx : uint8_t { Regexp, DivOp, Unknown };
enum class AttrKind : uint8_t { None, Script, ScriptType, Style, URL, Srcset };
// Svg and Math stand only for the tag being read: their content is Text with
// Context::foreign one deeper.
enum class Element : uint8_t { None, Script, Style, Textarea, Title, Svg, Math };

struct Context {
  State state = State::Text;
  Delim delim = Delim::None;
  URLPart urlPart = URLPart::None;
  JSCtx jsCtx = JSCtx::Regexp;
  AttrKind attr = AttrKind::None;
  Element element = Element::None;
  // How many <svg> and <math> elements are open. Inside them browsers read
  // the content of script, style, textarea and title as markup.
  uint8_t foreign = 0;

  friend bool operator==(const Context&, const Context&) = default;
  friend auto operator<=>(const Context&, const Context&) = default;
  std::string String() const;
};

// A template text that cannot be followed safely; the escaper adds the place.
class ContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool IsComment(State s);

// The context after the text and, when it differs, the text as it must be
// written: HTML comments (and comments in scripts) cut out, stray "<" in
// HTML text written as "&lt;". Throws ContextError.
struct TextResult {
  Context after;
  std::optional<std::string> rewritten;
};
TextResult EscapeText(Context c, std::string_view text);

// The state an action leaves behind it when it writes a value in c.
Context AfterAction(Context c);

}  // namespace vrn::platform::tmpl::detail
