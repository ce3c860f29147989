// Headless Chromium uses the sign-in dialog of a page in the site frame: a
// wrong password shows the server's reason in the dialog, the right one
// puts the user's name into the navbar, and signing out takes it away. The
// page is served by the browser test's own server (server/main.cpp), which
// runs vrn's start-up and route table; the browser is driven by signin.mjs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "domain/user/user.h"
#include "platform/testutil/testutil.h"
#include "store/database.h"
#include "store/users.h"

namespace {

namespace fs = std::filesystem;
namespace testutil = vrn::platform::testutil;

constexpr char kChromium[] = "/usr/bin/chromium";

// The program's path by the PATH variable; none when it is not there.
std::optional<fs::path> onPath(const std::string& program) {
  std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path p = fs::path(dir) / program;
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

void addUser(const std::string& name, const std::string& displayName, const std::string& password) {
  vrn::domain::user::PasswordUser u;
  static_cast<vrn::domain::user::User&>(u) = vrn::domain::user::New(displayName, name, name + "@example.org", false);
  u.Password = password;
  vrn::store::UsersSQL(vrn::store::engine()).Add(u);
}

TEST(Browser, SignInThroughTheDialogAndOutAgain) {
  const auto node = onPath("node");
  if (!fs::exists(kChromium) || !node) {
    GTEST_SKIP() << "chromium or node is not installed: scripts/install.sh installs both";
  }
  if (!fs::exists(testutil::SourceDir() / "node_modules" / "playwright-core")) {
    GTEST_SKIP() << "node_modules holds no playwright-core: run npm ci (scripts/install.sh does)";
  }

  testutil::TempDir tmp;
  const fs::path base = fs::canonical(tmp.Path()) / "base";
  testutil::CopyBasePath(base);
  fs::create_directories(base / "templates" / "browser-test");
  fs::copy_file(fs::path(VRN_BROWSER_DIR) / "page.tmpl", base / "templates" / "browser-test" / "page.tmpl");
  vrn::store::InitializeDatabase(base / "data", base);
  addUser("alice", "Alice Tester", "correct horse");

  const int port = testutil::FreePort();
  testutil::Process server(VRN_BROWSER_SERVER,
                           {"--config-path=" + tmp.Write("empty.ini", "").string(), "--basepath=" + base.string(),
                            "--data-dir=" + (base / "data").string(), "--host=127.0.0.1",
                            fmt::format("--port={}", port)},
                           base);
  ASSERT_TRUE(server.WaitForStderr("Listening on ")) << server.Stderr();
  ASSERT_TRUE(testutil::WaitForPort(port)) << server.Stderr();

  testutil::Process browser(node->string(),
                            {(fs::path(VRN_BROWSER_DIR) / "signin.mjs").string(), fmt::format("http://127.0.0.1:{}/browser-test/page", port),
                             "alice", "correct horse", "Alice Tester"},
                            testutil::SourceDir());
  // A safety net only: the script's own steps time out after 20 s each.
  const auto status = browser.Wait(std::chrono::minutes(3));
  EXPECT_EQ(status, 0) << browser.Stdout() << browser.Stderr() << "\nserver:\n" << server.Stderr();
  EXPECT_NE(browser.Stdout().find("signed in as Alice Tester and out again"), std::string::npos) << browser.Stdout();
}

}  // namespace
