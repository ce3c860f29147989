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
using domain::id::TestID;
using domain::project::Version;
using domain::test::Case;
using domain::test::CaseVersion;
using domain::test::Sequence;

const ProjectID kShop{ActorID("alice"), "Shop"};
const ProjectID kMall{ActorID("bob"), "Mall"};

Version sut(const std::string& name, const std::vector<std::string>& variants) {
  Version v{name, {}};
  for (const auto& n : variants) v.Variants.push_back({n});
  return v;
}

// alice's Shop has the SUT versions v1 (linux, mac) and v2 (linux); bob's
// Mall has v1 (linux). Both have a case Login.
class DashboardTest : public testing::Test {
 protected:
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
    for (int nr = static_cast<int>(versions.size()); nr >= 1; --nr) {
      CaseVersion& v = c.TestCaseVersions.emplace_back();
      v.VersionNr = nr;
      v.Versions = versions[static_cast<std::size_t>(nr - 1)];
      v.Steps = {{"a", "b", 1}};
    }
    CasesSQL(db_.Engine()).Add(c);
    return c;
  }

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

  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  DashboardSQL dashboard_{db_.Engine()};
  int64_t shop_ = 0;
  int64_t mall_ = 0;
};

// (test, SUT version, variant, protocol number, result)
using Newest = std::tuple<std::string, std::string, std::string, int, domain::test::Result>;

template <class Protocol>
std::vector<Newest> newestOf(const std::vector<Protocol>& protocols) {
  std::vector<Newest> out;
  for (const auto& p : protocols) {
    out.emplace_back(p.TestVersion.Test(), p.SUTVersion, p.SUTVariant, p.ProtocolNr, p.Result);
  }
  return out;
}

TEST_F(DashboardTest, NewestRunOfEachCaseOnEachVersionAndVariant) {
  const Case login = addCase(kShop, "Login", {{{"v1", sut("v1", {"linux", "mac"})}}});
  const Case logout = addCase(kShop, "Logout", {{{"v1", sut("v1", {"linux"})}}});
  const Case elsewhere = addCase(kMall, "Login", {{{"v1", sut("v1", {"linux"})}}});
  addCaseRun(login.Id, shop_, 1, "v1", "linux", "2026-01-01 10:00:00", "Pass");
  addCaseRun(login.Id, shop_, 3, "v1", "linux", "2026-01-03 10:00:00", "Pass");
  addCaseRun(login.Id, shop_, 2, "v1", "linux", "2026-01-03 10:00:00", "Fail");  // as late, stored later: the newest
  addCaseRun(login.Id, shop_, 4, "v1", "mac", "2026-01-02 10:00:00", "PartiallySuccessful");
  addCaseRun(login.Id, shop_, 5, "v2", "linux", "", "Pass");                       // no date: never the newest
  addCaseRun(logout.Id, shop_, 1, "v1", "linux", "2025-12-31 23:59:59", "NotApplicable");
  addCaseRun(logout.Id, shop_, 2, "v1", "linux", "2025-12-31 23:59:58", "Pass");
  addCaseRun(elsewhere.Id, mall_, 1, "v1", "linux", "2027-01-01 10:00:00", "Pass");

  // Each variant's newest runs alone, whatever the other variants hold.
  EXPECT_EQ(newestOf(dashboard_.NewestCaseProtocols(kShop, "linux")),
            (std::vector<Newest>{{"Login", "v1", "linux", 2, domain::test::Fail},
                                 {"Logout", "v1", "linux", 1, domain::test::NotApplicable}}));
  EXPECT_EQ(newestOf(dashboard_.NewestCaseProtocols(kShop, "mac")),
            (std::vector<Newest>{{"Login", "v1", "mac", 4, domain::test::PartiallySuccessful}}));
  EXPECT_TRUE(dashboard_.NewestCaseProtocols(kShop, "windows").empty());
}

