/*
 * Gives each browser test a server process over a temporary base path, test data written straight
 * through the stores, and a way to run a node script against the pages. A Prepared Site creates
 * the database in its constructor, so it has to exist before the Add functions, which write
 * through store::engine(). The data goes in first, then Start launches the server, and RunScript
 * is given its URL. The waits for the server and the scripts are stretched by TimeScale.
 */
#include "browser_site.h"

#include <sched.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <tuple>
#include <utility>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/task/task.h"
#include "domain/test/protocol.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/timeutil/time.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/sequences.h"
#include "store/tasks.h"
#include "store/users.h"

namespace vrn::tests::browser {

namespace fs = std::filesystem;
namespace testutil = platform::testutil;
namespace test = domain::test;

namespace {
constexpr char kChromium[] = "/usr/bin/chromium";

// The time that d on a quiet machine stands for here.
std::chrono::milliseconds scaled(std::chrono::milliseconds d) {
  // The factor can be a fraction, so the product is taken as a double and cut to whole
  // milliseconds: 10 s at 1.5 gives 15000 ms.
  return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(d.count()) * TimeScale()));
}
}  // namespace

double TimeScale() {
  const char* set = std::getenv("VRN_TIME_SCALE");
  // The variable can only lengthen the waits: a text that is no number reads as 0 and, like a
  // value below 1, counts as 1.
  const double build = set ? std::max(1.0, std::atof(set)) : 1.0;
  double load = 0;
  cpu_set_t cpus;
  // The affinity mask counts the cores this process may run on, which can be fewer than the
  // machine has. If it cannot be read, one core is assumed.
  const int cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  if (::getloadavg(&load, 1) != 1) load = 0;
  // A load of 6 on 4 cores gives 1.5, and with a build factor of 2 the result is 3. The load's
  // share stops at 4, so that a wait for something that never comes still ends. An unknown load
  // counts as 0 and is raised to 1.
  return build * std::clamp(load / std::max(1, cores), 1.0, 4.0);
}

