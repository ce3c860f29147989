// Headless Chromium on the site pages outside any project (accounts.mjs):
// registration, sign-in with the new account, the profile settings with a
// refusal, a new group, the global message of the system settings and the
// registrations one address may make in an hour, read back through the
// stores afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser_site.h"
#include "domain/id/id.h"
#include "domain/system/system.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "store/database.h"
#include "store/groups.h"
#include "store/system_settings.h"
#include "store/users.h"

namespace {

using namespace vrn::tests::browser;
namespace fs = std::filesystem;
namespace domain = vrn::domain;
namespace store = vrn::store;
using domain::id::ActorID;

// The stores are filled before the server starts, the script then works through the pages alone,
// and the same stores are read again to see what the pages really saved.
TEST(Browser, RegisterEditTheProfileCreateAGroupAndSetTheGlobalMessage) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddUser("alice", "Alice Tester", "correct horse");
  AddUser("root", "Root Admin", "root password");
  store::UsersSQL users(store::engine());
  domain::user::PasswordUser root;
  // AddUser cannot make an administrator, so the stored user is read back, flagged and added
  // again. The cast assigns the User part alone; whatever PasswordUser adds to it stays as
  // constructed.
  static_cast<domain::user::User&>(root) = *users.Get(ActorID("root"));
  root.IsAdmin = true;
  users.Add(root);
  domain::system::SystemSettings open;
  open.IsRegistrationAllowed = true;
  store::SystemSettingsSQL(store::engine()).InsertSystemSettings(open);
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "accounts";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("accounts.mjs", {site.URL(), shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  // Checked besides the status, so a script that ends with 0 without reporting its work fails the
  // test as well.
  EXPECT_NE(run.out.find("registered, edited the profile, created a group and set the global message"),
            std::string::npos)
      << run.out;

  const auto dana = users.Get(ActorID("dana"));
  // An assertion, not an expectation: the lines below dereference the result.
  ASSERT_TRUE(dana);
  EXPECT_EQ(dana->DisplayName, "Dana Doe");
  EXPECT_EQ(dana->Email, "dana@new.example.org");
  // The biography is stored as typed, with its Markdown marks and not as HTML; the same holds for
  // the global message below.
  EXPECT_EQ(dana->Biography, "Testing **web shops** since 2010");
  EXPECT_FALSE(dana->IsAdmin);
  EXPECT_TRUE(users.Validate("dana", "dana password"));
  const auto group = store::GroupSQL(store::engine()).Get(ActorID("Shop testers"));
  ASSERT_TRUE(group);
  EXPECT_EQ(group->Visibility, domain::visibility::Internal);
  const auto settings = store::SystemSettingsSQL(store::engine()).GetSystemSettings();
  EXPECT_EQ(settings.GlobalMessage, "Maintenance **tonight** from 22:00");
  EXPECT_EQ(settings.GlobalMessageType, "warning");
  EXPECT_TRUE(settings.IsDisplayGlobalMessage);
  EXPECT_TRUE(settings.IsGlobalMessageExpirationDate);
  // Set before the start: saving the global message must not have switched registration off.
  EXPECT_TRUE(settings.IsRegistrationAllowed);
  // The limit falls between these two: visitor4 was still registered, while the refused visitor5
  // left no user behind.
  EXPECT_TRUE(users.Get(ActorID("visitor4")));
  EXPECT_FALSE(users.Get(ActorID("visitor5")));
}

}  // namespace