TEST_F(DashboardTest, NewestRunsCarryWhatTheTableShows) {
  const Case login = addCase(kShop, "Login", {{{"v1", sut("v1", {"linux"})}}});
  addRun("test_case_protocols", "test_case", login.Id, shop_, 7, 3, "v1", "linux", "2026-01-01 10:00:00", "Pass");
  const auto newest = dashboard_.NewestCaseProtocols(kShop, "linux");
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].ID(), domain::id::ProtocolID(domain::id::TestVersionID(TestID(kShop, "Login", true), 3), 7));
  EXPECT_EQ(newest[0].ExecutionDate, *platform::timeutil::Time::ParseDateTime("2026-01-01 10:00:00"));
  EXPECT_EQ(newest[0].Result, domain::test::Pass);
  EXPECT_TRUE(newest[0].StepProtocols.empty());
}

TEST_F(DashboardTest, NewestRunOfEachSequence) {
  const Case login = addCase(kShop, "Login", {{{"v1", sut("v1", {"linux"})}}});
  Sequence smoke;
  smoke.Name = "Smoke";
  smoke.Project = kShop;
  smoke.SequenceVersions.emplace_back().VersionNr = 1;
  smoke.SequenceVersions.front().Cases = {login};
  SequencesSQL(db_.Engine()).Add(smoke);
  for (const auto& [nr, date, result] : std::vector<std::tuple<int, std::string, std::string>>{
           {1, "2026-01-02 10:00:00", "Pass"},
           {2, "2026-01-01 10:00:00", "Fail"},
           {3, "", "Fail"},
           {5, "2026-01-02 10:00:00", "NotAssessed"}}) {  // as late as 1, stored later: the newest
    addRun("test_sequence_protocols", "test_sequence", smoke.Id, shop_, nr, 1, "v1", "linux", date, result);
  }
  addCaseRun(login.Id, shop_, 1, "v1", "linux", "2026-01-05 10:00:00", "Fail");  // a case's run is not the sequence's
  addRun("test_sequence_protocols", "test_sequence", smoke.Id, shop_, 4, 1, "v1", "mac", "2026-01-09 10:00:00", "Fail");

  EXPECT_EQ(newestOf(dashboard_.NewestSequenceProtocols(kShop, "linux")),
            (std::vector<Newest>{{"Smoke", "v1", "linux", 5, domain::test::NotAssessed}}));
  EXPECT_EQ(newestOf(dashboard_.NewestSequenceProtocols(kShop, "mac")),
            (std::vector<Newest>{{"Smoke", "v1", "mac", 4, domain::test::Fail}}));
}

// Each test's name with the SUT versions of its newest version:
// "v1:linux,mac v2:linux".
std::string appliesOf(const domain::test::SUTVersions& versions) {
  std::string out;
  for (const auto& [name, v] : versions) {
    out += (out.empty() ? "" : " ") + name + ":";
    for (std::size_t i = 0; i < v.Variants.size(); ++i) out += (i ? "," : "") + v.Variants[i].Name;
  }
  return out;
}

