// The Back button after sign-out in headless Chromium (back.mjs): the
// private settings page is loaded anew for the visitor, not shown from the
// browser's cache with its token.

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

TEST(Browser, BackAfterSignOutShowsNoPrivatePage) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddUser("alice", "Alice Tester", "correct horse");
  auto vault = domain::project::NewProject("Vault", ActorID("alice"), "Secrets", domain::visibility::Private);
  vault.Token = "ci-token-of-the-vault-0123456789";
  vault.AddMember(ActorID("alice"), domain::project::RoleName("Owner"));
  vrn::store::ProjectsSQL(vrn::store::engine()).Add(vault);
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "back";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("back.mjs", {site.URL(), vault.Token, shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("back after sign-out showed no private page"), std::string::npos) << run.out;
}

}  // namespace
