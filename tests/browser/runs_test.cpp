// Runs that are not lost by accident (runs.mjs), a run and a comment that
// are stored once however often they are sent, through a rename of the case
// during the run (once.mjs), read back through the stores afterwards, and
// the pages that show results at a desktop's and a
// phone's width (widths.mjs), in headless Chromium.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "browser_site.h"
#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/timeutil/time.h"
#include "store/cases.h"
#include "store/comments.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/protocols.h"

namespace vrn::tests::browser {
namespace {

namespace fs = std::filesystem;
namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::id::TestVersionID;

const ProjectID kShop(ActorID("alice"), "Shop");

TEST(Browser, ARunSurvivesLeavingAndReloading) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "runs";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("runs.mjs", {site.URL(), "bob", "battery staple", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("kept the runs through leaving and reloading"), std::string::npos) << run.out;

  // The case run is stored once, with what was entered before the reload.
  const store::ProtocolsSQL protocols(store::engine());
  const auto cases = protocols.GetCaseExecutionProtocols(TestID(kShop, "Login", true));
  ASSERT_EQ(cases.size(), 2u);  // the lone run and the sequence's first case
  const test::CaseExecutionProtocol& lone = cases[0].SUTVariant == "Windows" ? cases[0] : cases[1];
  EXPECT_EQ(lone.Result, test::Fail);
  EXPECT_EQ(lone.Comment, "The shop was down");
  ASSERT_EQ(lone.StepProtocols.size(), 2u);
  EXPECT_EQ(lone.StepProtocols[0].Result, test::Fail);
  EXPECT_EQ(lone.StepProtocols[0].ObservedBehavior,
            "The shop is down\n![down.png](/data/projects/alice/Shop/uploads/1_down.png)");
  EXPECT_EQ(lone.StepProtocols[0].Comment, "Seen at noon");
  EXPECT_EQ(lone.StepProtocols[1].Result, test::Pass);
  EXPECT_EQ(lone.StepProtocols[1].ObservedBehavior, "Half typed");

  const auto sequences = protocols.GetSequenceExecutionProtocols(TestID(kShop, "Checkout", false));
  ASSERT_EQ(sequences.size(), 1u);
  EXPECT_EQ(sequences[0].CaseExecutionProtocols.size(), 2u);
  EXPECT_EQ(sequences[0].Result, test::PartiallySuccessful);
}

TEST(Browser, ARunAndACommentSentAgainAreStoredOnceThroughARename) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "once";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("once.mjs", {site.URL(), shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("stored the run and the comment once"), std::string::npos) << run.out;

  // The case's one run and one comment, under its new name.
  const std::optional<test::Case> renamed = store::CasesSQL(store::engine()).Get(TestID(kShop, "Sign in", true));
  ASSERT_TRUE(renamed);
  EXPECT_FALSE(store::CasesSQL(store::engine()).Get(TestID(kShop, "Login", true)));
  const auto runs = store::ProtocolsSQL(store::engine()).GetCaseExecutionProtocols(renamed->ID());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].ProtocolNr, 1);
  EXPECT_EQ(runs[0].TestVersion.TestVersion(), 3);
  EXPECT_EQ(runs[0].StepProtocols.size(), 2u);
  const auto shop = store::ProjectsSQL(store::engine()).Get(kShop);
  ASSERT_TRUE(shop);
  const auto comments = store::CommentsSQL(store::engine()).GetCommentsForTest(*renamed, *shop, nullptr);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].Text, "Sign-in took a minute");
}

// Shop as AddShopWithRuns makes it, with a description in Markdown and the
// case Search, whose steps say much, and its protocol 1, whose observed
// behaviours hold a long address and a screenshot wider than any screen
// (see addWideScreenshot).
void addWordyRun() {
  AddShopWithRuns();
  const store::ProjectsSQL projects(store::engine());
  domain::project::Project shop = *projects.Get(kShop);
  shop.Description = "The **web shop** of [our team](https://example.org/team), with `code`.";
  projects.Add(shop);

  test::Case search;
  search.Name = "Search";
  search.Project = kShop;
  test::CaseVersion v = CaseVersion(search, 1);
  const std::string action =
      "Type the name of a product that the shop carries in several colours into the search field of the start page "
      "and confirm the search with the Enter key";
  const std::string expected =
      "The result list shows every colour of the product, each with its picture, its price and the number in stock, "
      "sorted by price";
  v.Steps = {{action, expected, 1}, {action + " once more", expected, 2}, {"Close the list", "The start page shows", 3}};
  search.TestCaseVersions = {v};
  store::CasesSQL(store::engine()).Add(search);

  test::CaseExecutionProtocol p;
  p.TestVersion = v.ID();
  p.ProtocolNr = 1;
  p.SUTVersion = "1.0";
  p.SUTVariant = "Linux";
  p.ExecutionDate = platform::timeutil::Time::NowRoundedToSecond();
  p.UserName = "Alice Tester";
  p.Result = test::PartiallySuccessful;
  p.StepProtocols = {
      {domain::duration::NewDuration(0, 12, 5), "Every colour shows. ![wide](/data/projects/alice/Shop/uploads/1_wide.svg)",
       test::Pass, "", true},
      {domain::duration::NewDuration(1, 0, 40),
       "Only two colours show; the log says https://example.org/shop/search?query=a-very-long-product-name&colour=all",
       test::PartiallySuccessful, "Seen twice", true},
      {domain::duration::NewDuration(0, 0, 9), "", test::NotApplicable, "", true}};
  store::ProtocolsSQL(store::engine()).AddCaseProtocol(p, v);
}

void addWideScreenshot(const fs::path& base) {
  const fs::path uploads = base / "data/projects/alice/Shop/uploads";
  fs::create_directories(uploads);
  std::ofstream(uploads / "1_wide.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="1600" height="240"><rect width="1600" height="240" fill="#c33"/></svg>)";
}

TEST(Browser, ResultPagesFitADesktopAndAPhone) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  addWordyRun();
  ASSERT_TRUE(site.Start()) << site.Log();
  addWideScreenshot(site.Base());

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "widths";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("widths.mjs", {site.URL(), shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("read the result pages at both widths"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vrn::tests::browser
