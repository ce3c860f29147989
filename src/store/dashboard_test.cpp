/*
 * Checks the dashboard reads against a test database: which run counts as the newest, which SUT
 * versions each head lists for a variant, how the reads use the indexes, and what a missing
 * project gives. The fixture makes two projects, each test stores cases and sequences through
 * their stores, and runs go in as plain rows. The reads of DashboardSQL are then flattened to
 * tuples or text lines and compared whole, so the order of the results is checked along with their
 * content. Case runs are inserted into test_case_protocols but read from newest_case_runs, so the
 * tests also rely on that table following a plain insert.
 */
#include "store/dashboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "store/cases.h"
#include "store/sequences.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::project::Version;
using domain::test::Case;
using domain::test::CaseVersion;
using domain::test::Sequence;

// The owner and project name must match those given in SetUp, because the reads find a project's
// row by them.
const ProjectID kShop{ActorID("alice"), "Shop"};
const ProjectID kMall{ActorID("bob"), "Mall"};

// The callers use the same name as the key of the SUT version map, so a name appears twice in each
// entry.
Version sut(const std::string& name, const std::vector<std::string>& variants) {
  Version v{name, {}};
  for (const auto& n : variants) v.Variants.push_back({n});
  return v;
}

// alice's Shop has the SUT versions v1 (linux, mac) and v2 (linux); bob's
// Mall has v1 (linux). Both have a case Login.
class DashboardTest : public testing::Test {
 protected:
  // The row ids are kept because addRun writes project_row_id itself, while the stores and the
  // dashboard take a ProjectID.
  void SetUp() override {
    shop_ = world_.Project(world_.User("alice"), "Shop");
    world_.SUTVersion(shop_, "v1", {"linux", "mac"});
    world_.SUTVersion(shop_, "v2", {"linux"});
    mall_ = world_.Project(world_.User("bob"), "Mall");
    world_.SUTVersion(mall_, "v1", {"linux"});
  }

  // A case whose versions, oldest first, apply to the SUT versions given.
  Case addCase(const ProjectID& project, const std::string& name, const std::vector<domain::test::SUTVersions>& versions) {
    Case c;
    c.Name = name;
    c.Project = project;
    // Counts down so that the newest version comes first in the case, although the argument lists
    // the oldest first. With two versions, number 2 takes versions[1] and is put in front, then
    // number 1 takes versions[0].
    for (int nr = static_cast<int>(versions.size()); nr >= 1; --nr) {
      CaseVersion& v = c.TestCaseVersions.emplace_back();
      v.VersionNr = nr;
      v.Versions = versions[static_cast<std::size_t>(nr - 1)];
      v.Steps = {{"a", "b", 1}};
    }
    // Add fills in the Id of c, which the tests then use as the test's row id in runs and in
    // expected results, so the case is returned only after it is stored.
    CasesSQL(db_.Engine()).Add(c);
    return c;
  }

  // Writes the protocol row directly, so that a test can choose any number, version and date, the
  // empty date included. The order of the calls matters: among runs of equal date, the row
  // inserted last is the newest. The table and column names are joined into the statement, since
  // names cannot be bound as values, so pass only literals for them.
  void addRun(const std::string& table, const std::string& testColumn, int64_t test, int64_t project, int nr,
              int version, const std::string& sutVersion, const std::string& variant, const std::string& date,
              const std::string& result, const std::string& tester = "Alice", bool anonymous = false) {
    db_.Engine().Exec("INSERT INTO " + table + " (protocol_nr, " + testColumn +
                          ", test_version, project_row_id, tester, is_anonymous, sut_version, sut_variant, "
                          "execution_date, result, other_needed_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 15)",
                      {nr, test, version, project, tester, anonymous ? 1 : 0, sutVersion, variant, date, result});
  }
  void addCaseRun(int64_t test, int64_t project, int nr, const std::string& sutVersion, const std::string& variant,
                  const std::string& date, const std::string& result) {
    addRun("test_case_protocols", "test_case", test, project, nr, 1, sutVersion, variant, date, result);
  }

  // Declared first because world_ and dashboard_ take its engine when they are constructed; it is
  // also destroyed after them.
  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  DashboardSQL dashboard_{db_.Engine()};
  int64_t shop_ = 0;
  int64_t mall_ = 0;
};

