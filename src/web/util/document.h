#pragma once
// A Markdown text parsed with the extension set of the pages, for the tree
// passes of the conversions and one rendering to HTML.

#include <cmark-gfm.h>

#include <string>
#include <string_view>
#include <vector>

namespace vrn::web::util {

// The options of parser and renderer; both must get the same. Raw HTML is
// passed on (the sanitiser deals with it) and one tilde strikes nothing.
inline constexpr int kMarkdownOptions = CMARK_OPT_UNSAFE | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;

void EnsureExtensionsRegistered();

class Document {
 public:
  Document(std::string_view markdown, int options);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  cmark_node* Root() const { return root_; }
  // The nodes of the given type in document order, to change after the walk.
  std::vector<cmark_node*> NodesOfType(cmark_node_type type) const;
  // Puts a custom block with the given tags in the place of node and moves
  // node's children into it, inside an inline so that no line break is
  // written inside the tags. The node stays allocated until the document is
  // freed: text of its children still points into its buffer.
  void ReplaceWithTags(cmark_node* node, const std::string& open, const std::string& close);
  // Takes node out of the tree; it stays allocated as above.
  void Detach(cmark_node* node);
  std::string RenderHTML() const;

 private:
  int options_;
  cmark_parser* parser_;
  cmark_node* root_;
  std::vector<cmark_node*> detached_;
};

}  // namespace vrn::web::util
