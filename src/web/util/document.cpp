/*
 * Parses Markdown into a cmark tree that passes can change, and renders it as HTML. Nodes that
 * passes take out are no longer freed with the tree, so they are collected in detached_ and freed
 * by the destructor; pointers to them stay good until then. The parser is kept as well, because
 * rendering needs its list of extensions.
 */
#include "web/util/document.h"

#include <cmark-gfm-core-extensions.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "web/util/guards.h"

namespace vrn::web::util {
namespace {

std::once_flag registered;

void attach(cmark_parser* parser, const char* name) {
  cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
}

}  // namespace

void EnsureExtensionsRegistered() { std::call_once(registered, cmark_gfm_core_extensions_ensure_registered); }

Document::Document(std::string_view markdown, int options) : options_(options) {
  EnsureExtensionsRegistered();
  const std::optional<std::string> limited = LimitReferenceExpansion(markdown);
  // markdown now views into limited, which must therefore live until the parser has been fed.
  if (limited) markdown = *limited;

  parser_ = cmark_parser_new(options);
  attach(parser_, "strikethrough");
  if (PipeTablesFit(markdown)) attach(parser_, "table");
  cmark_parser_feed(parser_, markdown.data(), markdown.size());
  root_ = cmark_parser_finish(parser_);
  // The parser may split running text into several nodes; joined, an address lies in one node,
  // where a pass can see it whole.
  cmark_consolidate_text_nodes(root_);
}

Document::~Document() {
  cmark_node_free(root_);
  for (cmark_node* n : detached_) cmark_node_free(n);
  cmark_parser_free(parser_);
}

std::vector<cmark_node*> Document::NodesOfType(cmark_node_type type) const {
  std::vector<cmark_node*> nodes;
  cmark_iter* it = cmark_iter_new(root_);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    // Containers are reported on entering and on leaving; counting only the first lists them once.
    if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == type) nodes.push_back(n);
  }
  cmark_iter_free(it);
  return nodes;
}

// Renders as open, the node's children, then close. The children must be inline, as a custom
// inline holds nothing else; appending a child unlinks it from node, which is what ends the loop.
void Document::ReplaceWithTags(cmark_node* node, const std::string& open, const std::string& close) {
  cmark_node* block = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
  cmark_node* tags = cmark_node_new(CMARK_NODE_CUSTOM_INLINE);
  cmark_node_set_on_enter(tags, open.c_str());
  cmark_node_set_on_exit(tags, close.c_str());
  cmark_node_append_child(block, tags);
  while (cmark_node* child = cmark_node_first_child(node)) cmark_node_append_child(tags, child);
  cmark_node_replace(node, block);
  detached_.push_back(node);
}

void Document::Detach(cmark_node* node) {
  cmark_node_unlink(node);
  detached_.push_back(node);
}

std::string Document::RenderHTML() const {
  // cmark hands the rendered string over to the caller, so it is freed here once copied.
  std::unique_ptr<char, void (*)(void*)> html(
      cmark_render_html(root_, options_, cmark_parser_get_syntax_extensions(parser_)), std::free);
  return html.get();
}

}  // namespace vrn::web::util
