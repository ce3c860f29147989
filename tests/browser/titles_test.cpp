// The browser tab's title through the project's tabs, the browser's history,
// a run and a print view (titles.mjs), in headless Chromium.

#include <gtest/gtest.h>

#include <string>

#include "browser_site.h"

namespace vrn::tests::browser {
namespace {

TEST(Browser, TheTitleNamesThePageShown) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const ScriptRun run = RunScript("titles.mjs", {site.URL(), "alice", "correct horse"});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("named every page in the title"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vrn::tests::browser
