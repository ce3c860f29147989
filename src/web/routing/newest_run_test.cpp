// Of two runs stamped with the same second, the newest is the one stored
// last: every read that reports a test's newest run says so, through the
// real route table on a real database.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "platform/timeutil/time.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::routing {
namespace {

namespace project = domain::project;
namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::id::TestVersionID;

const ProjectID kShop{ActorID("alice"), "Shop"};
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

// Each protocol of a JSON list as "number:result", in the list's order.
std::string protocolsOf(const std::string& json) {
  const std::regex protocol(R"re("ProtocolNr":(\d+),[\s\S]*?"Result":(\d))re");
  std::string out;
  for (auto p = std::sregex_iterator(json.begin(), json.end(), protocol); p != std::sregex_iterator(); ++p) {
    out += (out.empty() ? "" : " ") + (*p)[1].str() + ":" + (*p)[2].str();
  }
  return out;
}

// alice's public project Shop knows the SUT version 1.0 (variant A), which
// both its cases Login and Logout apply to. All their runs are stamped with
// one second: Login's run 1 passed and its run 2, stored after it, failed;
// Logout's run 1, stored last, partially succeeded.
class NewestRun : public testing::Test {
 protected:
  void SetUp() override {
    handlertest::PageBasePath();
    site_.AddUser("alice", "pw");
    project::Project p = project::NewProject("Shop", ActorID("alice"), "", domain::visibility::Public);
    p.Token = kToken;
    p.EditVersions() = {{"1.0", project::Version{"1.0", {project::Variant{"A"}}}}};
    p.AddMember(ActorID("alice"), project::RoleName("Owner"));
    site_.AddProject(p);
    for (const char* name : {"Login", "Logout"}) {
      test::Case c;
      c.Name = name;
      c.Project = kShop;
      c.TestCaseVersions = {test::NewTestCaseVersion(1, false, "", "", {}, {{"1.0", p.Versions().at("1.0")}},
                                                     domain::duration::Hour, c.ID())};
      c.TestCaseVersions.front().Steps = {{"Open", "Opens", 1}};
      site_.AddCase(c);
    }
    addRun("Login", 1, test::Pass);
    addRun("Login", 2, test::Fail);
    addRun("Logout", 1, test::PartiallySuccessful);
  }

  void addRun(const std::string& name, int nr, test::Result result) {
    test::CaseExecutionProtocol p;
    p.TestVersion = TestVersionID(TestID(kShop, name, true), 1);
    p.ProtocolNr = nr;
    p.SUTVersion = "1.0";
    p.SUTVariant = "A";
    p.ExecutionDate = platform::timeutil::Time::FromCivil(2026, 3, 14, 10, 0, 0);
    p.Result = result;
    p.UserName = "alice";
    site_.Stores().protocols.AddCaseProtocol(p, {});
  }

  handlertest::Site site_;
};

TEST_F(NewestRun, OfOneSecondIsTheOneStoredLast) {
  struct Row {
    std::string what, method, target, body;
    int status;
    // What the answer must hold; the JSON lists as protocolsOf gives them.
    std::string holds;
    std::string protocols;
  };
  const platform::http::Headers headers{{"Host", "vrn.test"}, {"Content-Type", "application/json"}};
  for (const Row& row : std::vector<Row>{
           {"the dashboard's cell", "GET", "/alice/Shop/dashboard/", "", 200,
            R"(data-result="3"><a href="../protocols/testcases/Login/2")", ""},
           {"the dashboard's other case", "GET", "/alice/Shop/dashboard/", "", 200,
            R"(data-result="2"><a href="../protocols/testcases/Logout/1")", ""},
           {"the build's report", "POST", "/alice/Shop/ci", std::string(R"({"Version":"1.0","Token":")") + kToken + "\"}",
            400, "", ""},
           {"the case's protocols, newest first", "GET", "/alice/Shop/protocols/testcases/Login", "", 200, "", "2:3 1:1"},
           {"the project's protocols, newest first", "GET", "/alice/Shop/protocols/testcases/", "", 200, "",
            "2:3 1:2 1:1"},
       }) {
    SCOPED_TRACE(row.what);
    const auto out = site_.Serve(row.method, row.target, headers, row.body);
    EXPECT_EQ(out.answer.status, row.status) << out.log;
    EXPECT_NE(out.answer.body.find(row.holds), std::string::npos) << out.answer.body;
    if (!row.protocols.empty()) {
      EXPECT_EQ(protocolsOf(out.answer.body), row.protocols) << out.answer.body;
    }
  }
}

}  // namespace
}  // namespace vrn::web::routing
