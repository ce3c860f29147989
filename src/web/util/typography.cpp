/*
 * Replaces typed spellings such as "(c)" and "1/2" with their characters in a parsed cmark
 * document. SubstituteSigns visits only text nodes, so code spans and link targets keep what was
 * written. Each literal is scanned once from left to right, and a replacement is not scanned
 * again.
 */
#include <string>
#include <string_view>

#include "web/util/passes.h"

namespace vrn::web::util {
namespace {

struct Sign {
  std::string_view written;
  std::string_view character;
  bool standsAlone;  // only between characters that are no letters, digits or slashes
};

constexpr Sign kSigns[] = {
    {"(c)", "©", false}, {"(r)", "®", false}, {"(tm)", "™", false},
    {"1/2", "½", true},  {"1/4", "¼", true},  {"3/4", "¾", true},
};

bool boundary(std::string_view text, std::size_t pos) {
  return pos >= text.size() || !(IsAsciiAlnum(text[pos]) || text[pos] == '/');
}

std::string substituted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool done = false;
    for (const Sign& s : kSigns) {
      if (text.substr(i, s.written.size()) != s.written) continue;
      // "(1/2)" becomes "(½)", but "11/2" and "1/2/2024" stay: a digit stands before the first, a
      // slash follows the second.
      if (s.standsAlone && !((i == 0 || boundary(text, i - 1)) && boundary(text, i + s.written.size()))) continue;
      out += s.character;
      i += s.written.size();
      done = true;
      break;
    }
    if (!done) out += text[i++];
  }
  return out;
}

}  // namespace

void SubstituteSigns(Document& doc) {
  for (cmark_node* n : doc.NodesOfType(CMARK_NODE_TEXT)) {
    // Copied, because setting the literal releases the node's old string.
    const std::string text = cmark_node_get_literal(n);
    const std::string changed = substituted(text);
    if (changed != text) cmark_node_set_literal(n, changed.c_str());
  }
}

}  // namespace vrn::web::util
