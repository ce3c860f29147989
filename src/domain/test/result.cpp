/*
 * Translates results to their stored and shown names and back, searching one table in both
 * directions. A value outside the table becomes its digits or an empty text, depending on the
 * function, while a text that is no stored name throws.
 */
#include "domain/test/result.h"
#include "domain/test/error.h"
#include "platform/text/text.h"

#include <array>

namespace vrn::domain::test {
namespace {

struct Names {
  Result value;
  std::string_view stored;
  std::string_view shown;
};

constexpr std::array<Names, 5> kNames = {{
    {NotAssessed, "NotAssessed", "Not assessed"},
    {Pass, "Pass", "Pass"},
    {PartiallySuccessful, "PartiallySuccessful", "Partially successful"},
    {Fail, "Fail", "Fail"},
    {NotApplicable, "NotApplicable", "Not applicable"},
}};

const Names* find(Result r) {
  for (const Names& n : kNames) {
    if (n.value == r) return &n;
  }
  return nullptr;
}

}  // namespace

std::string String(Result r) {
  const Names* n = find(r);
  return n ? std::string(n->stored) : std::to_string(Integer(r));
}

std::string PrettyString(Result r) {
  const Names* n = find(r);
  return n ? std::string(n->shown) : std::to_string(Integer(r));
}

std::string_view PrettyName(Result r) {
  const Names* n = find(r);
  return n ? n->shown : std::string_view();
}

// Compares with the stored column only, and exactly: "PartiallySuccessful" is found, "Partially
// successful" throws.
Result GetResultFromString(std::string_view s) {
  for (const Names& n : kNames) {
    if (n.stored == s) return n.value;
  }
  throw Error("Invalid string for result: " + platform::text::Quote(s));
}

}  // namespace vrn::domain::test
