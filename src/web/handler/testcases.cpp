/*
 * Looks the ids up one by one, so an id given twice is fetched twice and its case appears twice.
 */
#include "web/handler/testcases.h"

namespace vrn::web::handler {

std::vector<domain::test::Case> GetTestCases(const TestCaseGetter& getter, const std::vector<domain::id::TestID>& ids) {
  std::vector<domain::test::Case> cases;
  for (const auto& id : ids) {
    if (auto c = getter.Get(id)) cases.push_back(std::move(*c));
  }
  return cases;
}

}  // namespace vrn::web::handler
