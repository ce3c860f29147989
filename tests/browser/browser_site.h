// What every browser test needs: its own site (a base path, a database and
// the server on a loopback port), users and the small shop project, and the
// node scripts that drive Chromium.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "domain/test/test.h"
#include "platform/testutil/testutil.h"

namespace vrn::tests::browser {

// How many times longer than on a quiet machine the server and the browser
// may take: the test build's factor (VRN_TIME_SCALE in the environment; a
// build with the sanitizers runs slower) times the load on the cores this
// process may use, the latter between 1 and 4. The scripts get it in
// VRN_TIME_SCALE and scale their waits by it (chromium.mjs).
double TimeScale();

// The program's path by the PATH variable; none when it is not there.
std::optional<std::filesystem::path> OnPath(const std::string& program);

// A user with the password; the e-mail address is "<name>@example.org".
void AddUser(const std::string& name, const std::string& displayName, const std::string& password);

// The test's own site: a base path with the repository's files and the
// browser test's page, a database, and the server on a free loopback port.
class Site {
 public:
  enum Kind {
    Prepared,  // the browser test's server over a database made at once, for the test to fill before Start
    Fresh,     // vrn itself, which makes its data directory as on a new machine
  };
  explicit Site(Kind kind = Prepared);

  // Starts the server; false (with the reason in Log) when it does not listen.
  bool Start();

  std::string URL() const;
  const std::filesystem::path& Base() const { return base_; }
  std::string Log() const { return server_ ? server_->Stderr() : ""; }

 private:
  platform::testutil::TempDir tmp_;
  Kind kind_;
  std::filesystem::path base_;
  int port_ = 0;
  std::optional<platform::testutil::Process> server_;
};

// The script's exit status, what it printed, and the time scale it ran with.
struct ScriptRun {
  int status = -1;
  std::string out;
  double timeScale = 1;
};

// Why the browser tests cannot run here (the test is skipped then), or none.
std::optional<std::string> MissingBrowser();

// Runs the node script of this folder with the arguments.
ScriptRun RunScript(const std::string& script, std::vector<std::string> args);

// Version nr of the case, described as such, lasting an hour.
domain::test::CaseVersion CaseVersion(const domain::test::Case& c, int nr);

// alice owns the public project Shop, where bob is a tester assigned to
// Login (three versions); Checkout runs Login and Logout (two versions).
void AddShop();

// alice owns the public project Shop (1.0 with Linux and Windows) with the
// cases Login (both variants) and Logout (Linux only); Login passed on Linux
// (protocol 1) and failed on Windows (protocol 2, 2 min 30 s). Her project
// Vault is private.
void AddShopWithRuns();

}  // namespace vrn::tests::browser
