/*
 * Walks the tags of sanitised HTML and aborts the process at the first one that breaks the
 * expected form, names a forbidden element or carries a forbidden attribute or address scheme, so
 * that a fuzzer records the input as a crash.
 */
#pragma once
// The check of sanitised output that both fuzz targets share.

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Unlike assert, this also stops builds that define NDEBUG.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Text and values have every < > " escaped, so the output reads as tags of
// the form <name attr="value" ...> between text.
inline void CheckTags(std::string_view html) {
  for (std::size_t open = html.find('<'); open != std::string_view::npos; open = html.find('<', open + 1)) {
    const std::size_t close = html.find('>', open);
    Check(close != std::string_view::npos);
    std::string_view tag = html.substr(open + 1, close - open - 1);
    if (startsWith(tag, "/")) continue;
    const std::string_view name = tag.substr(0, tag.find(' '));
    // Compared as prefixes, so "!" covers comments and doctypes alike.
    for (const std::string_view bad : {"script", "style", "svg", "math", "iframe", "form", "input", "!"}) {
      Check(!startsWith(name, bad));
    }
    tag.remove_prefix(name.size());
    // Takes one attribute per turn. For ` class="m-0"`, eq is 6 and end is 11, so removing 12
    // characters leaves nothing and ends the loop.
    while (!tag.empty()) {
      Check(tag[0] == ' ');
      const std::size_t eq = tag.find("=\"");
      Check(eq != std::string_view::npos);
      const std::string_view attribute = tag.substr(1, eq - 1);
      const std::size_t end = tag.find('"', eq + 2);
      Check(end != std::string_view::npos);
      std::string value(tag.substr(eq + 2, end - eq - 2));
      // Lower case lets JavaScript: match too.
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      Check(!startsWith(attribute, "on") && attribute != "style");
      Check(attribute != "class" || (name == "p" && value == "m-0"));
      if (attribute == "href" || attribute == "src") {
        for (const std::string_view bad : {"javascript:", "data:", "vbscript:"}) Check(!startsWith(value, bad));
      }
      tag.remove_prefix(end + 1);
    }
  }
}

}  // namespace fuzz
