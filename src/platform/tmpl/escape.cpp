/*
 * Walks a template's tree while carrying the HTML context through it, and records in the slots of
 * a Variant how each text is rewritten and each action escaped. The walk starts in plain text; a
 * template call leads to a walk of the callee from the context of the call. Texts and actions move
 * the context on, and the sides of a branch must come back to one context in join. New variants
 * gather in pending_ and reach the caller's map only after the whole walk has succeeded. Failures
 * travel as Problem and leave as ExecError with their place.
 */
#include "platform/tmpl/escape.h"

#include <fmt/format.h>

#include <set>

#include "platform/text/text.h"
#include "platform/tmpl/error.h"
#include "platform/tmpl/lex.h"

namespace vrn::platform::tmpl::detail {
namespace {

// An error found while following a template; carries the node it is about.
struct Problem {
  // The tree in which the node lies, which may be a called template; the node's pos is an offset
  // into this tree's source.
  const Tree* tree;
  const Node* node;
  std::string message;
};

State attrStart(AttrKind a) {
  switch (a) {
    case AttrKind::Script: return State::JS;
    case AttrKind::Style: return State::CSS;
    case AttrKind::URL: return State::URL;
    case AttrKind::Srcset: return State::Srcset;
    default: return State::Attr;
  }
}

// Where an action in the context would write: `<a {{.}}` writes an
// attribute name, `<a href={{.}}` an unquoted value. After a cut tag name,
// as after a cut attribute name, what follows may not go on with the name.
Context nudge(Context c) {
  // States not listed pass through and the results are among them, so a second nudge changes
  // nothing. The retry in join relies on that to end.
  switch (c.state) {
    case State::Tag:
    case State::TagName:
      c.state = State::AttrName;
      break;
    case State::BeforeValue:
      // The state is chosen from attr before attr is cleared. After `<a href=` it becomes URL with
      // the delimiter SpaceOrTagEnd, which makes action refuse the value as unquoted.
      c.state = attrStart(c.attr), c.delim = Delim::SpaceOrTagEnd, c.attr = AttrKind::None;
      break;
    case State::AfterName:
      c.state = State::AttrName, c.attr = AttrKind::None;
      break;
    default:
      break;
  }
  return c;
}

// Sets name for any identifier, even when the result is false, so callers read it only after true.
bool isPredefined(const Node& n, std::string_view& name) {
  if (n.type != NodeType::Identifier) return false;
  name = static_cast<const LeafNode&>(n).text;
  return name == "html" || name == "urlquery";
}

// The contexts that {{break}} and {{continue}} leave inside one range body.
struct RangeContext {
  std::vector<std::pair<Context, const Node*>> exits;
};

class Escaper {
 public:
  Escaper(Variants& committed, const TreeLookup& lookup) : committed_(committed), lookup_(lookup) {}

  const Variant& Root(const Tree& tree, const VariantPreparer& prepare) {
    const Variant& v = variant(tree, Context{});
    if (v.end.state != State::Text)
      throw Problem{&tree, tree.root.get(), fmt::format("ends in a non-text context: {}", v.end.String())};
    // The whole set is prepared before any of it moves, since moving leaves null pointers in
    // pending_. The move hands over the same heap objects, so the callee pointers in slots stay
    // valid.
    for (auto& [key, pending] : pending_) prepare(*pending);
    for (auto& [key, pending] : pending_) committed_.emplace(key, std::move(pending));
    return v;
  }

 private:
  [[noreturn]] void fail(const Node& n, std::string msg) const { throw Problem{tree_, &n, std::move(msg)}; }