// (test row, SUT version, protocol number, result)
using Newest = std::tuple<int64_t, std::string, int, domain::test::Result>;

std::vector<Newest> newestOf(const std::vector<domain::dashboard::NewestRun>& runs) {
  std::vector<Newest> out;
  for (const auto& r : runs) out.emplace_back(r.Test, r.SUTVersion, r.ProtocolNr, r.Result);
  return out;
}

// Covers the choice by date, the tie between equal dates, runs without a date, and the separation
// by variant and by project.
TEST_F(DashboardTest, NewestRunOfEachCaseOnEachVersionAndVariant) {
  const Case login = addCase(kShop, "Login", {{{"v1", sut("v1", {"linux", "mac"})}}});
  const Case logout = addCase(kShop, "Logout", {{{"v1", sut("v1", {"linux"})}}});
  const Case elsewhere = addCase(kMall, "Login", {{{"v1", sut("v1", {"linux"})}}});
  addCaseRun(login.Id, shop_, 1, "v1", "linux", "2026-01-01 10:00:00", "Pass");
  addCaseRun(login.Id, shop_, 3, "v1", "linux", "2026-01-03 10:00:00", "Pass");
  addCaseRun(login.Id, shop_, 2, "v1", "linux", "2026-01-03 10:00:00", "Fail");  // as late, stored later: the newest
  addCaseRun(login.Id, shop_, 4, "v1", "mac", "2026-01-02 10:00:00", "PartiallySuccessful");
  // This is the only run on v2, so the expected results have no entry for v2 at all.
  addCaseRun(login.Id, shop_, 5, "v2", "linux", "", "Pass");                       // no date: never the newest
  // Run 1 is one second later than run 2 but is stored before it, so the date must decide before
  // the order of storing does.
  addCaseRun(logout.Id, shop_, 1, "v1", "linux", "2025-12-31 23:59:59", "NotApplicable");
  addCaseRun(logout.Id, shop_, 2, "v1", "linux", "2025-12-31 23:59:58", "Pass");
  // Has the latest date of all and a case of the same name, so it would show up if the read did
  // not keep to one project.
  addCaseRun(elsewhere.Id, mall_, 1, "v1", "linux", "2027-01-01 10:00:00", "Pass");

  // Each variant's newest runs alone, whatever the other variants hold.
  EXPECT_EQ(newestOf(dashboard_.NewestCaseRuns(kShop, "linux")),
            (std::vector<Newest>{{login.Id, "v1", 2, domain::test::Fail},
                                 {logout.Id, "v1", 1, domain::test::NotApplicable}}));
  EXPECT_EQ(newestOf(dashboard_.NewestCaseRuns(kShop, "mac")),
            (std::vector<Newest>{{login.Id, "v1", 4, domain::test::PartiallySuccessful}}));
  // A variant without runs gives an empty result, not an error.
  EXPECT_TRUE(dashboard_.NewestCaseRuns(kShop, "windows").empty());
}

// A cell links to its run by the protocol's number, not by the version run.
TEST_F(DashboardTest, NewestRunsCarryWhatTheTableShows) {
  const Case login = addCase(kShop, "Login", {{{"v1", sut("v1", {"linux"})}}});
  // The protocol number 7 and the test version 3 differ, so returning one in place of the other
  // would fail the comparison.
  addRun("test_case_protocols", "test_case", login.Id, shop_, 7, 3, "v1", "linux", "2026-01-01 10:00:00", "Pass");
  EXPECT_EQ(newestOf(dashboard_.NewestCaseRuns(kShop, "linux")),
            (std::vector<Newest>{{login.Id, "v1", 7, domain::test::Pass}}));
}