std::optional<fs::path> OnPath(const std::string& program) {
  // getenv gives null when PATH is unset, and a string must not be built from null.
  std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path p = fs::path(dir) / program;
    // An empty entry, as in "/bin::/usr/bin", is skipped and not taken as the current directory.
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

void AddUser(const std::string& name, const std::string& displayName, const std::string& password) {
  domain::user::PasswordUser u;
  static_cast<domain::user::User&>(u) = domain::user::New(displayName, name, name + "@example.org", false);
  u.Password = password;
  store::UsersSQL(store::engine()).Add(u);
}

// base_ is built from tmp_, which works because tmp_ is declared first in the class. canonical
// needs an existing path, so it resolves the temporary directory and "base" is appended
// afterwards.
Site::Site(Kind kind) : kind_(kind), base_(fs::canonical(tmp_.Path()) / "base") {
  testutil::CopyBasePath(base_);
  fs::create_directories(base_ / "templates" / "browser-test");
  fs::copy_file(fs::path(VRN_BROWSER_DIR) / "page.tmpl", base_ / "templates" / "browser-test" / "page.tmpl");
  if (kind_ == Prepared) store::InitializeDatabase(base_ / "data", base_);
}

bool Site::Start() {
  port_ = testutil::FreePort();
  // The process stays in server_ even when the start fails, so Log can still show what it wrote to
  // stderr.
  server_.emplace(kind_ == Fresh ? VRN_BINARY : VRN_BROWSER_SERVER,
                  std::vector<std::string>{"--config-path=" + tmp_.Write("empty.ini", "").string(),
                                           "--basepath=" + base_.string(), "--data-dir=" + (base_ / "data").string(),
                                           "--host=127.0.0.1", fmt::format("--port={}", port_)},
                  base_);
  // The second wait begins only after the first succeeded, and each has its own limit, so a slow
  // start may take up to 20 s before scaling.
  return server_->WaitForStderr("Listening on ", scaled(std::chrono::seconds(10))) &&
         testutil::WaitForPort(port_, scaled(std::chrono::seconds(10)));
}

std::string Site::URL() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::optional<std::string> MissingBrowser() {
  if (!fs::exists(kChromium) || !OnPath("node")) return "chromium or node is not installed: scripts/install.sh installs both";
  if (!fs::exists(testutil::SourceDir() / "node_modules" / "playwright-core")) {
    return "node_modules holds no playwright-core: run npm ci (scripts/install.sh does)";
  }
  return std::nullopt;
}

// Call MissingBrowser first: the path of node is dereferenced here without a check.
ScriptRun RunScript(const std::string& script, std::vector<std::string> args) {
  args.insert(args.begin(), (fs::path(VRN_BROWSER_DIR) / script).string());
  // Load can change between two calls of TimeScale, so it is read once for the script. The
  // returned timeScale is parsed from this same text and equals what the script was given,
  // rounding included.
  const std::string scale = fmt::format("{:.2f}", TimeScale());
  testutil::Process browser(OnPath("node")->string(), args, testutil::SourceDir(), {{"VRN_TIME_SCALE", scale}});
  // A safety net only: the scripts' own steps time out after 20 s each (scaled).
  const int status = browser.Wait(scaled(std::chrono::minutes(3))).value_or(-1);
  return ScriptRun{status, browser.Stdout() + browser.Stderr(), std::stod(scale)};
}

// The case needs its name and project before this call, because the description and c.ID() are
// taken from it. For Login and 2 the message is "Change 2" and the description "Login as of
// version 2.".
test::CaseVersion CaseVersion(const test::Case& c, int nr) {
  test::CaseVersion v = test::NewTestCaseVersion(
      nr, nr % 2 == 0, fmt::format("Change {}", nr), fmt::format("{} as of version {}.", c.Name, nr), {},
      {{"1.0", domain::project::Version{"1.0", {{"Linux"}, {"Windows"}}}}}, domain::duration::Hour, c.ID());
  v.Steps = {{"Open the shop", "The start page shows", 1}, {"Sign in", "The account page shows", 2}};
  return v;
}

void AddShop() {
  using domain::id::ActorID;
  namespace project = domain::project;
  namespace task = domain::task;
  AddUser("alice", "Alice Tester", "correct horse");
  AddUser("bob", "Bob Builder", "battery staple");
  auto shop = project::NewProject("Shop", ActorID("alice"), "The web shop", domain::visibility::Public);
  shop.EditVersions() = {{"1.0", project::Version{"1.0", {{"Linux"}, {"Windows"}}}}};
  shop.EditLabels() = {{"smoke", "Runs on every build", "ff0000"}};
  shop.AddMember(ActorID("alice"), project::RoleName("Owner"));
  shop.AddMember(ActorID("bob"), project::RoleName("Tester"));
  store::ProjectsSQL(store::engine()).Add(shop);

  std::vector<test::Case> cases;
  for (const auto& [name, versions] : {std::pair{"Login", 3}, std::pair{"Logout", 1}}) {
    test::Case c;
    c.Name = name;
    c.Project = shop.ID();
    c.Labels = shop.Labels();
    // Versions are stored newest first, so Login gets 3, 2, 1 and index 0 is the latest.
    for (int nr = versions; nr >= 1; --nr) c.TestCaseVersions.push_back(CaseVersion(c, nr));
    store::CasesSQL(store::engine()).Add(c);
    cases.push_back(c);
  }
  test::Sequence checkout = test::NewTestSequence("Checkout", "Buying one item.", {}, {}, {cases[0]}, shop.ID());
  // Version 1 holds only cases[0], which is Login. Version 2 with both cases is inserted at the
  // front to keep the newest first.
  checkout.SequenceVersions.insert(checkout.SequenceVersions.begin(),
                                   test::NewTestSequenceVersion(2, false, "Sign out at the end", "Buying and leaving.",
                                                                {}, cases, checkout.ID()));
  store::SequencesSQL(store::engine()).Add(checkout);

  store::TaskSQL tasks(store::engine());
  task::List list = tasks.Get("bob");
  // Items refer to tests by name, so "Login" and "Checkout" must match the names stored above.
  list.AddItem(ActorID("alice"), shop.ID(), task::Assignment, task::Case, "Login", {});
  list.AddItem(ActorID("alice"), shop.ID(), task::Assignment, task::Sequence, "Checkout", {});
  tasks.Add(list);
}

// An alternative to AddShop, not an addition: both create alice and her project Shop.
void AddShopWithRuns() {
  using domain::id::ActorID;
  namespace project = domain::project;
  AddUser("alice", "Alice Tester", "correct horse");
  auto shop = project::NewProject("Shop", ActorID("alice"), "The web shop", domain::visibility::Public);
  shop.EditVersions() = {{"1.0", project::Version{"1.0", {{"Linux"}, {"Windows"}}}}};
  shop.AddMember(ActorID("alice"), project::RoleName("Owner"));
  store::ProjectsSQL(store::engine()).Add(shop);
  auto vault = project::NewProject("Vault", ActorID("alice"), "", domain::visibility::Private);
  vault.AddMember(ActorID("alice"), project::RoleName("Owner"));
  store::ProjectsSQL(store::engine()).Add(vault);

  for (const auto& [name, variants] : {std::pair<std::string, std::vector<project::Variant>>{"Login", {{"Linux"}, {"Windows"}}},
                                       std::pair<std::string, std::vector<project::Variant>>{"Logout", {{"Linux"}}}}) {
    test::Case c;
    c.Name = name;
    c.Project = shop.ID();
    c.TestCaseVersions.push_back(CaseVersion(c, 1));
    // CaseVersion always enters Linux and Windows, so the variants are overwritten here; otherwise
    // Logout would apply to Windows too.
    c.TestCaseVersions[0].Versions = {{"1.0", project::Version{"1.0", variants}}};
    store::CasesSQL(store::engine()).Add(c);
  }
  const store::ProtocolsSQL protocols(store::engine());
  for (const auto& [nr, variant, result] : {std::tuple{1, "Linux", test::Pass}, std::tuple{2, "Windows", test::Fail}}) {
    test::CaseExecutionProtocol p;
    // The last argument marks the ID as that of a case; sequences use false. Version 1 is the only
    // one Login has here.
    p.TestVersion = domain::id::TestVersionID(domain::id::TestID(shop.ID(), "Login", true), 1);
    p.ProtocolNr = nr;
    p.SUTVersion = "1.0";
    p.SUTVariant = variant;
    p.ExecutionDate = platform::timeutil::Time::NowRoundedToSecond();
    p.UserName = "Alice Tester";
    p.Result = result;
    // Both steps take the result of the whole run, so in protocol 2 each of them is a Fail.
    p.StepProtocols = {{domain::duration::NewDuration(0, 2, 0), "The start page shows", result, "", true},
                       {domain::duration::NewDuration(0, 0, 30), "The account page shows", result, "", true}};
    protocols.AddCaseProtocol(p, {});
  }
}

}  // namespace vrn::tests::browser