  const Variant& variant(const Tree& tree, Context c) {
    const VariantKey key{&tree, c};
    if (auto it = committed_.find(key); it != committed_.end()) return *it->second;
    if (auto it = pending_.find(key); it != pending_.end()) {
      // A key still being walked means that the template calls itself in the same context. The
      // call gets the assumed end, equal to the start, and the key is marked so that the
      // assumption is checked when the body is done. A call in another context has another key and
      // is walked as a variant of its own.
      if (inProgress_.contains(key)) recursive_.insert(key);
      return *it->second;
    }
    auto owned = std::make_unique<Variant>();
    Variant& v = *owned;
    v.tree = &tree;
    v.start = c;
    v.end = c;  // what a recursive call assumes until the body is known
    v.slots.resize(tree.slots);
    // Entered before the walk so that a recursive call finds it; v refers to the heap object and
    // stays valid when owned is moved from.
    pending_.emplace(key, std::move(owned));
    inProgress_.insert(key);

    const Tree* outerTree = tree_;
    Variant* outerVariant = variant_;
    tree_ = &tree;
    variant_ = &v;
    const Context end = list(c, *tree.root);
    if (recursive_.contains(key) && end != c)
      fail(*tree.root, fmt::format("cannot compute output context for template {}", text::Quote(tree.name)));
    v.end = end;
    // Restored only after the recursion check, whose failure must name this template and not its
    // caller.
    tree_ = outerTree;
    variant_ = outerVariant;
    inProgress_.erase(key);
    return v;
  }

  Context list(Context c, const ListNode& l) {
    for (const auto& n : l.nodes) {
      c = node(c, *n);
      // Nodes after a {{break}} or {{continue}} in the same list are not walked, so a text there
      // cannot cause an error.
      if (c.state == State::Dead) break;
    }
    return c;
  }

  Context node(Context c, const Node& n) {
    switch (n.type) {
      case NodeType::Text: return textNode(c, static_cast<const TextNode&>(n));
      case NodeType::Action: return action(c, static_cast<const ActionNode&>(n));
      case NodeType::If: return branch(c, static_cast<const BranchNode&>(n), "if");
      case NodeType::With: return branch(c, static_cast<const BranchNode&>(n), "with");
      case NodeType::Range: return branch(c, static_cast<const BranchNode&>(n), "range");
      case NodeType::Template: return call(c, static_cast<const TemplateNode&>(n));
      case NodeType::Break:
      case NodeType::Continue:
        // The parser refuses both outside a range, so ranges_ is not empty here. The context is
        // kept for rangeBody to join.
        ranges_.back()->exits.emplace_back(c, &n);
        return Context{.state = State::Dead};
      case NodeType::List: return list(c, static_cast<const ListNode&>(n));
      default: return c;
    }
  }

  Context textNode(Context c, const TextNode& n) {
    TextResult r;
    try {
      r = EscapeText(c, n.text);
    } catch (const ContextError& e) {
      fail(n, e.what());
    }
    Slot& s = variant_->slots[n.slot];
    // A range body is walked twice; the plan of the first walk stands.
    if (!s.planned) {
      s.planned = true;
      if (r.rewritten) {
        s.rewritten = true;
        s.text = std::move(*r.rewritten);
      }
    }
    return r.after;
  }