TEST_F(DashboardTest, TestHeadsHoldTheNewestVersionsSUTVersions) {
  const Case login = addCase(kShop, "Login",
                             {{{"v1", sut("v1", {"linux"})}},  // version 1 applied to v1 alone
                              {{"v1", sut("v1", {"linux", "mac"})}, {"v2", sut("v2", {"linux"})}}});
  const Case logout = addCase(kShop, "Logout", {{{"v1", sut("v1", {"mac"})}, {"v2", sut("v2", {"linux"})}}});
  const Case nowhere = addCase(kShop, "About", {{}});
  db_.Engine().Exec("INSERT INTO test_cases (project_id, name) VALUES (?, 'Draft')", {shop_});  // no version
  addCase(kMall, "Elsewhere", {{{"v1", sut("v1", {"linux"})}}});

  using Heads = std::vector<std::tuple<std::string, int, std::string>>;
  for (const auto& [variant, want] : std::vector<std::pair<std::string, Heads>>{
           {"linux", {{"About", 1, ""}, {"Login", 2, "v1:linux v2:linux"}, {"Logout", 1, "v2:linux"}}},
           {"mac", {{"About", 1, ""}, {"Login", 2, "v1:mac"}, {"Logout", 1, "v1:mac"}}},
           {"windows", {{"About", 1, ""}, {"Login", 2, ""}, {"Logout", 1, ""}}},
       }) {
    SCOPED_TRACE(variant);
    Heads cases;
    for (const Case& c : dashboard_.CaseHeads(kShop, variant)) {
      ASSERT_EQ(c.TestCaseVersions.size(), 1u) << c.Name;
      EXPECT_EQ(c.Project, kShop);
      EXPECT_TRUE(c.TestCaseVersions[0].Steps.empty());
      cases.emplace_back(c.Name, c.TestCaseVersions[0].VersionNr, appliesOf(c.TestCaseVersions[0].Versions));
    }
    EXPECT_EQ(cases, want);
  }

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
  add("Both", {{login}, {login, logout}});  // only the newest version counts
  add("Empty", {});
  add("None", {{login, nowhere}});
  add("Login only", {{login}});

  std::vector<std::tuple<std::string, int, std::string>> seqs;
  for (const Sequence& s : dashboard_.SequenceHeads(kShop)) {
    EXPECT_EQ(s.Project, kShop);
    if (s.SequenceVersions.empty()) {
      seqs.emplace_back(s.Name, 0, "");
      continue;
    }
    ASSERT_EQ(s.SequenceVersions.size(), 1u) << s.Name;
    seqs.emplace_back(s.Name, s.SequenceVersions[0].VersionNr, appliesOf(s.SequenceVersions[0].SequenceInfo.Versions));
  }
  EXPECT_EQ(seqs, (std::vector<std::tuple<std::string, int, std::string>>{{"Both", 2, "v1:mac v2:linux"},
                                                                          {"Empty", 0, ""},
                                                                          {"Login only", 1, "v1:linux,mac v2:linux"},
                                                                          {"None", 1, ""}}));
}

// The reads come from indexes in the order they need: nothing is sorted,
// and no table or index is scanned whole (a project's runs of one variant
// are read from the index made for them, each group's newest first).
TEST_F(DashboardTest, ReadsNeitherSortNorScan) {
  const Case login = addCase(kShop, "Login", {{{"v1", sut("v1", {"linux", "mac"})}, {"v2", sut("v2", {"linux"})}}});
  const Case logout = addCase(kShop, "Logout", {{{"v1", sut("v1", {"linux"})}}});
  addCase(kMall, "Login", {{{"v1", sut("v1", {"linux"})}}});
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
           {"newest case runs", [&] { return dashboard_.NewestCaseProtocols(kShop, "mac").size(); }},
           {"newest sequence runs", [&] { return dashboard_.NewestSequenceProtocols(kShop, "linux").size(); }},
           {"case heads", [&] { return dashboard_.CaseHeads(kShop, "linux").size(); }},
       }) {
    SCOPED_TRACE(what);
    const uint64_t sorted = db_.Engine().SortCount(), scanned = db_.Engine().FullScanSteps();
    EXPECT_GT(read(), 0u);
    EXPECT_EQ(db_.Engine().SortCount() - sorted, 0u);
    EXPECT_EQ(db_.Engine().FullScanSteps() - scanned, 0u);
  }
}

TEST_F(DashboardTest, AProjectThatIsNotStoredIsAnError) {
  const ProjectID missing{ActorID("alice"), "Nothing"};
  for (const auto& read : std::vector<std::function<void()>>{
           [&] { dashboard_.NewestCaseProtocols(missing, "linux"); },
           [&] { dashboard_.NewestSequenceProtocols(missing, "linux"); },
           [&] { dashboard_.CaseHeads(missing, "linux"); }, [&] { dashboard_.SequenceHeads(missing); }}) {
    EXPECT_EQ(FailureText(read), "1 error occurred:\n\t* no project with name \"Nothing\"\n\n");
  }
}

}  // namespace
}  // namespace vrn::store