TEST_F(DashboardTest, NewestRunOfEachSequence) {
  const Case login = addCase(kShop, "Login", {{{"v1", sut("v1", {"linux"})}}});
  Sequence smoke;
  smoke.Name = "Smoke";
  smoke.Project = kShop;
  smoke.SequenceVersions.emplace_back().VersionNr = 1;
  smoke.SequenceVersions.front().Cases = {login};
  SequencesSQL(db_.Engine()).Add(smoke);
  // Run 2 is stored after run 1 but is older, and run 3 is stored later still but has no date.
  // Runs 1 and 5 share the latest date, and the higher row id decides for 5.
  for (const auto& [nr, date, result] : std::vector<std::tuple<int, std::string, std::string>>{
           {1, "2026-01-02 10:00:00", "Pass"},
           {2, "2026-01-01 10:00:00", "Fail"},
           {3, "", "Fail"},
           {5, "2026-01-02 10:00:00", "NotAssessed"}}) {  // as late as 1, stored later: the newest
    addRun("test_sequence_protocols", "test_sequence", smoke.Id, shop_, nr, 1, "v1", "linux", date, result);
  }
  addCaseRun(login.Id, shop_, 1, "v1", "linux", "2026-01-05 10:00:00", "Fail");  // a case's run is not the sequence's
  // Later than every linux run, so the linux result stays at run 5 only if the variant is part of
  // the choice.
  addRun("test_sequence_protocols", "test_sequence", smoke.Id, shop_, 4, 1, "v1", "mac", "2026-01-09 10:00:00", "Fail");

  EXPECT_EQ(newestOf(dashboard_.NewestSequenceRuns(kShop, "linux")),
            (std::vector<Newest>{{smoke.Id, "v1", 5, domain::test::NotAssessed}}));
  EXPECT_EQ(newestOf(dashboard_.NewestSequenceRuns(kShop, "mac")),
            (std::vector<Newest>{{smoke.Id, "v1", 4, domain::test::Fail}}));
}

// Each head as its name and SUT versions: "Login v1 v2".
std::vector<std::string> headsOf(const std::vector<domain::dashboard::VariantHead>& heads) {
  // A head without SUT versions becomes its name alone, which is how the expected lists show that
  // it is present but applies to nothing.
  std::vector<std::string> out;
  for (const auto& h : heads) {
    std::string line = h.Name;
    for (const auto& v : h.Versions) line += " " + v;
    out.push_back(line);
  }
  return out;
}

TEST_F(DashboardTest, TestHeadsHoldTheNewestVersionsSUTVersionsOfTheVariant) {
  const Case login = addCase(kShop, "Login",
                             {{{"v1", sut("v1", {"linux"})}},  // version 1 applied to v1 alone
                              {{"v1", sut("v1", {"linux", "mac"})}, {"v2", sut("v2", {"linux"})}}});
  const Case logout = addCase(kShop, "Logout", {{{"v1", sut("v1", {"mac"})}, {"v2", sut("v2", {"linux"})}}});
  // Has one version that lists no SUT version. The left join still yields a row for it, so the
  // case appears as a head without versions.
  const Case nowhere = addCase(kShop, "About", {{}});
  // Without a version the case has no newest version to read, so Draft is missing from every
  // expected list of cases.
  db_.Engine().Exec("INSERT INTO test_cases (project_id, name) VALUES (?, 'Draft')", {shop_});  // no version
  addCase(kMall, "Elsewhere", {{{"v1", sut("v1", {"linux"})}}});

  SequencesSQL sequences(db_.Engine());
  auto add = [&](const std::string& name, const std::vector<std::vector<Case>>& versions) {
    Sequence s;
    s.Name = name;
    s.Project = kShop;
    for (int nr = static_cast<int>(versions.size()); nr >= 1; --nr) {
      auto& v = s.SequenceVersions.emplace_back();
      v.VersionNr = nr;
      v.Cases = versions[static_cast<std::size_t>(nr - 1)];
    }
    sequences.Add(s);
  };
  // For linux, Login lists v1 and v2 and Logout lists v2, so v2 is common; for mac both list v1.
  // The older version, with Login alone, would give v1 and v2 for linux.
  add("Both", {{login}, {login, logout}});  // only the newest version counts
  add("Empty", {});
  // A sequence applies only where all its cases do, so the case without SUT versions leaves this
  // one with none, whatever Login lists.
  add("None", {{login, nowhere}});
  add("Login only", {{login}});

  using Heads = std::vector<std::string>;
  struct Want {
    std::string variant;
    Heads cases, sequences;
  };
  // No test lists windows, yet the heads stay: the variant narrows the SUT versions of a head, not
  // the heads themselves.
  for (const auto& c : std::vector<Want>{
           {"linux", {"About", "Login v1 v2", "Logout v2"}, {"Both v2", "Empty", "Login only v1 v2", "None"}},
           {"mac", {"About", "Login v1", "Logout v1"}, {"Both v1", "Empty", "Login only v1", "None"}},
           {"windows", {"About", "Login", "Logout"}, {"Both", "Empty", "Login only", "None"}},
       }) {
    SCOPED_TRACE(c.variant);
    EXPECT_EQ(headsOf(dashboard_.CaseHeads(kShop, c.variant)), c.cases);
    EXPECT_EQ(headsOf(dashboard_.SequenceHeads(kShop, c.variant)), c.sequences);
  }
  const auto heads = dashboard_.CaseHeads(kShop, "linux");
  // Stops the test here on a wrong size, as the next line reads the second element. By name, About
  // comes first and Login second.
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[1].Row, login.Id);
}

