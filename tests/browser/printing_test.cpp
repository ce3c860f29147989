// The printouts in headless Chromium (printing.mjs): the PDF of a protocol
// downloaded through its button under its name, a refused one shown as the
// server's dialog, and the print views of the case list and of a test's
// protocols, with and without the print stylesheet.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser_site.h"

namespace {

using namespace vrn::tests::browser;
namespace fs = std::filesystem;

TEST(Browser, ProtocolPdfAndPrintViews) {
  if (const auto why = MissingBrowser()) GTEST_SKIP() << *why;
  Site site;
  AddShopWithRuns();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "printing";
  fs::create_directories(shots);
  const ScriptRun run = RunScript("printing.mjs", {site.URL(), shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("printed the case list and protocols and downloaded the PDF"), std::string::npos) << run.out;
}

}  // namespace
