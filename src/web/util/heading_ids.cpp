/*
 * Swaps each heading that ends in an explicit id, and each paragraph, for a custom block whose
 * opening tag already holds the id or class. Both passes collect their nodes first and change the
 * tree afterwards.
 */
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/sanitize/escape.h"
#include "web/util/passes.h"

namespace vrn::web::util {
namespace {

// The ids handed out within one text.
class IDs {
 public:
  std::string Unique(const std::string& id) {
    if (used_.insert(id).second) return id;
    // The count is kept per id, so repeats go on from the last suffix tried. A suffixed id the
    // text wrote itself is skipped: after "a" and "a-1", a second "a" becomes "a-2".
    int& n = next_[id];
    std::string candidate;
    do {
      candidate = id + "-" + std::to_string(++n);
    } while (!used_.insert(candidate).second);
    return candidate;
  }

 private:
  std::unordered_set<std::string> used_;
  std::unordered_map<std::string, int> next_;
};

// The id written at the end of the heading's last text, which loses it.
std::string takeID(cmark_node* heading) {
  cmark_node* last = cmark_node_last_child(heading);
  if (last == nullptr || cmark_node_get_type(last) != CMARK_NODE_TEXT) return {};
  std::string text = cmark_node_get_literal(last);
  const std::size_t open = text.rfind("{#");
  if (open == std::string::npos || text.back() != '}') return {};
  // In "T {#ab}" open is 2 and the size 7, so the id is the 7 - 2 - 3 = 2 characters from offset
  // 4.
  std::string id = text.substr(open + 2, text.size() - open - 3);
  if (id.empty() || id.find_first_of(" \t}") != std::string::npos) return {};
  text.erase(open);
  // If only blanks are left, npos + 1 is 0 and the text becomes empty.
  text.erase(text.find_last_not_of(" \t") + 1);
  cmark_node_set_literal(last, text.c_str());
  return id;
}

}  // namespace

void SetHeadingIDs(Document& doc) {
  IDs ids;
  for (cmark_node* h : doc.NodesOfType(CMARK_NODE_HEADING)) {
    const std::string id = takeID(h);
    if (id.empty()) continue;
    const std::string level = std::to_string(cmark_node_get_heading_level(h));
    doc.ReplaceWithTags(h, "<h" + level + " id=\"" + platform::sanitize::Escape(ids.Unique(id)) + "\">",
                        "</h" + level + ">");
  }
}

void MarkParagraphs(Document& doc) {
  for (cmark_node* p : doc.NodesOfType(CMARK_NODE_PARAGRAPH)) doc.ReplaceWithTags(p, "<p class=\"m-0\">", "</p>");
}

}  // namespace vrn::web::util
