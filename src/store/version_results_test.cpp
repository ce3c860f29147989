#include "store/version_results.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/cases.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::project::Version;
using domain::test::Case;
using domain::test::CaseVersion;
using domain::test::Result;

const ProjectID kShop{ActorID("alice"), "Shop"};
const ProjectID kMall{ActorID("bob"), "Mall"};

domain::test::SUTVersions applies(const std::vector<std::pair<std::string, std::string>>& links) {
  domain::test::SUTVersions out;
  for (const auto& [version, variant] : links) {
    Version& v = out[version];
    v.Name = version;
    v.Variants.push_back({variant});
  }
  return out;
}

using Results = std::vector<std::pair<std::string, std::optional<Result>>>;

// alice's Shop and bob's Mall both know 1.0 (A, B) and 2.0 (A).
class VersionResultsTest : public testing::Test {
 protected:
  void SetUp() override {
    shop_ = world_.Project(world_.User("alice"), "Shop");
    mall_ = world_.Project(world_.User("bob"), "Mall");
    for (const int64_t p : {shop_, mall_}) {
      world_.SUTVersion(p, "1.0", {"A", "B"});
      world_.SUTVersion(p, "2.0", {"A"});
    }
  }

  // A case whose versions, oldest first, apply to the SUT versions given.
  int64_t addCase(const ProjectID& project, const std::string& name,
                  const std::vector<domain::test::SUTVersions>& versions) {
    Case c;
    c.Name = name;
    c.Project = project;
    for (int nr = static_cast<int>(versions.size()); nr >= 1; --nr) {
      CaseVersion& v = c.TestCaseVersions.emplace_back();
      v.VersionNr = nr;
      v.Versions = versions[static_cast<std::size_t>(nr - 1)];
      v.Steps = {{"a", "b", 1}};
    }
    CasesSQL(db_.Engine()).Add(c);
    return c.Id;
  }

  // Runs are stored in the order of the calls, with numbers counting up.
  void addRun(int64_t test, int64_t project, int version, const std::string& sutVersion, const std::string& variant,
              const std::string& date, const std::string& result) {
    db_.Engine().Exec(
        "INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, project_row_id, sut_version, "
        "sut_variant, execution_date, result) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {++runs_, test, version, project, sutVersion, variant, date, result});
  }

  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  VersionResultsSQL results_{db_.Engine()};
  int64_t shop_ = 0;
  int64_t mall_ = 0;
  int runs_ = 0;
};

TEST_F(VersionResultsTest, EachConcernedCaseWithItsNewestResult) {
  const int64_t login = addCase(kShop, "Login", {applies({{"1.0", "A"}, {"1.0", "B"}, {"2.0", "A"}})});
  const int64_t logout = addCase(kShop, "Logout", {applies({{"1.0", "B"}})});
  const int64_t legacy = addCase(kShop, "Legacy", {applies({{"1.0", "A"}}), applies({{"2.0", "A"}})});
  addCase(kShop, "Search", {applies({{"1.0", "A"}})});
  addCase(kShop, "b", {applies({{"1.0", "A"}})});  // after every upper-case name in byte order
  addCase(kShop, "Untested", {applies({})});
  const int64_t elsewhere = addCase(kMall, "Login", {applies({{"1.0", "A"}})});
  db_.Engine().Exec("INSERT INTO test_cases (project_id, name) VALUES (?, 'Versionless')", {shop_});

  // Login: on 1.0 a pass, then a fail stored later but dated earlier, then a
  // pass for 2.0. Logout: a fail of one variant, then a pass of the other.
  addRun(login, shop_, 1, "1.0", "A", "2026-01-02 10:00:00", "Pass");
  addRun(login, shop_, 1, "1.0", "B", "2026-01-01 10:00:00", "Fail");
  addRun(login, shop_, 1, "2.0", "A", "2026-01-03 10:00:00", "Pass");
  addRun(logout, shop_, 1, "1.0", "B", "2026-01-01 10:00:00", "Fail");
  addRun(logout, shop_, 1, "1.0", "A", "2026-01-01 10:00:00", "NotApplicable");
  // Legacy's older version ran for 2.0; Mall's Login passed 1.0.
  addRun(legacy, shop_, 1, "2.0", "A", "2026-01-01 10:00:00", "PartiallySuccessful");
  addRun(elsewhere, mall_, 1, "1.0", "A", "2026-01-05 10:00:00", "Pass");

  struct Row {
    std::string version;
    std::vector<std::string> concerned;
    Results results;
  };
  for (const auto& [version, concerned, results] : std::vector<Row>{
           {"1.0",
            {"Login", "Logout", "Search", "b"},
            {{"Login", domain::test::Fail}, {"Logout", domain::test::NotApplicable}, {"Search", std::nullopt},
             {"b", std::nullopt}}},
           // Only a case's newest version decides; a run of an older one counts.
           {"2.0", {"Legacy", "Login"}, {{"Legacy", domain::test::PartiallySuccessful}, {"Login", domain::test::Pass}}},
           {"3.0", {}, {}},
           {"1.", {}, {}},
       }) {
    SCOPED_TRACE(version);
    EXPECT_EQ(results_.ConcernedCases(kShop, version), concerned);
    EXPECT_EQ(results_.NewestResults(kShop, version), results);
  }
  EXPECT_EQ(results_.NewestResults(kMall, "1.0"), (Results{{"Login", domain::test::Pass}}));
}

// Both reads come from keys and the index made for them: nothing is
// sorted, and no table or index is scanned whole.
TEST_F(VersionResultsTest, ReadsNeitherSortNorScan) {
  const int64_t login = addCase(kShop, "Login", {applies({{"1.0", "A"}})});
  const int64_t logout = addCase(kShop, "Logout", {applies({{"2.0", "A"}}), applies({{"1.0", "A"}})});
  addCase(kMall, "Login", {applies({{"1.0", "A"}})});
  for (int i = 0; i < 3; ++i) {
    addRun(login, shop_, 1, i % 2 ? "1.0" : "2.0", "A", "2026-01-01 10:00:00", "Pass");
    addRun(logout, shop_, 2, "1.0", i % 2 ? "A" : "B", "2026-01-01 10:00:00", "Fail");
  }
  const uint64_t sorted = db_.Engine().SortCount(), scanned = db_.Engine().FullScanSteps();
  EXPECT_EQ(results_.ConcernedCases(kShop, "1.0").size(), 2u);
  EXPECT_EQ(results_.NewestResults(kShop, "1.0").size(), 2u);
  EXPECT_EQ(db_.Engine().SortCount() - sorted, 0u);
  EXPECT_EQ(db_.Engine().FullScanSteps() - scanned, 0u);
}

TEST_F(VersionResultsTest, AProjectThatIsNotStoredIsAnError) {
  const ProjectID missing{ActorID("alice"), "Nothing"};
  for (const auto& read : std::vector<std::function<void()>>{[&] { results_.ConcernedCases(missing, "1.0"); },
                                                              [&] { results_.NewestResults(missing, "1.0"); }}) {
    EXPECT_EQ(FailureText(read), "1 error occurred:\n\t* no project with name \"Nothing\"\n\n");
  }
}

}  // namespace
}  // namespace vrn::store
