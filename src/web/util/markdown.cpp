#include "web/util/markdown.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/sanitize/escape.h"
#include "platform/text/text.h"
#include "web/util/document.h"
#include "web/util/passes.h"
#include "web/util/policies.h"

namespace vrn::web::util {

namespace {

namespace sanitize = platform::sanitize;

// The HTML of the converted text, or nothing when the text is not to be
// converted: too long itself, or its HTML too long for the sanitiser, which
// would cut it, or longer than the caller's bound.
std::optional<std::string> convertedHTML(std::string_view markdown, const sanitize::Policy& policy,
                                         void (*pass)(Document&),
                                         std::size_t maxHTMLBytes = std::numeric_limits<std::size_t>::max()) {
  if (markdown.size() > kMaxMarkdownBytes) return std::nullopt;
  Document doc(markdown, kMarkdownOptions);
  pass(doc);
  std::string html = doc.RenderHTML();
  if (html.size() > std::min(policy.ParseLimits().maxInputBytes, maxHTMLBytes)) return std::nullopt;
  return html;
}

void pagePasses(Document& doc) {
  LinkAddresses(doc);
  SetHeadingIDs(doc);
  MarkParagraphs(doc);
}

// An explicit heading id is markup too; the text keeps no id.
void textPasses(Document& doc) { SetHeadingIDs(doc); }

// "<p class="m-0">a<br>\nb</p>" of "a\r\nb".
std::string plainParagraph(std::string_view text) {
  std::string html = "<p class=\"m-0\">";
  html.reserve(text.size() + text.size() / 8 + 24);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    sanitize::AppendEscaped(html, text.substr(start, end - start));
    if (end == text.size()) break;
    html += "<br>\n";
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  html += "</p>";
  return html;
}

}  // namespace

void InitMarkdown() {
  EnsureExtensionsRegistered();
  SharedPolicy();
  TextPolicy();
}

std::string ParseMarkdown(std::string_view markdown) {
  return ParseMarkdownWithin(markdown, std::numeric_limits<std::size_t>::max());
}

std::string ParseMarkdownWithin(std::string_view markdown, std::size_t maxHTMLBytes) {
  const std::optional<std::string> html = convertedHTML(markdown, SharedPolicy(), pagePasses, maxHTMLBytes);
  if (!html) {
    const std::string text = platform::text::Trim(markdown);
    return text.empty() ? text : plainParagraph(text);
  }
  return platform::text::Trim(SharedPolicy().Sanitize(*html));
}

std::string CutMarkdown(std::string_view markdown) {
  const std::string text = platform::text::Trim(markdown);
  const std::optional<std::string> html = convertedHTML(text, TextPolicy(), textPasses);
  if (!html) return text;
  return platform::text::Trim(TextPolicy().Text(*html));
}

}  // namespace vrn::web::util
