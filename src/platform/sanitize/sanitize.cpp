#include "platform/sanitize/policy.h"

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/log/log.h"
#include "platform/sanitize/escape.h"
#include "platform/sanitize/prepare.h"
#include "platform/sanitize/rules.h"

namespace vrn::platform::sanitize {
namespace {

// The longest prefix of s no longer than max that does not cut a UTF-8 sequence.
std::string_view capped(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80) --cut;
  VRN_LOG_WARN("HTML of {} bytes cut to {} bytes before sanitising", s.size(), cut);
  return s.substr(0, cut);
}

bool passes(const AttributeChecks& checks, std::string_view value) {
  return std::any_of(checks.begin(), checks.end(), [value](const ValueCheck& c) { return !c || c(value); });
}

// Writes the parse tree as the policy allows it; with textOnly, the text
// alone, each character as itself.
class Writer {
 public:
  Writer(const Rules& rules, bool textOnly, std::string& out) : rules_(rules), textOnly_(textOnly), out_(out) {}

  // Walks the tree with a stack of its own, so deep trees need no deep call stack.
  void Write(const GumboNode* root) {
    struct Frame {
      const GumboNode* node;
      unsigned next;       // the child to visit next
      bool closeTag;       // whether leaving writes an end tag
    };
    std::vector<Frame> stack{{root, 0, false}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      const GumboVector& children = top.node->v.element.children;
      if (top.next == children.length) {
        if (top.closeTag) {
          out_ += "</";
          out_ += gumbo_normalized_tagname(top.node->v.element.tag);
          out_ += '>';
        }
        stack.pop_back();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          if (textOnly_) {
            out_ += child->v.text.text;
          } else {
            AppendEscaped(out_, child->v.text.text);
          }
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
          if (const std::optional<bool> descend = open(child)) {
            stack.push_back({child, 0, *descend});
          }
          break;
        default:  // comments and the document node
          break;
      }
    }
  }

 private:
  // Writes the start tag of an allowed element. Nothing when the element and
  // its content are dropped; otherwise whether leaving it writes an end tag.
  std::optional<bool> open(const GumboNode* node) {
    const GumboElement& e = node->v.element;
    if (rules_.skipContent[e.tag]) return std::nullopt;
    if (textOnly_ || !rules_.allowed[e.tag] || e.tag_namespace != GUMBO_NAMESPACE_HTML) return false;

    const std::size_t mark = out_.size();
    const char* name = gumbo_normalized_tagname(e.tag);
    out_ += '<';
    out_ += name;
    const bool kept = attributes(e);
    if (!kept && rules_.dropWithoutAttributes[e.tag]) {
      out_.resize(mark);
      return false;
    }
    out_ += '>';
    if (IsVoid(e.tag)) return std::nullopt;
    // The parser drops a line feed right after <pre>; write one more to keep a leading one.
    if (e.tag == GUMBO_TAG_PRE && e.children.length > 0) {
      const auto* first = static_cast<const GumboNode*>(e.children.data[0]);
      if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) &&
          first->v.text.text[0] == '\n') {
        out_ += '\n';
      }
    }
    return true;
  }

  // Writes the allowed attributes; true when at least one was written.
  bool attributes(const GumboElement& e) {
    bool any = false;
    bool link = false;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      const std::string_view name = a->name;
      if (rules_.nofollow && e.tag == GUMBO_TAG_A && name == "rel") continue;
      std::optional<std::string> value = allowedValue(e.tag, name, a->value);
      if (!value) continue;
      out_ += ' ';
      out_ += name;
      out_ += "=\"";
      AppendEscaped(out_, *value);
      out_ += '"';
      any = true;
      link = link || name == "href";
    }
    if (link && rules_.nofollow && e.tag == GUMBO_TAG_A) out_ += " rel=\"nofollow\"";
    return any;
  }

  std::optional<std::string> allowedValue(GumboTag tag, std::string_view name, std::string_view value) const {
    const std::string key(name);
    const AttributeMap& own = rules_.attributes[tag];
    const auto ownRule = own.find(key);
    const auto globalRule = rules_.globalAttributes.find(key);
    if (ownRule == own.end() && globalRule == rules_.globalAttributes.end()) return std::nullopt;

    std::string result(value);
    if (std::find(rules_.urlAttributes.begin(), rules_.urlAttributes.end(), key) != rules_.urlAttributes.end()) {
      std::optional<std::string> url = CheckURL(value, rules_.schemes, rules_.relativeURLs);
      if (!url) return std::nullopt;
      result = std::move(*url);
    }
    const bool ok = (ownRule != own.end() && passes(ownRule->second, result)) ||
                    (globalRule != rules_.globalAttributes.end() && passes(globalRule->second, result));
    if (!ok) return std::nullopt;
    return result;
  }

  const Rules& rules_;
  const bool textOnly_;
  std::string& out_;
};

}  // namespace

std::string Policy::Sanitize(std::string_view html) const { return write(html, false); }

std::string Policy::Text(std::string_view html) const { return write(html, true); }

const Limits& Policy::ParseLimits() const { return rules_->limits; }

std::string Policy::write(std::string_view html, bool textOnly) const {
  const Rules& rules = *rules_;
  const std::string prepared = Prepare(capped(html, rules.limits.maxInputBytes), rules, textOnly);

  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_BODY;
  options.max_errors = 0;
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
      gumbo_parse_with_options(&options, prepared.data(), prepared.size()),
      [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });

  std::string out;
  out.reserve(prepared.size());
  Writer(rules, textOnly, out).Write(output->root);
  return out;
}

}  // namespace vrn::platform::sanitize
