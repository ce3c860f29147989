#include "web/util/markdown.h"

#include "platform/text/text.h"
#include "web/util/document.h"
#include "web/util/passes.h"
#include "web/util/policies.h"

namespace vrn::web::util {

void InitMarkdown() {
  EnsureExtensionsRegistered();
  SharedPolicy();
  TextPolicy();
}

std::string ParseMarkdown(std::string_view markdown) {
  Document doc(markdown, kMarkdownOptions);
  LinkAddresses(doc);
  SetHeadingIDs(doc);
  MarkParagraphs(doc);
  return platform::text::Trim(SharedPolicy().Sanitize(doc.RenderHTML()));
}

std::string CutMarkdown(std::string_view markdown) {
  Document doc(platform::text::Trim(markdown), kMarkdownOptions | CMARK_OPT_SMART);
  SubstituteSigns(doc);
  return platform::text::Trim(TextPolicy().Sanitize(doc.RenderHTML()));
}

}  // namespace vrn::web::util
