// libFuzzer target: the user-content and strict policies on any input must
// neither crash nor write anything the policy does not allow.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sanitize/policy.h"

namespace sanitize = vrn::platform::sanitize;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Text and values have every < > " escaped, so the output reads as tags of
// the form <name attr="value" ...> between text.
void checkTags(std::string_view html) {
  for (std::size_t open = html.find('<'); open != std::string_view::npos; open = html.find('<', open + 1)) {
    const std::size_t close = html.find('>', open);
    check(close != std::string_view::npos);
    std::string_view tag = html.substr(open + 1, close - open - 1);
    if (startsWith(tag, "/")) continue;
    const std::string_view name = tag.substr(0, tag.find(' '));
    for (const std::string_view bad : {"script", "style", "svg", "math", "iframe", "form", "input", "!"}) {
      check(!startsWith(name, bad));
    }
    tag.remove_prefix(name.size());
    while (!tag.empty()) {
      check(tag[0] == ' ');
      const std::size_t eq = tag.find("=\"");
      check(eq != std::string_view::npos);
      const std::string_view attribute = tag.substr(1, eq - 1);
      const std::size_t end = tag.find('"', eq + 2);
      check(end != std::string_view::npos);
      std::string value(tag.substr(eq + 2, end - eq - 2));
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      check(!startsWith(attribute, "on") && attribute != "style" && attribute != "class");
      if (attribute == "href" || attribute == "src") {
        for (const std::string_view bad : {"javascript:", "data:", "vbscript:"}) check(!startsWith(value, bad));
      }
      tag.remove_prefix(end + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sanitize::Policy userContent = sanitize::UserContentPolicy().Build();
  static const sanitize::Policy strict = sanitize::StrictPolicy().Build();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  checkTags(userContent.Sanitize(in));
  check(strict.Sanitize(in).find('<') == std::string::npos);
  return 0;
}