  Context action(Context c, const ActionNode& n) {
    if (!n.pipe->decl.empty()) return c;  // a declaration writes nothing
    if (c.state == State::Dead) return c;
    const std::string text = "{{" + SourceText(*tree_, n.pos, n.pipe->end) + "}}";
    const auto& cmds = n.pipe->cmds;
    // The last command is left to predefined. Earlier in the pipeline an escaper would hand
    // escaped text to a further command, as in {{.S | html | printf "%s"}}.
    for (std::size_t i = 0; i + 1 < cmds.size(); ++i) {
      std::string_view name;
      if (isPredefined(*cmds[i]->args[0], name))
        fail(n, fmt::format("predefined escaper {} disallowed in template", text::Quote(name)));
    }
    c = nudge(c);
    Slot plan;
    switch (c.state) {
      case State::Text: plan.esc = Esc::HTML; break;
      case State::RCDATA:
      case State::Attr: plan.esc = Esc::HTMLAll; break;
      case State::URL:
        switch (c.urlPart) {
          case URLPart::None: plan.esc = Esc::URLFilterNorm; break;
          case URLPart::PreQuery: plan.esc = Esc::URLNorm; break;
          case URLPart::QueryOrFrag: plan.esc = Esc::URLQuery; break;
          case URLPart::Unknown:
            fail(n, fmt::format("{} appears in an ambiguous context within a URL", text));
        }
        break;
      case State::Srcset: plan.esc = Esc::Srcset; break;
      case State::JS: plan.esc = Esc::JSValue; break;
      case State::JSDqStr:
      case State::JSSqStr: plan.esc = Esc::JSStr; break;
      case State::JSRegexp: plan.esc = Esc::JSRegexp; break;
      case State::JSBqStr:
        fail(n, fmt::format("{} appears in a JS template literal", text));
      case State::HTMLCmt:
      case State::JSBlockCmt:
      case State::JSLineCmt: plan.esc = Esc::Drop; break;
      case State::CSS:
        fail(n, fmt::format("{} appears in CSS (a style element or attribute), where actions are not allowed", text));
      case State::ForeignRaw:
        fail(n, fmt::format("{} appears in a script, style, textarea or title inside svg or math, where browsers "
                            "read it as markup: actions are not allowed there",
                            text));
      // Of these five only AttrName can arrive here, since nudge has already moved the other four
      // on.
      case State::Tag:
      case State::TagName:
      case State::AttrName:
      case State::AfterName:
      case State::BeforeValue:
        fail(n, fmt::format("{} appears in a tag or attribute name, where actions are not allowed", text));
      case State::Dead: return c;
    }
    if (c.delim == Delim::SpaceOrTagEnd)
      fail(n, fmt::format("{} appears in an unquoted attribute value: quote the value", text));
    if (c.attr == AttrKind::ScriptType)
      fail(n, fmt::format("{} appears in the type of a script, which decides how its content is read", text));
    // In a quoted attribute the result of script or URL escaping must still be made fit for HTML:
    // in onclick a JSON quote becomes &#34;. HTMLAll has done that already, and Drop writes
    // nothing.
    plan.attr = c.delim != Delim::None && plan.esc != Esc::HTMLAll && plan.esc != Esc::Drop;
    plan.predef = predefined(n, plan);
    Slot& s = variant_->slots[n.slot];
    if (!s.planned) {
      s.esc = plan.esc;
      s.attr = plan.attr;
      s.predef = plan.predef;
      s.planned = true;
    }
    return AfterAction(c);
  }

  // {{x | html}} and {{x | urlquery}} where the context escapes the same way.
  static Predef predefined(const ActionNode& n, const Slot& plan) {
    const auto& last = *n.pipe->cmds.back();
    std::string_view name;
    if (!isPredefined(*last.args[0], name)) return Predef::None;
    // With plan.attr the value is HTML-escaped at the end anyway, so html is redundant in a quoted
    // href too. In a string inside a script element it is not, and html runs there as an ordinary
    // function.
    const bool same = name == "html"
                          ? plan.esc == Esc::HTML || plan.esc == Esc::HTMLAll || plan.attr
                          : plan.esc == Esc::URLFilterNorm || plan.esc == Esc::URLNorm || plan.esc == Esc::URLQuery;
    if (!same) return Predef::None;
    if (n.pipe->cmds.size() == 1 && last.args.size() > 1) return Predef::PrintArgs;
    if (last.args.size() == 1 && n.pipe->cmds.size() > 1) return Predef::DropLast;
    return Predef::None;
  }

  Context branch(Context c, const BranchNode& n, std::string_view name) {
    Context c0;
    if (name == "range") {
      // A body that does not lead back to its starting context shows up in the second pass: `<b`
      // is accepted from text, but refused when the next round meets it inside the tag.
      c0 = rangeBody(c, n, false);
      // The body may run again, starting where it ended.
      const Context c1 = rangeBody(c0, n, true);
      c0 = join(c0, c1, n, name, "on range loop re-entry: ");
    } else {
      c0 = list(c, *n.list);
    }
    // Both sides start from c. Without an else the other side writes nothing and ends at c, as
    // when a range has no items.
    const Context c1 = n.elseList ? list(c, *n.elseList) : c;
    return join(c0, c1, n, name, "");
  }

