// Headless Chromium on the site's pages, served by the browser test's own
// server (server/main.cpp), which runs vrn's start-up and route table:
//   - the sign-in dialog of a page in the site frame (signin.mjs): a field
//     chosen while the dialog fades in keeps the focus, a wrong
//     password shows the server's reason in the dialog and gives the focus
//     back to the password field, the right one puts
//     the user's name into the navbar, and signing out takes it away;
//   - a test case's and a test sequence's pages inside the project's tabs
//     (pages.mjs), which leaves its screenshots in the build folder;
//   - the project's dashboard, its variants and a cell's protocol
//     (dashboard.mjs), with screenshots beside those of the pages;
//   - the SUT-version dialog of the new-case form, which adds to the
//     project's SUT versions (versions.mjs);
//   - a run of a test case from its start page to the stored protocol
//     (execution.mjs), read back through the store afterwards.
//   - tests created, edited and renamed through their forms (writes.mjs).
//   - the list pages inside the project's tabs and the explore lists
//     (lists.mjs), with screenshots as well.
//   - the delete dialog of a case, which a sequence that lists the case
//     turns into a list of those sequences (history.mjs).

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/task/task.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/testutil/testutil.h"
#include "platform/timeutil/time.h"
#include "store/cases.h"
#include "store/protocols.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/sequences.h"
#include "store/tasks.h"
#include "store/users.h"
#include "browser_site.h"

