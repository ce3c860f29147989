// Headless Chromium on the site's pages, served by the browser test's own
// server (server/main.cpp), which runs vrn's start-up and route table:
//   - the sign-in dialog of a page in the site frame (signin.mjs): a wrong
//     password shows the server's reason in the dialog, the right one puts
//     the user's name into the navbar, and signing out takes it away;
//   - a test case's and a test sequence's pages inside the project's tabs
//     (pages.mjs), which leaves its screenshots in the build folder;
//   - the list pages inside the project's tabs and the explore lists
//     (lists.mjs), with screenshots as well.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/task/task.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/testutil/testutil.h"
#include "platform/timeutil/time.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/sequences.h"
#include "store/tasks.h"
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

// The test's own site: a base path with the repository's files and the
// browser test's page, a database, and the server on a free loopback port.
class Site {
 public:
  Site() : base_(fs::canonical(tmp_.Path()) / "base") {
    testutil::CopyBasePath(base_);
    fs::create_directories(base_ / "templates" / "browser-test");
    fs::copy_file(fs::path(VRN_BROWSER_DIR) / "page.tmpl", base_ / "templates" / "browser-test" / "page.tmpl");
    vrn::store::InitializeDatabase(base_ / "data", base_);
  }

  // Starts the server; false (with the reason in Log) when it does not listen.
  bool Start() {
    port_ = testutil::FreePort();
    server_.emplace(VRN_BROWSER_SERVER,
                    std::vector<std::string>{"--config-path=" + tmp_.Write("empty.ini", "").string(),
                                             "--basepath=" + base_.string(), "--data-dir=" + (base_ / "data").string(),
                                             "--host=127.0.0.1", fmt::format("--port={}", port_)},
                    base_);
    return server_->WaitForStderr("Listening on ") && testutil::WaitForPort(port_);
  }

  std::string URL() const { return fmt::format("http://127.0.0.1:{}", port_); }
  std::string Log() const { return server_ ? server_->Stderr() : ""; }

 private:
  testutil::TempDir tmp_;
  fs::path base_;
  int port_ = 0;
  std::optional<testutil::Process> server_;
};

// The script's exit status and what it printed; the test is skipped when
// the browser or its driver is missing.
struct ScriptRun {
  int status = -1;
  std::string out;
};

std::optional<std::string> missingBrowser() {
  if (!fs::exists(kChromium) || !onPath("node")) return "chromium or node is not installed: scripts/install.sh installs both";
  if (!fs::exists(testutil::SourceDir() / "node_modules" / "playwright-core")) {
    return "node_modules holds no playwright-core: run npm ci (scripts/install.sh does)";
  }
  return std::nullopt;
}

ScriptRun runScript(const std::string& script, std::vector<std::string> args) {
  args.insert(args.begin(), (fs::path(VRN_BROWSER_DIR) / script).string());
  testutil::Process browser(onPath("node")->string(), args, testutil::SourceDir());
  // A safety net only: the scripts' own steps time out after 20 s each.
  const int status = browser.Wait(std::chrono::minutes(3)).value_or(-1);
  return ScriptRun{status, browser.Stdout() + browser.Stderr()};
}

TEST(Browser, SignInThroughTheDialogAndOutAgain) {
  if (const auto why = missingBrowser()) GTEST_SKIP() << *why;
  Site site;
  addUser("alice", "Alice Tester", "correct horse");
  ASSERT_TRUE(site.Start()) << site.Log();

  const ScriptRun run = runScript("signin.mjs", {site.URL() + "/browser-test/page", "alice", "correct horse", "Alice Tester"});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("signed in as Alice Tester and out again"), std::string::npos) << run.out;
}

namespace domain = vrn::domain;
namespace test = vrn::domain::test;

// Version nr of the case, described as such, lasting an hour.
test::CaseVersion caseVersion(const test::Case& c, int nr) {
  test::CaseVersion v = test::NewTestCaseVersion(
      nr, nr % 2 == 0, fmt::format("Change {}", nr), fmt::format("{} as of version {}.", c.Name, nr), {},
      {{"1.0", vrn::domain::project::Version{"1.0", {{"Linux"}, {"Windows"}}}}}, vrn::domain::duration::Hour, c.ID());
  v.Steps = {{"Open the shop", "The start page shows", 1}, {"Sign in", "The account page shows", 2}};
  return v;
}