  Context rangeBody(Context c, const BranchNode& n, bool reentry) {
    RangeContext rc;
    ranges_.push_back(&rc);
    Context end = list(c, *n.list);
    ranges_.pop_back();
    // When the body itself ends Dead, as after a final {{break}}, join takes the context of the
    // exit.
    for (const auto& [exit, node] : rc.exits)
      end = join(end, exit, *node, "range", reentry ? "on range loop re-entry: " : "at range loop break: ");
    return end;
  }

  Context join(Context a, Context b, const Node& n, std::string_view name, std::string_view where) {
    if (a.state == State::Dead) return b;
    if (b.state == State::Dead) return a;
    if (a == b) return a;
    // Paths that differ only in urlPart merge into Unknown instead of failing. After `{{if
    // .N}}?{{end}}` in a URL one side is in the query and the other is not, which is an error only
    // if an action then has to write there.
    Context c = a;
    c.urlPart = b.urlPart;
    if (c == b) {
      c.urlPart = URLPart::Unknown;
      return c;
    }
    c = a;
    c.jsCtx = b.jsCtx;
    if (c == b) {
      c.jsCtx = JSCtx::Unknown;
      return c;
    }
    // `<p title={{if .C}}{{.}}{{end}}` may end nudged on one side only.
    const Context na = nudge(a), nb = nudge(b);
    // Retried only when nudging changed something, otherwise the recursion would not end. A
    // failure of the retry is dropped so that the message names the contexts as they were.
    if (!(na == a && nb == b)) {
      try {
        return join(na, nb, n, name, where);
      } catch (const Problem&) {
      }
    }
    fail(n, fmt::format("{}{{{{{}}}}} branches end in different contexts: {}, {}", where, name, a.String(), b.String()));
  }

  Context call(Context c, const TemplateNode& n) {
    if (c.state == State::Dead) return c;
    const Tree* callee = lookup_(n.name);
    if (!callee) fail(n, fmt::format("no such template {}", text::Quote(n.name)));
    const Variant& v = variant(*callee, c);
    // Only the position inside a URL or script may move on.
    Context end = v.end;
    // Made equal to the start before comparing, so a callee may move from the start of a URL into
    // its path, but may not leave an attribute open. The true end is what the caller goes on with.
    end.urlPart = c.urlPart;
    end.jsCtx = c.jsCtx;
    if (end != c)
      fail(n, fmt::format("template {} ends in another context than it started in: {}, started in {}",
                          text::Quote(n.name), v.end.String(), c.String()));
    Slot& s = variant_->slots[n.slot];
    if (!s.planned) {
      s.planned = true;
      s.callee = &v;
    }
    return v.end;
  }

  Variants& committed_;
  const TreeLookup& lookup_;
  // Variants of this run, owned here until Root hands them over. If the walk throws, they go with
  // the Escaper and the caller's map is unchanged.
  Variants pending_;
  std::set<VariantKey> inProgress_;
  std::set<VariantKey> recursive_;
  // Innermost range last; each pointer is to a local of rangeBody, valid only while that call
  // runs.
  std::vector<RangeContext*> ranges_;
  const Tree* tree_ = nullptr;
  Variant* variant_ = nullptr;
};

}  // namespace

std::string SourceText(const Tree& tree, uint32_t pos, uint32_t end) {
  // The comparison keeps the unsigned end - pos from wrapping round when end lies before pos.
  std::string_view s = std::string_view(*tree.source).substr(pos, end > pos ? end - pos : 0);
  // Cuts the `.X -` of {{.X -}} down to `.X`.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' || s.back() == '-'))
    s.remove_suffix(1);
  return std::string(s);
}

const Variant& EscapeTemplate(Variants& variants, const Tree& tree, const TreeLookup& lookup,
                              const VariantPreparer& prepare) {
  try {
    return Escaper(variants, lookup).Root(tree, prepare);
  } catch (const Problem& p) {
    throw ExecError(fmt::format("template: {}: in {}: {}", Where(p.tree->file, *p.tree->source, p.node->pos),
                                text::Quote(p.tree->name), p.message));
  }
}

}  // namespace vrn::platform::tmpl::detail
