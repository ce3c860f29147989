/*
 * Checks the loading of several cases against an in-memory getter that records each name it is
 * asked for and throws for one special name. The results show which cases come back and in what
 * order, and the record shows where the lookup stopped.
 */
#include "web/handler/testcases.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrn::web::handler {
namespace {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::test::Case;

// Cases by name; the name "broken" fails. Remembers what was asked.
struct FakeCases : TestCaseGetter {
  std::map<std::string, Case> cases;
  // Mutable because Get is const in the interface but has to record its calls.
  mutable std::vector<std::string> asked;

  std::optional<Case> Get(const TestID& id) const override {
    // Recorded before the throw, so the failing name is in the list too.
    asked.push_back(id.Test());
    if (id.Test() == "broken") throw std::runtime_error("database is locked");
    const auto it = cases.find(id.Test());
    if (it == cases.end()) return std::nullopt;
    return it->second;
  }
};

Case named(std::string name) {
  Case c;
  c.Name = std::move(name);
  return c;
}

std::vector<TestID> ids(const std::vector<std::string>& names) {
  std::vector<TestID> out;
  for (const auto& n : names) out.emplace_back(ProjectID(ActorID("alice"), "web"), n, true);
  return out;
}

std::vector<std::string> names(const std::vector<Case>& cases) {
  std::vector<std::string> out;
  for (const auto& c : cases) out.push_back(c.Name);
  return out;
}

TEST(GetTestCases, SkipsCasesThatDoNotExist) {
  FakeCases store;
  store.cases = {{"a", named("a")}, {"c", named("c")}};
  // The ids ask for c before a, the reverse of the map's order, so the result proves that the
  // order of the ids is kept.
  EXPECT_EQ(names(GetTestCases(store, ids({"c", "missing", "a"}))), (std::vector<std::string>{"c", "a"}));
}

TEST(GetTestCases, StopsAtTheFirstFailure) {
  FakeCases store;
  store.cases = {{"a", named("a")}, {"c", named("c")}};
  try {
    GetTestCases(store, ids({"a", "broken", "c"}));
    FAIL() << "the failure was swallowed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "database is locked");
  }
  // The missing "c" proves that no lookup follows the failure.
  EXPECT_EQ(store.asked, (std::vector<std::string>{"a", "broken"}));
}

}  // namespace
}  // namespace vrn::web::handler
