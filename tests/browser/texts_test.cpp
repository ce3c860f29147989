// Written texts in headless Chromium (texts.mjs): a comment and a biography
// preview show the Markdown rendered and the punctuation as typed, and texts
// beyond the cap are refused in the server's dialog; what the store holds
// afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser_site.h"
#include "domain/id/id.h"
#include "store/cases.h"
#include "store/comments.h"
#include "store/database.h"
#include "store/projects.h"

namespace {

using namespace vrn::tests::browser;
namespace fs = std::filesystem;
namespace domain = vrn::domain;
namespace store = vrn::store;

TEST(Browser, TextsShowAsTypedAndLongOnesAreRefused) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "texts";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("texts.mjs", {site.URL(), shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("showed the texts as typed and refused those beyond the cap"), std::string::npos) << run.out;

  const domain::id::ProjectID shop(domain::id::ActorID("alice"), "Shop");
  const auto project = store::ProjectsSQL(store::engine()).Get(shop);
  const auto login = store::CasesSQL(store::engine()).Get(domain::id::TestID(shop, "Login", true));
  ASSERT_TRUE(project && login);
  const auto comments = store::CommentsSQL(store::engine()).GetCommentsForTest(*login, *project, nullptr);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].Text, "Run `make --force` & check that a < b... \"always\"");
}

}  // namespace
