/*
 * Turns the names collected by a chain of builder calls into the lookup tables that the sanitiser
 * reads. The calls just store what they are given, without checking element names; Build then
 * resolves each element name to a parser tag and fills a fresh Rules object, which the returned
 * Policy holds as const. A misspelt element therefore throws in Build, not in the call that named
 * it.
 */
#include "platform/sanitize/policy.h"

#include <stdexcept>

#include "platform/sanitize/rules.h"

namespace vrn::platform::sanitize {
namespace {

std::vector<std::string> strings(std::initializer_list<std::string_view> list) {
  return {list.begin(), list.end()};
}

void append(std::vector<std::string>& to, std::initializer_list<std::string_view> list) {
  to.insert(to.end(), list.begin(), list.end());
}

// Element names reach the tables only through here, so a typo ends in an exception instead of a
// rule filed under GUMBO_TAG_UNKNOWN, where it would apply to all unknown elements.
GumboTag knownTag(const std::string& name) {
  const GumboTag tag = TagOf(name);
  if (tag == GUMBO_TAG_UNKNOWN) throw std::invalid_argument("unknown HTML element " + name);
  return tag;
}

}  // namespace

GumboTag TagOf(std::string_view lowerName) {
  if (lowerName.empty()) return GUMBO_TAG_UNKNOWN;
  return gumbo_tagn_enum(lowerName.data(), static_cast<unsigned>(lowerName.size()));
}

PolicyBuilder& PolicyBuilder::AllowElements(std::initializer_list<std::string_view> elements) {
  append(elements_, elements);
  return *this;
}

PolicyBuilder& PolicyBuilder::AllowAttributes(std::initializer_list<std::string_view> attributes,
                                              std::initializer_list<std::string_view> elements,
                                              ValueCheck check) {
  // Build takes an empty element list to mean every element, so an empty list stored here would
  // turn a narrow rule into a global one.
  if (elements.size() == 0) throw std::invalid_argument("attributes allowed on no element");
  attributes_.push_back({strings(attributes), strings(elements), std::move(check)});
  return *this;
}

PolicyBuilder& PolicyBuilder::AllowGlobalAttributes(std::initializer_list<std::string_view> attributes,
                                                    ValueCheck check) {
  attributes_.push_back({strings(attributes), {}, std::move(check)});
  return *this;
}

PolicyBuilder& PolicyBuilder::URLAttributes(std::initializer_list<std::string_view> attributes) {
  append(urlAttributes_, attributes);
  return *this;
}

PolicyBuilder& PolicyBuilder::AllowURLSchemes(std::initializer_list<std::string_view> schemes) {
  append(schemes_, schemes);
  return *this;
}

PolicyBuilder& PolicyBuilder::AllowRelativeURLs() {
  relativeURLs_ = true;
  return *this;
}

PolicyBuilder& PolicyBuilder::RequireNofollowOnLinks() {
  nofollow_ = true;
  return *this;
}

PolicyBuilder& PolicyBuilder::DropWithoutAttributes(std::initializer_list<std::string_view> elements) {
  append(dropWithoutAttributes_, elements);
  return *this;
}

PolicyBuilder& PolicyBuilder::SkipContentOf(std::initializer_list<std::string_view> elements) {
  append(skipContent_, elements);
  return *this;
}

PolicyBuilder& PolicyBuilder::WithLimits(Limits limits) {
  limits_ = limits;
  return *this;
}

Policy PolicyBuilder::Build() const {
  auto rules = std::make_shared<Rules>();
  for (const std::string& name : elements_) {
    const GumboTag tag = knownTag(name);
    if (NeverParsed(tag)) throw std::invalid_argument("element " + name + " cannot be allowed");
    rules->allowed[tag] = true;
  }
  // Checks add up: naming an attribute twice for one element widens what passes, since one passing
  // check is enough. A rule without a check makes a stricter one beside it pointless.
  for (const Attributes& a : attributes_) {
    for (const std::string& name : a.names) {
      if (a.elements.empty()) {
        rules->globalAttributes[name].push_back(a.check);
        continue;
      }
      for (const std::string& element : a.elements) rules->attributes[knownTag(element)][name].push_back(a.check);
    }
  }
  // These two lists are not tested with NeverParsed, so script and style may be named here
  // although they cannot be allowed.
  for (const std::string& name : dropWithoutAttributes_) rules->dropWithoutAttributes[knownTag(name)] = true;
  for (const std::string& name : skipContent_) rules->skipContent[knownTag(name)] = true;
  rules->urlAttributes = urlAttributes_;
  rules->schemes = schemes_;
  rules->relativeURLs = relativeURLs_;
  rules->nofollow = nofollow_;
  rules->limits = limits_;
  return Policy(std::move(rules));
}

// Returns the builder, not a policy, so a caller can add rules before Build.
PolicyBuilder StrictPolicy() {
  PolicyBuilder b;
  b.SkipContentOf({"script", "style"});
  return b;
}

}  // namespace vrn::platform::sanitize
