// A run begun before the server restarts is saved after it: its start page
// made the run's id with the key the database keeps, so the new process
// knows the id, for its user only, and the save sent again is stored once.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "platform/http/escape.h"
#include "server.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/protocols.h"
#include "web/slugs/slugs.h"

namespace vrn::server {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;

constexpr char kForm[] = "Content-Type: application/x-www-form-urlencoded";

const ProjectID kVaultID{ActorID("alice"), kVault};

std::string match(const std::string& body, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(body, m, std::regex(pattern)) ? m[1].str() : "";
}

// The case Login of the vault, one step long, in which alice, a member
// with the role Owner, and bob run.
class RunsAcrossRestarts : public Server {
 protected:
  RunsAcrossRestarts() {
    const store::ProjectsSQL projects(store::engine());
    auto vault = projects.Get(kVaultID);
    vault->AddMember(ActorID("alice"), domain::project::RoleName("Owner"));
    projects.Add(*vault);
    test::Case login = test::NewTestCase("Login", "Sign in", {}, {}, {}, domain::duration::NewDuration(0, 1, 0), kVaultID);
    login.TestCaseVersions.at(0).Steps.push_back(test::Step{"Open the page", "It opens", 1});
    store::CasesSQL(store::engine()).Add(login);
    login_ = login.ID();
  }

  static std::string run() {
    return "/alice/" + platform::http::EscapeSegment(kVault) + "/testcases/Login/execute";
  }

  // The save of the run that alice's start page began, as its summary posts it.
  std::string startedSave(const std::string& cookie) {
    const auto page = Send("GET", run(), {cookie});
    EXPECT_EQ(page.status, 200) << page.body;
    const std::vector<std::pair<std::string, std::string>> fields{
        {"caseProtocol", match(page.body, R"re(<script type="application/json" id="execution-protocol">(.*?)</script>)re")},
        {"step", "2"},
        {"duration", "{}"},
        {"runID", match(page.body, R"re(data-run-id="([0-9a-f]+)")re")},
        {"caseRow", match(page.body, R"re(data-case-row="(\d+)")re")},
        {"fragment", "true"}};
    std::string body;
    for (const auto& [k, v] : fields) {
      EXPECT_FALSE(v.empty()) << k << " is not on the start page";
      body += (body.empty() ? "" : "&") + k + "=" + web::slugs::URLEncode(v);
    }
    return body;
  }

  std::size_t stored() const { return store::ProtocolsSQL(store::engine()).GetCaseExecutionProtocols(login_).size(); }

  domain::id::TestID login_;
};

TEST_F(RunsAcrossRestarts, ARunBegunBeforeARestartIsSavedAfterItOnce) {
  const std::string save = startedSave(SignIn("alice"));
  Restart();
  if (HasFatalFailure()) return;

  // bob may run the case too, but not under alice's run.
  const auto bobs = Send("POST", run(), {SignIn("bob"), kForm}, save);
  EXPECT_EQ(bobs.status, 400) << bobs.body;
  EXPECT_EQ(stored(), 0u);

  const std::string alice = SignIn("alice");
  const auto first = Send("POST", run(), {alice, kForm}, save);
  EXPECT_EQ(first.status, 303) << first.body << Log();
  const auto again = Send("POST", run(), {alice, kForm}, save);
  EXPECT_EQ(again.status, 303) << again.body;
  EXPECT_EQ(again.Header("location"), first.Header("location"));
  EXPECT_EQ(stored(), 1u);
}

}  // namespace
}  // namespace vrn::server