namespace {

using namespace vrn::tests::browser;
namespace fs = std::filesystem;
namespace testutil = vrn::platform::testutil;
namespace domain = vrn::domain;
namespace test = vrn::domain::test;


TEST(Browser, SignInThroughTheDialogAndOutAgain) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddUser("alice", "Alice Tester", "correct horse");
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "signin";
  fs::create_directories(shots);
  const ScriptRun run = RunScript(
      "signin.mjs", {site.URL() + "/browser-test/page", "alice", "correct horse", "Alice Tester", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("signed in as Alice Tester and out again"), std::string::npos) << run.out;
}

TEST(Browser, CaseAndSequencePagesInTheProjectTabs) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "pages";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("pages.mjs", {site.URL(), "alice", "correct horse", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("walked the case and sequence pages"), std::string::npos) << run.out;
}

TEST(Browser, SUTVersionDialogOfTheCaseForm) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "versions";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("versions.mjs", {site.URL(), "alice", "correct horse", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("added SUT versions through the dialog"), std::string::npos) << run.out;
}

TEST(Browser, DeleteDialogOfACaseThatASequenceKeeps) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShopWithRuns();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "history";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("history.mjs", {site.URL(), "alice", "correct horse", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("walked the delete dialogs"), std::string::npos) << run.out;
  const auto cases =
      vrn::store::CasesSQL(vrn::store::engine()).List(domain::id::ProjectID(domain::id::ActorID("alice"), "Shop"));
  ASSERT_EQ(cases.size(), 1u);
  EXPECT_EQ(cases[0].Name, "Logout");
}

TEST(Browser, DashboardToAProtocolAndBack) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShopWithRuns();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "dashboard";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("dashboard.mjs", {site.URL(), shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("walked the dashboard to a protocol and back"), std::string::npos) << run.out;
}

// Payment: three steps on SUT version 1.0, one precondition; bob is assigned.
void addPayment() {
  using domain::id::ActorID;
  const domain::id::ProjectID shop(ActorID("alice"), "Shop");
  test::Case c;
  c.Name = "Payment";
  c.Project = shop;
  test::CaseVersion v = test::NewTestCaseVersion(
      1, false, "Paying", "Paying for the cart.", {{0, 0, "A card"}},
      {{"1.0", domain::project::Version{"1.0", {{"Linux"}, {"Windows"}}}}}, vrn::domain::duration::Duration(20 * vrn::domain::duration::Minute.Nanoseconds()), c.ID());
  v.Steps = {{"Open the cart", "The cart shows", 1}, {"Pay", "The receipt shows", 2}, {"Sign out", "Signed out", 3}};
  c.TestCaseVersions = {v};
  vrn::store::CasesSQL(vrn::store::engine()).Add(c);
  vrn::store::TaskSQL tasks(vrn::store::engine());
  domain::task::List list = tasks.Get("bob");
  list.AddItem(ActorID("alice"), shop, domain::task::Assignment, domain::task::Case, "Payment", {});
  tasks.Add(list);
}

TEST(Browser, RunACaseFromItsStartPageToTheStoredProtocol) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  addPayment();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "execution";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("execution.mjs", {site.URL(), "bob", "battery staple", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("ran the case and saved it"), std::string::npos) << run.out;

  const domain::id::TestID payment(domain::id::ProjectID(domain::id::ActorID("alice"), "Shop"), "Payment", true);
  const auto stored = vrn::store::ProtocolsSQL(vrn::store::engine()).GetCaseExecutionProtocols(payment);
  ASSERT_EQ(stored.size(), 1u);
  const test::CaseExecutionProtocol& p = stored[0];
  EXPECT_EQ(p.ProtocolNr, 1);
  EXPECT_EQ(p.TestVersion.TestVersion(), 1);
  EXPECT_EQ(p.UserName, "Bob Builder");
  EXPECT_EQ(p.SUTVersion, "1.0");
  EXPECT_EQ(p.SUTVariant, "Windows");
  EXPECT_EQ(p.Result, test::Fail);
  EXPECT_EQ(p.Comment, "Paying fails on Windows");
  ASSERT_EQ(p.PreconditionResults.size(), 1u);
  EXPECT_EQ(p.PreconditionResults[0].Result, "Card at hand");
  ASSERT_EQ(p.StepProtocols.size(), 3u);
  std::vector<test::Result> results;
  for (const auto& s : p.StepProtocols) {
    results.push_back(s.Result);
    EXPECT_TRUE(s.Visited);
  }
  EXPECT_EQ(results, (std::vector<test::Result>{test::Pass, test::Fail, test::NotApplicable}));
  EXPECT_EQ(p.StepProtocols[0].ObservedBehavior, "The cart opens");
  EXPECT_EQ(p.StepProtocols[1].ObservedBehavior,
            "The pay button does nothing.\n"
            "![failure #1?.png](/data/projects/alice/Shop/uploads/1_failure%20%231%3F.png)");
  EXPECT_EQ(p.StepProtocols[1].Comment, "Seen **twice**");
  EXPECT_GE(p.StepProtocols[1].NeededTime.Nanoseconds(), vrn::domain::duration::Second.Nanoseconds());
  EXPECT_GE(p.GetNeededTime().Nanoseconds(), p.StepProtocols[1].NeededTime.Nanoseconds());
  EXPECT_TRUE(fs::exists(site.Base() / "data/projects/alice/Shop/uploads/1_failure #1?.png"));

  std::map<std::string, bool> done;
  for (const auto& item : vrn::store::TaskSQL(vrn::store::engine()).Get("bob").Tasks) done[item.Reference.ID] = item.Done;
  EXPECT_EQ(done, (std::map<std::string, bool>{{"Login", false}, {"Checkout", false}, {"Payment", true}}));
}

TEST(Browser, TestsAreCreatedAndEditedThroughTheirForms) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "writes";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("writes.mjs", {site.URL(), "alice", "correct horse", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("created and edited the tests"), std::string::npos) << run.out;

  // Each overtaken edit is a version of its own on top of the other tab's,
  // which stays in the history.
  const domain::id::ProjectID shop(domain::id::ActorID("alice"), "Shop");
  const auto login = vrn::store::CasesSQL(vrn::store::engine()).Get(domain::id::TestID(shop, "Login", true));
  ASSERT_TRUE(login);
  ASSERT_EQ(login->TestCaseVersions.size(), 5u);
  EXPECT_EQ(login->TestCaseVersions[0].Description, "Typed in the first tab.");
  EXPECT_EQ(login->TestCaseVersions[0].Message, "Mine");
  EXPECT_EQ(login->TestCaseVersions[1].Description, "Saved in the other tab.");
  const auto checkout = vrn::store::SequencesSQL(vrn::store::engine()).Get(domain::id::TestID(shop, "Checkout", false));
  ASSERT_TRUE(checkout);
  ASSERT_EQ(checkout->SequenceVersions.size(), 4u);
  EXPECT_EQ(checkout->SequenceVersions[0].Description, "Typed in the first tab.");
  EXPECT_EQ(checkout->SequenceVersions[1].Description, "Saved in the other tab.");
}

// alice owns the public project Shop (labels gui, urgent and nightly, whose
// colour 1a2b3c the label dialog does not offer; the cases
// Login with both, Logout with urgent and Search with none; two protocols
// of Login's first version, the newer one anonymous) and the private
// project Secret; bob is Shop's tester; carol is no member. alice's and
// bob's profiles are public, carol's hidden.
void addLists() {
  using domain::id::ActorID;
  namespace project = domain::project;
  for (const auto& [name, display, shown] : {std::tuple{"alice", "Alice Tester", true}, std::tuple{"bob", "Bob Builder", true},
                                             std::tuple{"carol", "Carol Hidden", false}}) {
    vrn::domain::user::PasswordUser u;
    static_cast<vrn::domain::user::User&>(u) = vrn::domain::user::New(display, name, std::string(name) + "@example.org", false);
    u.IsShownPublic = shown;
    u.Password = "correct horse";
    vrn::store::UsersSQL(vrn::store::engine()).Add(u);
  }
  auto shop = project::NewProject("Shop", ActorID("alice"), "The web shop", domain::visibility::Public);
  shop.EditVersions() = {{"1.0", project::Version{"1.0", {{"Linux"}, {"Windows"}}}}};
  shop.EditLabels() = {{"gui", "The surface", "007bff"},
                       {"urgent", "Before the release", "ff0000"},
                       {"nightly", "Imported", "1a2b3c"}};
  shop.AddMember(ActorID("alice"), project::RoleName("Owner"));
  shop.AddMember(ActorID("bob"), project::RoleName("Tester"));
  vrn::store::ProjectsSQL(vrn::store::engine()).Add(shop);
  auto secret = project::NewProject("Secret", ActorID("alice"), "Not for everyone", domain::visibility::Private);
  secret.AddMember(ActorID("alice"), project::RoleName("Owner"));
  vrn::store::ProjectsSQL(vrn::store::engine()).Add(secret);

  const project::Label gui{"gui", "", ""};
  const project::Label urgent{"urgent", "", ""};
  std::vector<test::Case> cases;
  for (const auto& [name, labels] : {std::pair{"Login", std::vector{gui, urgent}}, std::pair{"Logout", std::vector{urgent}},
                                     std::pair{"Search", std::vector<project::Label>{}}}) {
    test::Case c;
    c.Name = name;
    c.Project = shop.ID();
    c.Labels = labels;
    c.TestCaseVersions.push_back(CaseVersion(c, 1));
    vrn::store::CasesSQL(vrn::store::engine()).Add(c);
    cases.push_back(c);
  }
  const vrn::store::ProtocolsSQL protocols(vrn::store::engine());
  for (const int nr : {1, 2}) {
    test::CaseExecutionProtocol p;
    p.TestVersion = cases[0].TestCaseVersions[0].ID();
    p.ProtocolNr = nr;
    p.SUTVersion = "1.0";
    p.SUTVariant = "Linux";
    p.ExecutionDate = vrn::platform::timeutil::Time::FromUnix(1'780'000'000 + nr * 3600);
    p.UserName = "Bob Builder";
    p.IsAnonymous = nr == 2;
    p.Result = nr == 2 ? test::Fail : test::Pass;
    p.StepProtocols.resize(cases[0].TestCaseVersions[0].Steps.size());
    protocols.AddCaseProtocol(p, cases[0].TestCaseVersions[0]);
  }
}

TEST(Browser, ListPagesAndExplore) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  addLists();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "lists";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("lists.mjs", {site.URL(), "alice", "correct horse", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("walked the list pages"), std::string::npos) << run.out;

  // Saving the label dialog for a rename kept the colour it does not offer.
  const auto shop =
      vrn::store::ProjectsSQL(vrn::store::engine()).Get(domain::id::ProjectID(domain::id::ActorID("alice"), "Shop"));
  ASSERT_TRUE(shop);
  std::map<std::string, std::string> colours;
  for (const auto& label : shop->Labels()) colours[label.Name] = label.Color;
  EXPECT_EQ(colours, (std::map<std::string, std::string>{{"interface", "7c4596"}, {"nightly", "1a2b3c"}, {"urgent", "ff0000"}}));
}

}  // namespace
