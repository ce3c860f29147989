/*
 * Turns bare http, https and mailto addresses in a document's text into links. Text nodes already
 * inside a link or image are left alone; the others are split around the addresses that addressAt
 * finds. The pieces go in before the old node, which marks the place until it is detached at the
 * end.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "web/util/passes.h"

namespace vrn::web::util {
namespace {

// Climbs through all ancestors, since emphasis or the like may stand between the text and the
// link.
bool insideLink(cmark_node* n) {
  for (cmark_node* p = cmark_node_parent(n); p != nullptr; p = cmark_node_parent(p)) {
    const cmark_node_type t = cmark_node_get_type(p);
    if (t == CMARK_NODE_LINK || t == CMARK_NODE_IMAGE) return true;
  }
  return false;
}

// The length of the address that starts at pos, or 0.
std::size_t addressAt(std::string_view text, std::size_t pos) {
  if (pos > 0 && IsAsciiAlnum(text[pos - 1])) return 0;
  std::size_t scheme = 0;
  for (const std::string_view s : {"http://", "https://", "mailto:"}) {
    if (text.substr(pos, s.size()) == s) scheme = s.size();
  }
  if (scheme == 0) return 0;
  std::size_t end = pos + scheme;
  while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ' && text[end] != '<') ++end;
  std::string_view a = text.substr(pos, end - pos);
  for (;;) {
    const char last = a.back();
    if (std::string_view("?!.,:*_~'\"").find(last) != std::string_view::npos) {
      a.remove_suffix(1);
    } else if (last == ')' && std::count(a.begin(), a.end(), ')') > std::count(a.begin(), a.end(), '(')) {
      a.remove_suffix(1);
    } else if (last == ';') {
      std::size_t amp = a.size() - 1;
      while (amp > 0 && IsAsciiAlnum(a[amp - 1])) --amp;
      if (amp == 0 || a[amp - 1] != '&' || amp == a.size() - 1) break;
      a.remove_suffix(a.size() - amp + 1);
    } else {
      break;
    }
    if (a.size() <= scheme) return 0;
  }
  if (a.size() <= scheme) return 0;
  if (scheme == 7 && text.substr(pos, 7) == "mailto:" && a.find('@') == std::string_view::npos) return 0;
  return a.size();
}

cmark_node* textNode(std::string_view s) {
  cmark_node* n = cmark_node_new(CMARK_NODE_TEXT);
  cmark_node_set_literal(n, std::string(s).c_str());
  return n;
}

void linkIn(Document& doc, cmark_node* node) {
  const std::string text = cmark_node_get_literal(node);
  std::size_t copied = 0;
  bool changed = false;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != 'h' && text[pos] != 'm') continue;
    const std::size_t n = addressAt(text, pos);
    if (n == 0) continue;
    if (pos > copied) cmark_node_insert_before(node, textNode(std::string_view(text).substr(copied, pos - copied)));
    const std::string address = text.substr(pos, n);
    cmark_node* link = cmark_node_new(CMARK_NODE_LINK);
    cmark_node_set_url(link, address.c_str());
    cmark_node_append_child(link, textNode(address));
    cmark_node_insert_before(node, link);
    copied = pos + n;
    // The loop's ++pos then resumes right behind the address.
    pos = copied - 1;
    changed = true;
  }
  if (!changed) return;
  if (copied < text.size()) {
    cmark_node_insert_before(node, textNode(std::string_view(text).substr(copied)));
  }
  doc.Detach(node);
}

}  // namespace

void LinkAddresses(Document& doc) {
  // The list is complete before the tree changes, so the new text nodes are not visited.
  for (cmark_node* n : doc.NodesOfType(CMARK_NODE_TEXT)) {
    if (!insideLink(n)) linkIn(doc, n);
  }
}

}  // namespace vrn::web::util
