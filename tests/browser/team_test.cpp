// A team's pages in headless Chromium: every page reads at a desktop's and a
// phone's width (readable.mjs), a run outlives the end of its session and
// is kept for its tester alone (session.mjs), and nothing typed is left
// without a question, while signing out lands where a visitor may be
// (leaving.mjs). Each test then reads back what the store holds.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser_site.h"
#include "domain/color/color.h"
#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "platform/timeutil/time.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/sequences.h"

namespace vrn::tests::browser {
namespace {

namespace fs = std::filesystem;
namespace project = domain::project;
namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::id::TestVersionID;

const ProjectID kShop(ActorID("alice"), "Shop");

domain::duration::Duration tenths(int n) {
  return domain::duration::Duration(domain::duration::Second.Nanoseconds() / 10 * n);
}

test::Case addCase(const project::Project& shop, const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& steps) {
  test::Case c;
  c.Name = name;
  c.Project = shop.ID();
  test::CaseVersion v = test::NewTestCaseVersion(1, false, "First version", fmt::format("{} as a buyer does.", name),
                                                 {}, shop.Versions(), domain::duration::Hour, c.ID());
  int nr = 1;
  for (const auto& [action, expected] : steps) v.Steps.push_back({action, expected, nr++});
  c.TestCaseVersions.push_back(v);
  c.Labels = {shop.Labels()[0]};
  store::CasesSQL(store::engine()).Add(c);
  return c;
}

// alice owns the public project Shop, where bob is a tester and carol a
// manager. Shop has the SUT versions 1.0 to 8.0 (Linux each), a label of
// every colour the label dialog offers and one in black (000000, which an
// import or a script may write), the cases "Checkout with credit card" (two steps), Logout
// (one) and Login (three), each on every version, and the sequence Buying
// (Checkout with credit card, then Logout). Login ran on every version
// (protocols 1 to 8, by Alice Tester): on 1.0 its steps needed 0.4 s, 1 s
// and 3 s. alice also owns the private project Vault.
void addTeamShop() {
  AddUser("alice", "Alice Tester", "correct horse");
  AddUser("bob", "Bob Builder", "battery staple");
  AddUser("carol", "Carol Checker", "tick tock");
  auto shop = project::NewProject("Shop", ActorID("alice"), "The web shop", domain::visibility::Public);
  for (int v = 1; v <= 8; ++v) {
    const std::string name = fmt::format("{}.0", v);
    shop.EditVersions()[name] = project::Version{name, {{"Linux"}}};
  }
  for (const std::string_view colour : domain::color::LabelColors) {
    shop.EditLabels().push_back({fmt::format("label-{}", colour), "", std::string(colour)});
  }
  shop.EditLabels().push_back({"label-000000", "", "000000"});
  shop.AddMember(ActorID("alice"), project::RoleName("Owner"));
  shop.AddMember(ActorID("bob"), project::RoleName("Tester"));
  shop.AddMember(ActorID("carol"), project::RoleName("Manager"));
  store::ProjectsSQL(store::engine()).Add(shop);
  auto vault = project::NewProject("Vault", ActorID("alice"), "Kept to herself", domain::visibility::Private);
  vault.AddMember(ActorID("alice"), project::RoleName("Owner"));
  store::ProjectsSQL(store::engine()).Add(vault);

  const test::Case checkout = addCase(shop, "Checkout with credit card",
                                      {{"Put a book into the cart", "The cart holds the book"},
                                       {"Pay with the test card", "The order is confirmed"}});
  const test::Case logout = addCase(shop, "Logout", {{"Sign out", "The start page shows"}});
  const test::Case login = addCase(shop, "Login", {{"Open the shop", "The start page shows"},
                                                   {"Sign in", "The account page shows"},
                                                   {"Open the orders", "The orders show"}});
  test::Sequence buying = test::NewTestSequence("Buying", "Buying and leaving.", {}, {}, {checkout, logout}, shop.ID());
  store::SequencesSQL(store::engine()).Add(buying);

  const store::ProtocolsSQL protocols(store::engine());
  const test::Result results[] = {test::Pass, test::PartiallySuccessful, test::Fail, test::NotApplicable};
  for (int nr = 1; nr <= 8; ++nr) {
    test::CaseExecutionProtocol p;
    p.TestVersion = TestVersionID(login.ID(), 1);
    p.ProtocolNr = nr;
    p.SUTVersion = fmt::format("{}.0", nr);
    p.SUTVariant = "Linux";
    p.ExecutionDate = platform::timeutil::Time::NowRoundedToSecond();
    p.UserName = "Alice Tester";
    p.Result = results[(nr - 1) % 4];
    p.StepProtocols = {{tenths(4), "It shows", p.Result, "", true},
                       {tenths(10), "It shows", p.Result, "", true},
                       {tenths(30), "They show", p.Result, "", true}};
    protocols.AddCaseProtocol(p, login.TestCaseVersions[0]);
  }
}

fs::path shotsFor(const std::string& name) {
  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / name;
  fs::create_directories(shots);
  return shots;
}

TEST(Browser, EveryPageReadsOnADesktopAndAPhone) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  addTeamShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const ScriptRun run = RunScript("readable.mjs", {site.URL(), shotsFor("readable").string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("every page read at both widths"), std::string::npos) << run.out;
}

TEST(Browser, ARunOutlivesItsSessionAndIsKeptForItsTesterAlone) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  addTeamShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const ScriptRun run = RunScript("session.mjs", {site.URL(), shotsFor("session").string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("kept the runs through the session's end"), std::string::npos) << run.out;

  // The sequence run aborted in its second case left its first case stored;
  // the case run saved after signing in again is bob's, with what he entered
  // before the session ended.
  const store::ProtocolsSQL protocols(store::engine());
  const auto checkout = protocols.GetCaseExecutionProtocols(TestID(kShop, "Checkout with credit card", true));
  ASSERT_EQ(checkout.size(), 1u);
  EXPECT_EQ(checkout[0].UserName, "Bob Builder");
  EXPECT_TRUE(protocols.GetSequenceExecutionProtocols(TestID(kShop, "Buying", false)).empty());
  const auto logout = protocols.GetCaseExecutionProtocols(TestID(kShop, "Logout", true));
  ASSERT_EQ(logout.size(), 1u);
  EXPECT_EQ(logout[0].UserName, "Bob Builder");
  EXPECT_EQ(logout[0].Result, test::Fail);
  ASSERT_EQ(logout[0].StepProtocols.size(), 1u);
  EXPECT_EQ(logout[0].StepProtocols[0].ObservedBehavior, "Typed before the restart");
}

TEST(Browser, TypedContentAsksBeforeItIsLeftAndSignOutLandsOnAVisitorsPage) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  addTeamShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const ScriptRun run = RunScript("leaving.mjs", {site.URL(), shotsFor("leaving").string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("asked before leaving typed content"), std::string::npos) << run.out;

  // What was left without saving did not reach the store; what was saved did.
  const auto login = store::CasesSQL(store::engine()).Get(TestID(kShop, "Login", true));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->TestCaseVersions.size(), 2u);
  EXPECT_EQ(login->TestCaseVersions.front().Description, "Saved after staying");
  EXPECT_FALSE(store::CasesSQL(store::engine()).Get(TestID(kShop, "Left behind", true)));
}

}  // namespace
}  // namespace vrn::tests::browser
