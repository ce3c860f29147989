/*
 * Both checks are false for a case without a run, so only allTestsExecuted tells "not run" from
 * "failed".
 */
#include "web/handler/ci_integration/analysis.h"

#include <algorithm>

namespace vrn::web::handler::ci_integration {

namespace {

// NotAssessed and NotApplicable count as not passed, just like Fail.
bool passes(domain::test::Result r) { return r == domain::test::Pass || r == domain::test::PartiallySuccessful; }

}  // namespace

// all_of is true for an empty list, hence the separate empty check.
bool allTestsExecuted(const NewestResults& newest) {
  return !newest.empty() && std::all_of(newest.begin(), newest.end(), [](const auto& c) { return c.second.has_value(); });
}

// The optional is tested first, as dereferencing an empty one is undefined.
bool analyseProtocols(const NewestResults& newest) {
  return std::all_of(newest.begin(), newest.end(), [](const auto& c) { return c.second && passes(*c.second); });
}

}  // namespace vrn::web::handler::ci_integration