// alice owns the public project Shop, where bob is a tester assigned to
// Login (three versions); Checkout runs Login and Logout (two versions).
void addShop() {
  using domain::id::ActorID;
  namespace project = domain::project;
  namespace task = domain::task;
  addUser("alice", "Alice Tester", "correct horse");
  addUser("bob", "Bob Builder", "battery staple");
  auto shop = project::NewProject("Shop", ActorID("alice"), "The web shop", domain::visibility::Public);
  shop.Versions = {{"1.0", project::Version{"1.0", {{"Linux"}, {"Windows"}}}}};
  shop.Labels = {{"smoke", "Runs on every build", "ff0000"}};
  shop.AddMember(ActorID("alice"), project::RoleName("Owner"));
  shop.AddMember(ActorID("bob"), project::RoleName("Tester"));
  vrn::store::ProjectsSQL(vrn::store::engine()).Add(shop);

  std::vector<test::Case> cases;
  for (const auto& [name, versions] : {std::pair{"Login", 3}, std::pair{"Logout", 1}}) {
    test::Case c;
    c.Name = name;
    c.Project = shop.ID();
    c.Labels = shop.Labels;
    for (int nr = versions; nr >= 1; --nr) c.TestCaseVersions.push_back(caseVersion(c, nr));
    vrn::store::CasesSQL(vrn::store::engine()).Add(c);
    cases.push_back(c);
  }
  test::Sequence checkout = test::NewTestSequence("Checkout", "Buying one item.", {}, {}, {cases[0]}, shop.ID());
  checkout.SequenceVersions.insert(checkout.SequenceVersions.begin(),
                                   test::NewTestSequenceVersion(2, false, "Sign out at the end", "Buying and leaving.",
                                                                {}, cases, checkout.ID()));
  vrn::store::SequencesSQL(vrn::store::engine()).Add(checkout);

  vrn::store::TaskSQL tasks(vrn::store::engine());
  task::List list = tasks.Get("bob");
  list.AddItem(ActorID("alice"), shop.ID(), task::Assignment, task::Case, "Login", {});
  list.AddItem(ActorID("alice"), shop.ID(), task::Assignment, task::Sequence, "Checkout", {});
  tasks.Add(list);
}

TEST(Browser, CaseAndSequencePagesInTheProjectTabs) {
  if (const auto why = missingBrowser()) GTEST_SKIP() << *why;
  Site site;
  addShop();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "pages";
  fs::create_directories(shots);
  const ScriptRun run = runScript("pages.mjs", {site.URL(), "alice", "correct horse", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("walked the case and sequence pages"), std::string::npos) << run.out;
}

// alice owns the public project Shop (labels gui and urgent; the cases
// Login with both, Logout with urgent and Search with none; two protocols
// of Login's first version, the newer one anonymous) and the private
// project Secret; bob is Shop's tester; carol is no member. alice's and
// bob's profiles are public, carol's hidden.
void addLists() {
  using domain::id::ActorID;
  namespace project = domain::project;
  for (const auto& [name, display, shown] : {std::tuple{"alice", "Alice Tester", true}, std::tuple{"bob", "Bob Builder", true},
                                             std::tuple{"carol", "Carol Hidden", false}}) {
    vrn::domain::user::PasswordUser u;
    static_cast<vrn::domain::user::User&>(u) = vrn::domain::user::New(display, name, std::string(name) + "@example.org", false);
    u.IsShownPublic = shown;
    u.Password = "correct horse";
    vrn::store::UsersSQL(vrn::store::engine()).Add(u);
  }
  auto shop = project::NewProject("Shop", ActorID("alice"), "The web shop", domain::visibility::Public);
  shop.Versions = {{"1.0", project::Version{"1.0", {{"Linux"}, {"Windows"}}}}};
  shop.Labels = {{"gui", "The surface", "007bff"}, {"urgent", "Before the release", "ff0000"}};
  shop.AddMember(ActorID("alice"), project::RoleName("Owner"));
  shop.AddMember(ActorID("bob"), project::RoleName("Tester"));
  vrn::store::ProjectsSQL(vrn::store::engine()).Add(shop);
  auto secret = project::NewProject("Secret", ActorID("alice"), "Not for everyone", domain::visibility::Private);
  secret.AddMember(ActorID("alice"), project::RoleName("Owner"));
  vrn::store::ProjectsSQL(vrn::store::engine()).Add(secret);

  const project::Label gui{"gui", "", ""};
  const project::Label urgent{"urgent", "", ""};
  std::vector<test::Case> cases;
  for (const auto& [name, labels] : {std::pair{"Login", std::vector{gui, urgent}}, std::pair{"Logout", std::vector{urgent}},
                                     std::pair{"Search", std::vector<project::Label>{}}}) {
    test::Case c;
    c.Name = name;
    c.Project = shop.ID();
    c.Labels = labels;
    c.TestCaseVersions.push_back(caseVersion(c, 1));
    vrn::store::CasesSQL(vrn::store::engine()).Add(c);
    cases.push_back(c);
  }
  const vrn::store::ProtocolsSQL protocols(vrn::store::engine());
  for (const int nr : {1, 2}) {
    test::CaseExecutionProtocol p;
    p.TestVersion = cases[0].TestCaseVersions[0].ID();
    p.ProtocolNr = nr;
    p.SUTVersion = "1.0";
    p.SUTVariant = "Linux";
    p.ExecutionDate = vrn::platform::timeutil::Time::FromUnix(1'780'000'000 + nr * 3600);
    p.UserName = "Bob Builder";
    p.IsAnonymous = nr == 2;
    p.Result = nr == 2 ? test::Fail : test::Pass;
    p.StepProtocols.resize(cases[0].TestCaseVersions[0].Steps.size());
    protocols.AddCaseProtocol(p, cases[0].TestCaseVersions[0]);
  }
}

TEST(Browser, ListPagesAndExplore) {
  if (const auto why = missingBrowser()) GTEST_SKIP() << *why;
  Site site;
  addLists();
  ASSERT_TRUE(site.Start()) << site.Log();

  const fs::path shots = fs::path(VRN_BROWSER_SHOTS) / "lists";
  fs::create_directories(shots);
  const ScriptRun run = runScript("lists.mjs", {site.URL(), "alice", "correct horse", shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << "\nserver:\n" << site.Log();
  EXPECT_NE(run.out.find("walked the list pages"), std::string::npos) << run.out;
}

}  // namespace
