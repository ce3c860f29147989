// Projects created, downloaded and imported in headless Chromium
// (projects.mjs), read back through the stores afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser_site.h"
#include "domain/id/id.h"
#include "domain/visibility/visibility.h"
#include "platform/testutil/testutil.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/sequences.h"

namespace vrn::tests::browser {
namespace {

namespace fs = std::filesystem;
using domain::id::ActorID;
using domain::id::ProjectID;

// Drives the project pages through projects.mjs as alice, then compares the database and the data
// directory with what the script should have left. The new project "Garden shop" is checked field
// by field, and the import "Shop copy" is checked against the "Shop" that AddShop stored before
// the server started. The literals expected here must stay in step with what the script enters.
TEST(Browser, ProjectsAreCreatedDownloadedAndImported) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "projects";
  fs::create_directories(shots);
  const fs::path image = platform::testutil::SourceDir() / "static/img/favicons/favicon-32x32.png";
  const ScriptRun run =
      RunScript("projects.mjs", {site.URL(), "alice", "correct horse", shots.string(), image.string()});
  // Not fatal, so the checks of the stores still run and show how far a failing script got.
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("created, downloaded and imported projects"), std::string::npos) << run.out;

  const store::ProjectsSQL projects(store::engine());
  // The image path is below the base path, the server's working directory.
  const fs::path before = fs::current_path();
  fs::current_path(site.Base());
  const auto garden = projects.Get(ProjectID(ActorID("alice"), "Garden shop"));
  // The working directory belongs to the whole process. It is put back before the ASSERT, which
  // leaves the function on failure and would otherwise leave later tests in the site's directory.
  fs::current_path(before);
  ASSERT_TRUE(garden);
  EXPECT_EQ(garden->Description, "Plants & pots");
  EXPECT_EQ(garden->Visibility, domain::visibility::Internal);
  EXPECT_EQ(garden->Image, "data/projects/alice/Garden shop/projectimage/image.png");
  // The stored path is relative to the base path, so it is joined to it here. The bytes must equal
  // those of the icon handed to the script.
  EXPECT_EQ(platform::testutil::ReadFile(site.Base() / garden->Image), platform::testutil::ReadFile(image));

  const ProjectID copy(ActorID("alice"), "Shop copy");
  const auto imported = projects.Get(copy);
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->Versions(), projects.Get(ProjectID(ActorID("alice"), "Shop"))->Versions());
  std::vector<std::string> cases;
  for (const auto& c : store::CasesSQL(store::engine()).List(copy)) cases.push_back(c.Name);
  EXPECT_EQ(cases, (std::vector<std::string>{"Login", "Logout"}));
  // The last argument of TestID tells a case (true) from a sequence (false).
  const auto checkout = store::SequencesSQL(store::engine()).Get(domain::id::TestID(copy, "Checkout", false));
  ASSERT_TRUE(checkout);
  EXPECT_EQ(checkout->SequenceVersions.at(0).Cases.size(), 2u);
}

}  // namespace
}  // namespace vrn::tests::browser
