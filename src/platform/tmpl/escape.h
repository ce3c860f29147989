#pragma once
// The auto-escaper: follows each template through the HTML it produces and
// decides, for every action, how its value must be escaped where it lands.
// The parse trees stay untouched; the decisions are kept in a Variant, one
// per template and starting context, beside the shared tree.

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tmpl/context.h"
#include "platform/tmpl/node.h"

namespace vrn::platform::tmpl::detail {

enum class Esc : uint8_t {
  Drop,           // in a comment or unreachable: the value is not written
  HTML,           // HTML text: trusted HTML passes unescaped
  HTMLAll,        // RCDATA and attribute values
  URLFilterNorm,  // the start of a URL: scheme checked, then normalised
  URLNorm,        // the rest of a URL before any ? or #
  URLQuery,       // a query or fragment value
  Srcset,
  JSValue,        // a value in script, as JSON
  JSStr,          // inside a JS string literal
  JSRegexp,       // inside a JS regular expression literal
};

// How a pipeline ends in one of the escaping built-ins that the contextual
// escaping makes redundant.
enum class Predef : uint8_t {
  None,
  DropLast,   // {{x | html}}: the last command is left out
  PrintArgs,  // {{html x y}}: the printed arguments, escaped once
};

// What an action reads where it only reads data.
enum class Read : uint8_t {
  None,      // anything else: the action is run from its tree
  Dot,       // dot and its fields
  Variable,  // a variable and its fields
};

struct Variant;

// One step of a list as the variant runs it: texts, with what constant
// actions write between them, joined into one; other actions; other nodes.
struct Step {
  enum class Kind : uint8_t { Text, Action, Node };
  Kind kind = Kind::Text;
  std::string text;
  const Node* node = nullptr;
};

struct Slot {
  Esc esc = Esc::Drop;
  bool attr = false;  // HTML-escape the escaped value once more (quoted attribute)
  Predef predef = Predef::None;
  bool planned = false;
  bool rewritten = false;
  bool constant = false;               // an action that writes `text` whatever the data
  std::string text;                    // the text node's text as written, when rewritten; a constant action's output
  const Variant* callee = nullptr;  // the template a {{template}} runs
  // An action that only reads data ({{.}}, {{.A.B}}, {{$x}}, {{$x.A}}) is run
  // from here rather than from its tree; worked out when the variant is prepared.
  Read read = Read::None;
  const CommandNode* cmd = nullptr;      // the action's one command
  const std::string* variable = nullptr;  // $x
  std::span<const std::string> fields;   // A, B
  std::vector<Step> steps;  // a list's, once the variant is prepared
};

// One template as escaped for one starting context.
struct Variant {
  const Tree* tree = nullptr;
  Context start;
  Context end;
  std::vector<Slot> slots;  // indexed by the nodes' slot numbers
};

using VariantKey = std::pair<const Tree*, Context>;
using Variants = std::map<VariantKey, std::unique_ptr<Variant>>;
using TreeLookup = std::function<const Tree*(std::string_view)>;
// Completes a new variant before it is kept, such as with what its constant
// actions write; it must not throw.
using VariantPreparer = std::function<void(Variant&)>;

// The variant of `tree` that starts in HTML text, computing it and the
// variants it calls into `variants` when missing; each new variant is
// prepared before it is kept. Throws ExecError; on failure `variants` is left
// as it was.
const Variant& EscapeTemplate(Variants& variants, const Tree& tree, const TreeLookup& lookup,
                              const VariantPreparer& prepare);

// The source text from pos to end without trailing blanks and trim marker,
// for error texts: ".User.Name".
std::string SourceText(const Tree& tree, uint32_t pos, uint32_t end);

}  // namespace vrn::platform::tmpl::detail
