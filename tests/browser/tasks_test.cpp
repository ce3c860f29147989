// Comments, testers, duplicates, deletes and the task page in headless
// Chromium (tasks.mjs): a comment written and edited on a case, two testers
// assigned, a case duplicated up to its second version (and a taken name
// refused), a sequence deleted, and one of the new testers doing the task
// the navbar counts for her; what the pages did is read back from the stores.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "browser_site.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/sequences.h"
#include "store/tasks.h"

namespace {

using namespace vrn::tests::browser;
namespace fs = std::filesystem;
namespace domain = vrn::domain;
namespace store = vrn::store;

// The shop of AddShop with carol as a third tester.
void addShopWithCarol() {
  AddShop();
  AddUser("carol", "Carol Checker", "tick tock");
  const store::ProjectsSQL projects(store::engine());
  auto shop = *projects.Get(domain::id::ProjectID(domain::id::ActorID("alice"), "Shop"));
  shop.AddMember(domain::id::ActorID("carol"), domain::project::RoleName("Tester"));
  projects.Add(shop);
}

TEST(Browser, CommentsTestersDuplicatesDeletesAndTasks) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  addShopWithCarol();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "tasks";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("tasks.mjs", {site.URL(), shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("wrote comments, assigned, duplicated, deleted and did a task"), std::string::npos) << run.out;

  const domain::id::ProjectID shop(domain::id::ActorID("alice"), "Shop");
  const auto copy = store::CasesSQL(store::engine()).Get(domain::id::TestID(shop, "Login again", true));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->TestCaseVersions.size(), 2u);
  EXPECT_FALSE(store::SequencesSQL(store::engine()).Get(domain::id::TestID(shop, "Checkout", false)));
  std::map<std::string, bool> carols;
  for (const auto& item : store::TaskSQL(store::engine()).Get("carol").Tasks) carols[item.Reference.ID] = item.Done;
  EXPECT_EQ(carols, (std::map<std::string, bool>{{"Logout", true}}));
  std::map<std::string, bool> bobs;
  for (const auto& item : store::TaskSQL(store::engine()).Get("bob").Tasks) bobs[item.Reference.ID] = item.Done;
  EXPECT_EQ(bobs, (std::map<std::string, bool>{{"Login", false}, {"Logout", false}}));
}

}  // namespace
