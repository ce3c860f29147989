// libFuzzer target: any template text must parse, escape and execute without
// crashing, and where it executes, hostile data must not add markup. The
// template runs twice, with a hostile value and with a harmless one of the
// same length; parsed as a browser would, both outputs must hold the same
// elements and attributes, and no URL attribute may turn into script.
#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tmpl/error.h"
#include "platform/tmpl/set.h"
#include "platform/tmpl/value.h"

namespace tmpl = vrn::platform::tmpl;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Built-ins that let the data choose a branch: the two runs would differ by design.
bool dataCanBranch(std::string_view text) {
  for (const std::string_view word : {"eq", "ne", "lt", "le", "gt", "ge", "len", "index", "slice", "call"}) {
    if (contains(text, word)) return true;
  }
  return false;
}

// gumbo stops the process on svg or math inside tables, so such outputs are
// left to the unit tests.
bool gumboCannotParse(std::string_view html) {
  const std::string l = lower(html);
  const bool foreign = contains(l, "svg") || contains(l, "math");
  return foreign && (contains(l, "<t") || contains(l, "<c"));
}

// What a URL attribute value means once the browser trims it.
bool runsScript(std::string_view value) {
  std::string v;
  for (const char c : value) {
    if (static_cast<unsigned char>(c) > 0x20) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return v.starts_with("javascript:") || v.starts_with("vbscript:") || v.starts_with("data:text/html");
}

bool urlAttribute(std::string_view name) {
  for (const std::string_view url : {"href", "src", "action", "formaction", "xlink:href", "data", "poster", "cite"}) {
    if (name == url) return true;
  }
  return false;
}

struct Shape {
  std::vector<std::string> items;  // "tag", "tag@attribute" in document order
  bool script = false;             // a URL attribute that runs script
};

void collect(const GumboNode* node, Shape& shape) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
  const GumboElement& e = node->v.element;
  const std::string tag = e.tag == GUMBO_TAG_UNKNOWN ? "?" : gumbo_normalized_tagname(e.tag);
  shape.items.push_back(tag);
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
    shape.items.push_back(tag + "@" + a->name);
    if (urlAttribute(a->name) && runsScript(a->value)) shape.script = true;
  }
  for (unsigned i = 0; i < e.children.length; ++i) collect(static_cast<const GumboNode*>(e.children.data[i]), shape);
}

Shape shapeOf(const std::string& html) {
  GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  Shape shape;
  collect(out->root, shape);
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return shape;
}

}  // namespace

// The input is the template text, a NUL byte and the hostile value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = std::min(in.find('\0'), in.size());
  const std::string text(in.substr(0, cut));
  const std::string hostile(cut < in.size() ? in.substr(cut + 1) : std::string_view("\"><img src=x onerror=alert(1)>"));
  std::string harmless(hostile.size(), 'x');

  std::string bad, good;
  try {
    const tmpl::Set set = tmpl::Set::Parse("fuzz.tmpl", text, {});
    set.Execute("fuzz.tmpl", tmpl::Value(hostile), bad);
    set.Execute("fuzz.tmpl", tmpl::Value(harmless), good);
  } catch (const tmpl::Error&) {
    return 0;
  }
  if (dataCanBranch(text) || bad.size() > (1u << 16) || gumboCannotParse(bad) || gumboCannotParse(good)) return 0;
  const Shape b = shapeOf(bad);
  const Shape g = shapeOf(good);
  check(b.items == g.items);
  check(!b.script || g.script);
  return 0;
}
