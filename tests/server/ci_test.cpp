// What a build script sees when it asks the running server with curl
// whether a version passed, and that the sample accounts are no accounts of
// a running server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "domain/group/group.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "platform/testutil/testutil.h"
#include "server.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/dummydata/dummydata.h"
#include "store/groups.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "store/tasks.h"

namespace vrn::server {
namespace {

namespace fs = std::filesystem;
using domain::id::ActorID;
using domain::project::RoleName;

std::optional<std::string> findCurl() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / "curl";
    if (!dir.empty() && fs::exists(candidate)) return candidate.string();
  }
  return std::nullopt;
}

// How curl ended, as a build script reads it: the exit status (22 for an
// answer of 400 or more under --fail), the status code it printed, and the
// body it wrote.
struct CurlRun {
  int exit = -1;
  std::string status;
  std::string body;
};

domain::test::SUTVersions sut(const std::string& name) {
  return {{name, domain::project::Version{name, {domain::project::Variant{"Default"}}}}};
}

// alice's Shop knows the SUT version 1.0 and holds the case Checkout for
// it, with bob as manager and carol as tester; the group qa-team owns Kit,
// where alice is the owner and bob a manager.
class CI : public Server {
 protected:
  CI() {
    const store::ProjectsSQL projects(store::engine());
    shop_ = *projects.Get(domain::id::ProjectID(ActorID("alice"), "Shop"));
    shop_.EditVersions() = sut("1.0");
    shop_.AddMember(ActorID("bob"), RoleName("Manager"));
    shop_.AddMember(ActorID("carol"), RoleName("Tester"));
    projects.Add(shop_);
    auto checkout = domain::test::NewTestCase("Checkout", "", {}, {}, sut("1.0"), {}, shop_.ID());
    store::CasesSQL(store::engine()).Add(checkout);

    store::GroupSQL(store::engine()).Add(domain::group::NewGroup("qa-team", "", domain::visibility::Public, {}));
    kit_ = domain::project::NewProject("Kit", ActorID("qa-team"), "", domain::visibility::Public);
    kit_.AddMember(ActorID("alice"), RoleName("Owner"));
    kit_.AddMember(ActorID("bob"), RoleName("Manager"));
    projects.Add(kit_);
  }

  CurlRun curl(const domain::project::Project& p, const std::string& version, const std::string& token) const {
    static const std::optional<std::string> program = findCurl();
    if (!program) {
      ADD_FAILURE() << "curl is missing: scripts/install.sh installs it";
      return {};
    }
    const fs::path body = Write("curl-body", "");
    platform::testutil::Process run(
        *program, {"--silent", "--fail", "--output", body.string(), "--write-out", "%{http_code}", "--header",
                   "Content-Type: application/json", "--data", R"({"Version":")" + version + R"(","Token":")" + token +
                   R"("})", "http://127.0.0.1:" + std::to_string(Port()) + "/" + p.Owner.Actor() + "/" + p.Name + "/ci"});
    const std::optional<int> exit = run.Wait();
    EXPECT_TRUE(exit) << "curl did not end";
    return {exit.value_or(-1), run.Stdout(), platform::testutil::ReadFile(body)};
  }

  void pass(const std::string& testCase, domain::test::Result result) const {
    domain::test::CaseExecutionProtocol p;
    p.TestVersion = domain::id::TestVersionID(domain::id::TestID(shop_.ID(), testCase, true), 1);
    p.ProtocolNr = ++protocols_;
    p.SUTVersion = "1.0";
    p.SUTVariant = "Default";
    p.Result = result;
    store::ProtocolsSQL(store::engine()).AddCaseProtocol(p, domain::test::CaseVersion{});
  }

  domain::project::Project shop_;
  domain::project::Project kit_;
  mutable int protocols_ = 0;
};

TEST_F(CI, ABuildScriptLearnsWhetherAVersionPassed) {
  struct Step {
    std::string what;
    std::optional<domain::test::Result> run;  // stored before the report
    std::string version;
    bool rightToken;
    int exit;
    std::string status;
  };
  for (const Step& step : std::vector<Step>{
           {"not run yet", std::nullopt, "1.0", true, 22, "404"},
           {"passed", domain::test::Pass, "1.0", true, 0, "200"},
           {"then failed", domain::test::Fail, "1.0", true, 22, "400"},
           {"a wrong token", std::nullopt, "1.0", false, 22, "403"},
           {"a blank version", std::nullopt, " ", true, 22, "400"},
           // Nothing was run for it, so curl fails the build.
           {"a version no case applies to", std::nullopt, "9.9", true, 22, "404"},
       }) {
    SCOPED_TRACE(step.what);
    if (step.run) pass("Checkout", *step.run);
    const CurlRun got = curl(shop_, step.version, step.rightToken ? shop_.Token : std::string(32, 'a'));
    EXPECT_EQ(got.exit, step.exit);
    EXPECT_EQ(got.status, step.status);
    EXPECT_EQ(got.body, "");
  }
  // The first report gave the tester her task.
  const auto carol = store::TaskSQL(store::engine()).Get("carol").Tasks;
  ASSERT_EQ(carol.size(), 1u);
  EXPECT_EQ(carol[0].Reference.ID, "Checkout");
}

TEST_F(CI, AGroupsProjectHandsOutTasksInItsMembersName) {
  const CurlRun got = curl(kit_, "2.0", kit_.Token);
  EXPECT_EQ(got.exit, 22);
  EXPECT_EQ(got.status, "404");
  const auto bob = store::TaskSQL(store::engine()).Get("bob").Tasks;
  ASSERT_EQ(bob.size(), 1u);
  EXPECT_EQ(bob[0].Reference.ID, "2.0");
  EXPECT_EQ(bob[0].Author, ActorID("alice"));
  EXPECT_TRUE(store::ProjectsSQL(store::engine()).Get(kit_.ID())->Versions().contains("2.0"));
}

TEST_F(CI, NoSampleAccountCanSignIn) {
  for (const auto& u : store::dummydata::Users) {
    SCOPED_TRACE(u.Name);
    const auto a = Send("POST", "/signin", {"Content-Type: application/x-www-form-urlencoded"},
                        "inputIdentifier=" + u.Name + "&inputPassword=" + u.Password);
    EXPECT_EQ(a.status, 401) << a.body;
  }
}

}  // namespace
}  // namespace vrn::server
