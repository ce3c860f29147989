// The settings pages, a label rename and the member list's dialogs in
// headless Chromium (settings.mjs), and what they left in the store.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser_site.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/visibility/visibility.h"
#include "store/database.h"
#include "store/projects.h"

namespace {

using namespace vrn::tests::browser;
namespace fs = std::filesystem;
namespace domain = vrn::domain;
using domain::id::ActorID;
using domain::id::ProjectID;

// Prepares three projects in the store before the server starts, lets settings.mjs change them
// through the pages, and reads them back through the same ProjectsSQL object. Shop takes the edits
// of settings, roles, labels and members, Attic is there to be deleted, and Cellar shows role
// changes in a project with restricted members. Names and roles set up here are used again in the
// checks at the end, so change both together.
TEST(Browser, SettingsRolesLabelsAndMembers) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  AddUser("carol", "Carol Checker", "tick tock");
  const vrn::store::ProjectsSQL projects(vrn::store::engine());
  auto attic = domain::project::NewProject("Attic", ActorID("alice"), "Old things", domain::visibility::Public);
  attic.AddMember(ActorID("alice"), domain::project::RoleName("Owner"));
  projects.Add(attic);
  // dora keeps the roles of Cellar and may do nothing else there; carol
  // tests there, and no one holds the role Looker, which may only look.
  AddUser("dora", "Dora Doorkeeper", "open sesame");
  auto cellar = domain::project::NewProject("Cellar", ActorID("alice"), "", domain::visibility::Public);
  domain::project::Permissions keeper;
  // Only these two flags are set; the others keep the value a new Permissions has.
  keeper.DisplayProject = keeper.EditPermissions = true;
  // The role's name is both the key of the map and a field of the value, so the two must agree.
  // Owner, Tester and Manager are not added here: the test relies on NewProject to bring them.
  cellar.EditRoles()[domain::project::RoleName("Keeper")] = {domain::project::RoleName("Keeper"), keeper};
  domain::project::Permissions looker;
  looker.DisplayProject = true;
  cellar.EditRoles()[domain::project::RoleName("Looker")] = {domain::project::RoleName("Looker"), looker};
  cellar.AddMember(ActorID("alice"), domain::project::RoleName("Owner"));
  cellar.AddMember(ActorID("dora"), domain::project::RoleName("Keeper"));
  cellar.AddMember(ActorID("carol"), domain::project::RoleName("Tester"));
  projects.Add(cellar);
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "settings";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("settings.mjs", {site.URL(), shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("changed settings, roles, labels and members and deleted a project"), std::string::npos)
      << run.out;

  const auto shop = projects.Get(ProjectID(ActorID("alice"), "Shop"));
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->Description, "The web shop, renewed");
  EXPECT_EQ(shop->Visibility, domain::visibility::Internal);
  // at() throws if the role is missing, so this also requires that Tester still exists and has
  // only lost the right to execute.
  EXPECT_FALSE(shop->Roles().at(domain::project::RoleName("Tester")).Permissions.Execute);
  EXPECT_FALSE(shop->Roles().contains(domain::project::RoleName("Reviewer")));
  // Exactly one label: a rename that stored the new name but kept the old label would give two.
  // The check is fatal because the first label is read next.
  ASSERT_EQ(shop->Labels().size(), 1u);
  EXPECT_EQ(shop->Labels()[0].Name, "nightly");
  EXPECT_FALSE(shop->UserMembers().contains(ActorID("carol")));
  EXPECT_TRUE(fs::is_regular_file(site.Base() / "data/projects/alice/Shop/projectimage/image.png"));
  // Get returns an empty result for a project that is gone, which is how the deletion shows.
  EXPECT_FALSE(projects.Get(ProjectID(ActorID("alice"), "Attic")));
  const auto kept = projects.Get(ProjectID(ActorID("alice"), "Cellar"));
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->Roles().at(domain::project::RoleName("Manager")).Permissions.Execute);
  // carol was added as Tester, so finding her as Looker, a role nobody held at the start, proves
  // that the change of role was stored.
  EXPECT_EQ(kept->UserMembers().at(ActorID("carol")).Role, domain::project::RoleName("Looker"));
  // Cellar was created with an empty description, which must still be empty after its roles were
  // changed.
  EXPECT_EQ(kept->Description, "");
}

}  // namespace
