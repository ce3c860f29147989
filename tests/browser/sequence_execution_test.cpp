// A whole test sequence run in headless Chromium (sequence_execution.mjs),
// and the stored sequence protocol with its case protocols read back through
// the stores afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "browser_site.h"
#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/test/protocol.h"
#include "store/database.h"
#include "store/protocols.h"
#include "store/tasks.h"

namespace vrn::tests::browser {
namespace {

namespace fs = std::filesystem;
namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::ProtocolID;
using domain::id::TestID;
using domain::id::TestVersionID;

// Lets bob run the sequence Checkout in the browser and follows the result through the stores. The
// sequence protocol holds only the ids of its case protocols, so these are loaded one by one to
// check results, comments, times and the attached picture. Login passes and Logout fails, which
// makes the whole sequence a Fail. Last come bob's tasks, where finishing the sequence may close
// only the task that refers to it.
TEST(Browser, RunASequenceCaseByCaseToTheStoredProtocol) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "sequence-execution";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("sequence_execution.mjs", {site.URL(), "bob", "battery staple", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("ran the sequence and saved it"), std::string::npos) << run.out;

  const ProjectID shop(ActorID("alice"), "Shop");
  const store::ProtocolsSQL protocols(store::engine());
  const auto runs = protocols.GetSequenceExecutionProtocols(TestID(shop, "Checkout", false));
  // Fatal because runs[0] is bound to a reference next. A sequence saved twice fails here too.
  ASSERT_EQ(runs.size(), 1u);
  const test::SequenceExecutionProtocol& seq = runs[0];
  EXPECT_EQ(seq.TestVersion, TestVersionID(TestID(shop, "Checkout", false), 2));
  EXPECT_EQ(seq.ProtocolNr, 1);
  EXPECT_EQ(seq.Result, test::Fail);
  EXPECT_EQ(seq.UserName, "Bob Builder");
  EXPECT_EQ(seq.SUTVersion, "1.0");
  EXPECT_EQ(seq.SUTVariant, "Windows");
  EXPECT_FALSE(seq.IsAnonymous);
  // An id joins the test, its version and the protocol number: here protocol 1 of Login's version
  // 3, and below protocol 1 of Logout's version 1.
  const ProtocolID login(TestVersionID(TestID(shop, "Login", true), 3), 1);
  const ProtocolID logout(TestVersionID(TestID(shop, "Logout", true), 1), 1);
  // Comparing vectors checks the order as well: Login must come before Logout.
  EXPECT_EQ(seq.CaseExecutionProtocols, (std::vector<ProtocolID>{login, logout}));
  // The three seconds (scaled) on the sequence's start page are the
  // sequence's own, not its first case's.
  const auto second = domain::duration::Second.Nanoseconds();
  // Rounded down to whole seconds: a time scale of 1 gives 3 seconds, 0.5 gives floor(1.5) = 1.
  // The scale must be at least one third, or the bound becomes 0 and the check that Login took
  // less than this could not hold.
  const auto own = static_cast<std::int64_t>(std::floor(3 * run.timeScale)) * second;
  EXPECT_GE(seq.OtherNeededTime.Nanoseconds(), own);

  const test::CaseExecutionProtocol first = protocols.GetCaseExecutionProtocol(login);
  EXPECT_EQ(first.Result, test::Pass);
  EXPECT_EQ(first.Comment, "Signs in");
  EXPECT_EQ(first.SUTVariant, "Windows");
  // The other half of the timing check: had the wait on the start page been counted for Login, its
  // time would reach this bound.
  EXPECT_LT(first.GetNeededTime().Nanoseconds(), own);
  const test::CaseExecutionProtocol last = protocols.GetCaseExecutionProtocol(logout);
  EXPECT_EQ(last.Result, test::Fail);
  EXPECT_EQ(last.Comment, "Cannot sign out");
  ASSERT_EQ(last.StepProtocols.size(), 2u);
  EXPECT_EQ(last.StepProtocols[0].Result, test::Fail);
  EXPECT_EQ(last.StepProtocols[0].ObservedBehavior,
            "The sign-out link is missing.\n![menu.png](/data/projects/alice/Shop/uploads/1_menu.png)");
  // The Markdown link above starts at the server's root; the same path below the base path must be
  // a real file.
  EXPECT_TRUE(fs::exists(site.Base() / "data/projects/alice/Shop/uploads/1_menu.png"));

  // The sequence's task is done; the case's own stays open.
  for (const auto& item : store::TaskSQL(store::engine()).Get("bob").Tasks) {
    SCOPED_TRACE(item.Reference.ID);
    // One comparison checks both ways: the task for Checkout must be done, and a task with another
    // id must still be open.
    EXPECT_EQ(item.Done, item.Reference.ID == "Checkout");
  }
}

}  // namespace
}  // namespace vrn::tests::browser
