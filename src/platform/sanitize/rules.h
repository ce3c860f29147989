#pragma once
// The compiled form of a policy, shared by the parts of the sanitiser.

#include <gumbo.h>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sanitize/checks.h"
#include "platform/sanitize/policy.h"

namespace vrn::platform::sanitize {

// Checks of one attribute; a value passes when one of them passes, and an
// empty check passes every value.
using AttributeChecks = std::vector<ValueCheck>;
using AttributeMap = std::unordered_map<std::string, AttributeChecks>;

struct Rules {
  template <typename T>
  using PerTag = std::array<T, GUMBO_TAG_LAST + 1>;

  PerTag<bool> allowed{};
  PerTag<bool> skipContent{};
  PerTag<bool> dropWithoutAttributes{};
  PerTag<AttributeMap> attributes;
  AttributeMap globalAttributes;
  std::vector<std::string> urlAttributes;
  std::vector<std::string> schemes;
  bool relativeURLs = false;
  bool nofollow = false;
  Limits limits;
};

// The tag of an HTML element name in lower case; GUMBO_TAG_UNKNOWN for others.
GumboTag TagOf(std::string_view lowerName);

// Elements without content or end tag.
bool IsVoid(GumboTag tag);

// Elements that never reach the parser as elements: raw text and foreign
// content (see prepare.h).
bool NeverParsed(GumboTag tag);

}  // namespace vrn::platform::sanitize