// The reads come from indexes in the order they need: nothing is sorted,
// and no table or index is scanned whole (a project's runs of one variant
// are read from the index made for them, each group's newest first).
TEST_F(DashboardTest, ReadsNeitherSortNorScan) {
  const Case login = addCase(kShop, "Login", {{{"v1", sut("v1", {"linux", "mac"})}, {"v2", sut("v2", {"linux"})}}});
  const Case logout = addCase(kShop, "Logout", {{{"v1", sut("v1", {"linux"})}}});
  addCase(kMall, "Login", {{{"v1", sut("v1", {"linux"})}}});
  // Login's dates fall as nr rises, from 2026-01-04 to 2026-01-01, so its newest runs are stored
  // first; Logout's rise, so its newest are stored last. Odd and even numbers alternate Login's
  // SUT version and Logout's variant, which gives the reads several groups and leaves mac with
  // Logout's runs 2 and 4.
  for (int nr = 1; nr <= 4; ++nr) {
    addCaseRun(login.Id, shop_, nr, nr % 2 ? "v1" : "v2", "linux", "2026-01-0" + std::to_string(5 - nr) + " 10:00:00", "Pass");
    addCaseRun(logout.Id, shop_, nr, "v1", nr % 2 ? "linux" : "mac", "2026-01-0" + std::to_string(nr) + " 10:00:00", "Fail");
  }
  Sequence smoke;
  smoke.Name = "Smoke";
  smoke.Project = kShop;
  smoke.SequenceVersions.emplace_back().VersionNr = 1;
  smoke.SequenceVersions.front().Cases = {logout, login};
  SequencesSQL(db_.Engine()).Add(smoke);
  addRun("test_sequence_protocols", "test_sequence", smoke.Id, shop_, 1, 1, "v1", "linux", "2026-01-01 10:00:00", "Pass");
  for (const auto& [what, read] : std::vector<std::pair<std::string, std::function<std::size_t()>>>{
           {"newest case runs", [&] { return dashboard_.NewestCaseRuns(kShop, "mac").size(); }},
           {"newest sequence runs", [&] { return dashboard_.NewestSequenceRuns(kShop, "linux").size(); }},
           {"case heads", [&] { return dashboard_.CaseHeads(kShop, "linux").size(); }},
       }) {
    SCOPED_TRACE(what);
    // The counters run on over the engine's life, so they are noted after the setup and only the
    // difference made by the read counts. The read must also return rows, or it could pass by
    // finding nothing to sort or scan.
    const uint64_t sorted = db_.Engine().SortCount(), scanned = db_.Engine().FullScanSteps();
    EXPECT_GT(read(), 0u);
    EXPECT_EQ(db_.Engine().SortCount() - sorted, 0u);
    EXPECT_EQ(db_.Engine().FullScanSteps() - scanned, 0u);
  }
}

TEST_F(DashboardTest, AProjectThatIsNotStoredIsAnError) {
  // The owner exists and only the project is missing, so the message names the project. Each read
  // looks up the project's row before anything else and so fails with the same text.
  const ProjectID missing{ActorID("alice"), "Nothing"};
  for (const auto& read : std::vector<std::function<void()>>{
           [&] { dashboard_.NewestCaseRuns(missing, "linux"); },
           [&] { dashboard_.NewestSequenceRuns(missing, "linux"); },
           [&] { dashboard_.CaseHeads(missing, "linux"); }, [&] { dashboard_.SequenceHeads(missing, "linux"); }}) {
    EXPECT_EQ(FailureText(read), "1 error occurred:\n\t* no project with name \"Nothing\"\n\n");
  }
}

}  // namespace
}  // namespace vrn::store
